#include "TemporarySpace.h"

#include <QDir>
#include <QFile>

#include <optional>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The file system of `path`; none when it cannot be asked.
std::optional<struct statvfs> fileSystem(const QString &path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

bool privileged()
{
    return ::geteuid() == 0;
}

bool noBlockLeft(const struct statvfs &info)
{
    return TemporarySpace::noneLeft({quint64(info.f_blocks), quint64(info.f_bfree), quint64(info.f_bavail)},
                                    privileged());
}

}

bool TemporarySpace::noneLeft(const Count &count, bool privileged)
{
    if (count.total == 0)
        return false;
    return (privileged ? count.free : count.available) == 0;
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
    return noBlockLeft(*info)
        || noneLeft({quint64(info->f_files), quint64(info->f_ffree), quint64(info->f_favail)}, privileged());
}

bool TemporarySpace::mayHaveCut(const QString &path)
{
    const auto info = fileSystem(path);
    struct stat file {};
    if (!info || ::stat(QFile::encodeName(path).constData(), &file) != 0)
        return false;
    const auto block = qint64(info->f_frsize ? info->f_frsize : info->f_bsize);
    return noBlockLeft(*info) && block > 0 && qint64(file.st_size) % block == 0;
}

ADBError TemporarySpace::noWorkingFolder(const QString &reason)
{
    return exhausted(QDir::tempPath()) ? noSpace() : ADBError::noWorkingFolder(reason);
}
