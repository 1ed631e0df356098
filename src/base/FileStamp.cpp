/*
 * Turns what stat() says of a path into a comparable set of numbers.
 */
#include "FileStamp.h"

#include <QFile>

#include <sys/stat.h>

namespace {

qint64 nanoseconds(const timespec &time)
{
    // Widened before multiplying; 2 s and 5 ns give 2000000005.
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}

std::optional<FileStamp> FileStamp::of(const QString &path)
{
    struct stat info {};
    // stat() follows symbolic links, so the stamp is the target's; a dangling link gives nullopt.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
#if defined(Q_OS_MACOS)
    const timespec modified = info.st_mtimespec;
    const timespec changed = info.st_ctimespec;
#else
    const timespec modified = info.st_mtim;
    const timespec changed = info.st_ctim;
#endif
    return FileStamp{qint64(info.st_size), nanoseconds(modified), nanoseconds(changed), quint64(info.st_dev),
                     quint64(info.st_ino)};
}
