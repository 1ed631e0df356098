/*
 * Builds an ext4 file system with the system's own tools and uses up its space until a chosen
 * amount is left. The constructor makes an image file, formats it, mounts it and only then points
 * TMPDIR at it; a step that cannot go on records its reason and returns with m_mounted still
 * false. The fill methods append to one shared filler file and judge the result by statvfs or by a
 * refused write. unmount() takes it all down again and reports whether nothing is left behind.
 */
#include "SmallExt4.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system tools live in sbin, which a user's PATH may leave out.
QString tool(const QString &name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(
        name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

struct ToolRun {
    bool succeeded = false;
    QString output;  // both channels
};

// A program that does not start, runs longer than 60 seconds, crashes or exits with a nonzero code
// counts as failed; its output then serves as the error text.
ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(60000);
    const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return {ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, output};
}

dev_t deviceOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(-1);
}

// Appends `count` blocks; false when a write fell short.
bool appendBlocks(int file, qint64 count)
{
    static const QByteArray data(int(SmallExt4::block), 'f');
    for (qint64 i = 0; i < count; ++i) {
        if (::write(file, data.constData(), size_t(data.size())) != data.size())
            return false;
    }
    return true;
}

// A block written into a new file in `folder` is refused for lack of space.
bool blockRefused(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/probe"));
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Creating the file can itself run into the full disk, which counts as refused too; other
    // errors do not.
    if (file < 0)
        return errno == ENOSPC;
    // errno is read here, before close and unlink can change it.
    const bool refused = !appendBlocks(file, 1) && errno == ENOSPC;
    ::close(file);
    ::unlink(path.constData());
    return refused;
}

}

SmallExt4::SmallExt4(qint64 bytes, int rootReserve)
{
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("mounting an ext4 image needs root");
        return;
    }
    const QString mkfs = tool(QStringLiteral("mkfs.ext4"));
    const QString mount = tool(QStringLiteral("mount"));
    if (mkfs.isEmpty() || mount.isEmpty() || tool(QStringLiteral("losetup")).isEmpty()
        || tool(QStringLiteral("umount")).isEmpty()) {
        m_skipReason = QStringLiteral("mkfs.ext4, mount, umount or losetup is not installed");
        return;
    }
    if (!m_folder.isValid()) {
        m_failure = QStringLiteral("no folder for the image: ") + m_folder.errorString();
        return;
    }
    m_image = m_folder.filePath(QStringLiteral("ext4.img"));
    m_mountPoint = m_folder.filePath(QStringLiteral("mount"));
    QFile image(m_image);
    if (!image.open(QIODevice::WriteOnly) || !image.resize(bytes)) {
        m_failure = QStringLiteral("no image file: ") + image.errorString();
        return;
    }
    image.close();
    if (!QDir().mkdir(m_mountPoint)) {
        m_failure = QStringLiteral("no mount point");
        return;
    }
    // 4 KiB blocks, whatever mke2fs.conf says for small disks.
    const ToolRun made = runTool(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-b"),
                                        QStringLiteral("4096"), QStringLiteral("-m"), QString::number(rootReserve),
                                        m_image});
    if (!made.succeeded) {
        m_failure = QStringLiteral("mkfs.ext4 failed: ") + made.output;
        return;
    }
    const ToolRun mounted = runTool(mount, {QStringLiteral("-t"), QStringLiteral("ext4"), QStringLiteral("-o"),
                                            QStringLiteral("loop"), m_image, m_mountPoint});
    if (!mounted.succeeded) {
        // A reason to skip, not a failure: even root may lack the right to mount, as in a
        // container.
        m_skipReason = QStringLiteral("the system does not let us mount an ext4 image: ") + mounted.output;
        return;
    }
    m_mounted = true;
    m_temporaryFolder.emplace("TMPDIR", m_mountPoint);
}

SmallExt4::~SmallExt4()
{
    if (!m_mounted)
        return;
    // After a failed test a file may still be open inside: detached all the same.
    runTool(tool(QStringLiteral("umount")), {QStringLiteral("-l"), m_mountPoint});
}

int SmallExt4::openFiller() const
{
    const QByteArray path = QFile::encodeName(m_mountPoint + QStringLiteral("/filler"));
    // Appending lets one fill call go on where an earlier one stopped.
    return ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

bool SmallExt4::fillAll()
{
    const int file = openFiller();
    if (file < 0)
        return false;
    while (appendBlocks(file, 1)) {
    }
    // Kept before fsync and close can overwrite it.
    const int error = errno;
    // ext4 allocates blocks late, so the data is written back before the probe checks that no room
    // is left.
    const bool synced = ::fsync(file) == 0;
    ::close(file);
    return error == ENOSPC && synced && blockRefused(m_mountPoint);
}

bool SmallExt4::fillUserRoom()
{
    const auto info = leaveAvailable(0) ? stats() : std::nullopt;
    return info && info->f_bfree > 0;
}

bool SmallExt4::leaveAvailable(qint64 bytes)
{
    // Rounded down to whole blocks: 10000 bytes keep 2.
    const qint64 keep = bytes / block;
    const int file = openFiller();
    if (file < 0)
        return false;
    // Steps of at most 256 blocks (1 MiB): with 600 available and 10 to keep, 256, 256 and 78 are
    // written if the file's records take none. When fewer than `keep` are available from the
    // start, nothing is written and the result is false.
    bool written = true;
    // Written back after each step: the blocks the file's own records take
    // then count too.
    for (auto info = stats(); written && info && qint64(info->f_bavail) > keep; info = stats())
        written = appendBlocks(file, std::min<qint64>(qint64(info->f_bavail) - keep, 256)) && ::fsync(file) == 0;
    ::close(file);
    const auto info = stats();
    return written && info && qint64(info->f_bavail) == keep;
}

std::optional<struct statvfs> SmallExt4::stats() const
{
    struct statvfs info {};
    if (!m_mounted || ::statvfs(QFile::encodeName(m_mountPoint).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

bool SmallExt4::unmount()
{
    if (!m_mounted)
        return false;
    m_temporaryFolder.reset();
    // Not a lazy unmount: a file still open inside makes this fail, and m_mounted stays true so
    // that the destructor tries again.
    if (!runTool(tool(QStringLiteral("umount")), {m_mountPoint}).succeeded)
        return false;
    m_mounted = false;
    // A mounted file system has a device number of its own; once it is gone, the folder shares
    // that of its parent.
    const bool offMount = deviceOf(m_mountPoint) == deviceOf(m_folder.path());
    // The kernel lets go of the loop device once the last user closed it.
    const bool detached = waitUntil([&] {
        // losetup -j lists the loop devices bound to the image, so empty output means none.
        const ToolRun bound = runTool(tool(QStringLiteral("losetup")), {QStringLiteral("-j"), m_image});
        return bound.succeeded && bound.output.isEmpty();
    });
    return offMount && detached && QFile::remove(m_image) && !QFile::exists(m_image);
}
