#include "TemporarySpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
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

TemporarySpace::Count blocks(const struct statvfs &info)
{
    return {quint64(info.f_blocks), quint64(info.f_bfree), quint64(info.f_bavail)};
}

TemporarySpace::Count inodes(const struct statvfs &info)
{
    return {quint64(info.f_files), quint64(info.f_ffree), quint64(info.f_favail)};
}

qint64 blockSize(const struct statvfs &info)
{
    return qint64(info.f_frsize ? info.f_frsize : info.f_bsize);
}

// The most one write of a child may ask for: adb writes out one packet at a
// time, 1 MiB at most; the other tools write less at once.
constexpr qint64 largestWrite = 1024 * 1024;

bool lackOfSpace(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// A file in `folder` that no name leads to, so that nothing stays behind even
// when the process dies meanwhile; -1 with errno set when none could be made.
int unnamedFile(const QByteArray &folder)
{
#ifdef O_TMPFILE
    const int unnamed = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // A file system without unnamed files says so with an error of its own.
    if (unnamed >= 0 || lackOfSpace(errno))
        return unnamed;
#endif
    QByteArray name = folder + "/.nerav-space-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.constData());
    return named;
}

// Writes `bytes` zeros: the errno that refused them, or 0. `durable` waits
// until they are on the disk, for file systems that only learn there that the
// space is gone; ext4, XFS, Btrfs and tmpfs take the space at the write already.
int writeZeros(int file, qint64 bytes, bool durable)
{
    static const QByteArray zeros(64 * 1024, '\0');
    for (qint64 done = 0; done < bytes;) {
        const ssize_t written = ::write(file, zeros.constData(), size_t(std::min<qint64>(zeros.size(), bytes - done)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += written;
    }
    return durable && ::fsync(file) != 0 ? errno : 0;
}

// `bytes` written into `folder` and dropped again are refused for lack of
// space. Any other failure says nothing about the space, so it counts as room.
bool refused(const QString &folder, qint64 bytes, bool durable)
{
    const int file = unnamedFile(QFile::encodeName(folder));
    if (file < 0)
        return lackOfSpace(errno);
    const int error = writeZeros(file, bytes, durable);
    ::close(file);
    return lackOfSpace(error);
}

}

TemporarySpace::Left TemporarySpace::left(const Count &count, bool privileged)
{
    if (count.total == 0 || count.available > 0)
        return Left::Room;
    return privileged && count.free > 0 ? Left::ReserveOnly : Left::None;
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
    // ext4 keeps no inodes of its own aside: root may take all it counts free.
    if (left(inodes(*info), privileged()) == Left::None)
        return true;
    const Left blocksLeft = left(blocks(*info), privileged());
    if (blocksLeft != Left::ReserveOnly)
        return blocksLeft == Left::None;
    // A folder takes one block. Only on an error path, where making one
    // failed: the write alone answers, without waiting for the disk.
    return refused(path, blockSize(*info), false);
}

QCoro::Task<bool> TemporarySpace::mayHaveCut(QString path)
{
    const auto info = fileSystem(path);
    struct stat file {};
    if (!info || ::stat(QFile::encodeName(path).constData(), &file) != 0)
        co_return false;
    const qint64 block = blockSize(*info);
    if (block <= 0 || qint64(file.st_size) % block != 0)
        co_return false;
    const Left blocksLeft = left(blocks(*info), privileged());
    if (blocksLeft != Left::ReserveOnly)
        co_return blocksLeft == Left::None;
    const bool cut = co_await QtConcurrent::run(refused, QFileInfo(path).path(), largestWrite, true);
    co_return cut;
}

ADBError TemporarySpace::noWorkingFolder(const QString &reason)
{
    return exhausted(QDir::tempPath()) ? noSpace() : ADBError::noWorkingFolder(reason);
}
