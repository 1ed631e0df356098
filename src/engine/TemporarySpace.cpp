#include "TemporarySpace.h"

#include <QDir>
#include <QFile>

#include <optional>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// The file system's block size and what is left of it for an unprivileged
// writer (f_bavail: root may write on into the reserve, never a user while it
// is empty). None when it cannot be asked.
std::optional<struct statvfs> fileSystem(const QString &path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

}

ADBError TemporarySpace::noSpace()
{
    return ADBError(QStringLiteral("There is no space left in the temporary folder {0}."),
                    {QDir::toNativeSeparators(QDir::tempPath())}, ADBError::Kind::FileSystem);
}

bool TemporarySpace::exhausted(const QString &path)
{
    const auto info = fileSystem(path);
    if (!info)
        return false;
    // A file system without inode accounting reports no inodes at all.
    return info->f_bavail == 0 || (info->f_files > 0 && info->f_favail == 0);
}

bool TemporarySpace::mayHaveCut(const QString &path)
{
    const auto info = fileSystem(path);
    struct stat file {};
    if (!info || ::stat(QFile::encodeName(path).constData(), &file) != 0)
        return false;
    const auto block = qint64(info->f_frsize ? info->f_frsize : info->f_bsize);
    return info->f_bavail == 0 && block > 0 && qint64(file.st_size) % block == 0;
}

ADBError TemporarySpace::noWorkingFolder(const QString &reason)
{
    return exhausted(QDir::tempPath()) ? noSpace() : ADBError::noWorkingFolder(reason);
}
