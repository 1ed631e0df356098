#include "TemporarySpace.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/statvfs.h>
#if defined(Q_OS_LINUX)
#include <sys/fsuid.h>
#endif
#include <unistd.h>

namespace {

// Whom the file system sees writing: on Linux a thread's own file-system
// user, which may differ from the process's.
bool writesAsRoot()
{
#if defined(Q_OS_LINUX)
    // An invalid id changes nothing and answers the current one.
    return ::setfsuid(uid_t(-1)) == 0;
#else
    return ::geteuid() == 0;
#endif
}

// None of `free` (or, for anyone but root, of `available`) is left of a
// count that counts at all: a tmpfs without a size counts no blocks, and
// ramfs neither blocks nor inodes.
bool noneLeft(quint64 total, quint64 free, quint64 available)
{
    if (total == 0)
        return false;
    return (writesAsRoot() ? free : available) == 0;
}

}

ADBError TemporarySpace::noSpace()
{
    return ADBError(QStringLiteral("There is no space left in the temporary folder {0}."),
                    {QDir::toNativeSeparators(QDir::tempPath())}, ADBError::Kind::FileSystem);
}

bool TemporarySpace::lackOfSpace(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

bool TemporarySpace::exhausted(const QString &path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return noneLeft(info.f_files, info.f_ffree, info.f_favail) || noneLeft(info.f_blocks, info.f_bfree, info.f_bavail);
}

ADBError TemporarySpace::noWorkingFolder(const QString &reason)
{
    return exhausted(QDir::tempPath()) ? noSpace() : ADBError::noWorkingFolder(reason);
}
