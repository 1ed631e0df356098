/*
 * Makes writes fail for want of room, by a filled tmpfs or by a file-size limit of 0. The
 * constructor settles which one once, and stays at Unusable if a step fails. whileFull() then runs
 * the test's work under that condition, makeRoom() takes the filler away, and release() unmounts
 * and confirms the result. A filled tmpfs stays full between calls, while the limit lasts only for
 * one whileFull().
 */
#include "FullDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(Q_OS_LINUX)
#include <sys/mount.h>
#endif

namespace {

// Small enough to fill at once, large enough for the folder the tests use.
constexpr const char *tmpfsOptions = "size=256k,mode=0700";

// Writes one byte into a new file in `folder`: the errno that refused it, or 0.
int probeWrite(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.probe"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    // The errno is taken before close() and unlink(), which may overwrite it.
    const int result = ::write(fd, "x", 1) == 1 ? 0 : errno;
    ::close(fd);
    ::unlink(path.constData());
    return result;
}

dev_t deviceOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_dev : dev_t(-1);
}

} // namespace

FullDisk::FullDisk()
{
    if (!m_folder.isValid())
        return;
    m_mount = m_folder.filePath(QStringLiteral("disk"));
    if (!QDir().mkdir(m_mount))
        return;
    const bool limitAsked = qgetenv("NERAV_FULL_DISK") == "limit";
#if defined(Q_OS_LINUX)
    // Asking for the limit short-circuits the test, so no mount is tried.
    if (!limitAsked
        && ::mount("tmpfs", QFile::encodeName(m_mount).constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                   tmpfsOptions) == 0) {
        m_mounted = true;
    }
#endif
    Q_UNUSED(limitAsked)
    m_files = m_mount + QStringLiteral("/files");
    // Made after the mount, since a tmpfs mounted later would hide it.
    if (!QDir().mkdir(m_files))
        return;
    // Set last, so each early return above leaves the kind Unusable.
    m_kind = m_mounted ? Kind::Tmpfs : Kind::FileSizeLimit;
}

FullDisk::~FullDisk()
{
#if defined(Q_OS_LINUX)
    // A test that failed with a file still open inside: detached, so the
    // temporary folder can go all the same.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mount).constData(), MNT_DETACH);
#endif
}

QString FullDisk::reason() const
{
    return qt_error_string(m_kind == Kind::Tmpfs ? ENOSPC : EFBIG);
}

// Takes every free block of the tmpfs with a file beside the folder, then checks
// that one more byte is refused.
bool FullDisk::fill()
{
    if (m_filled)
        return true;
    const QByteArray path = QFile::encodeName(m_mount + QStringLiteral("/filler"));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(64 * 1024, 'f');
    // Large blocks fill quickly, at most four of 64 KiB in 256 KiB; single bytes then take what a
    // block could not. A short write still counts as progress and the loop goes on.
    for (const qsizetype size : {block.size(), qsizetype(1)}) {
        while (::write(fd, block.constData(), size_t(size)) > 0) {
        }
    }
    const int error = errno;
    ::close(fd);
    // Another error, such as an I/O failure, must not pass for a full disk, so both the filler and
    // a new file have to meet ENOSPC.
    m_filled = error == ENOSPC && probeWrite(m_files) == ENOSPC;
    return m_filled;
}

bool FullDisk::whileFull(const std::function<void()> &work)
{
    if (m_kind == Kind::Tmpfs) {
        if (!fill())
            return false;
        work();
        return true;
    }
    if (m_kind != Kind::FileSizeLimit)
        return false;

    struct rlimit saved {};
    if (::getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return false;
    // By default SIGXFSZ ends the process. It is ignored before the limit drops, so that write()
    // returns EFBIG instead.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction previous {};
    if (::sigaction(SIGXFSZ, &ignore, &previous) != 0)
        return false;
    struct rlimit lowered = saved;
    // Only the soft limit changes: an unprivileged process could not raise a lowered hard limit
    // again.
    lowered.rlim_cur = 0;
    const bool limited = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0 && probeWrite(m_files) == EFBIG;
    if (limited)
        work();

    struct rlimit now {};
    struct sigaction handler {};
    // Runs even when the work was skipped. The limit goes back before the signal, so no write
    // meets the default action under limit 0, and both are read back to confirm them.
    const bool limitBack = ::setrlimit(RLIMIT_FSIZE, &saved) == 0 && ::getrlimit(RLIMIT_FSIZE, &now) == 0
        && now.rlim_cur == saved.rlim_cur && now.rlim_max == saved.rlim_max;
    const bool signalBack = ::sigaction(SIGXFSZ, &previous, nullptr) == 0
        && ::sigaction(SIGXFSZ, nullptr, &handler) == 0 && handler.sa_handler == previous.sa_handler;
    // One failed restoration is remembered, and release() then reports false.
    m_restored = m_restored && limitBack && signalBack;
    return limited && limitBack && signalBack;
}

bool FullDisk::makeRoom()
{
    if (m_filled) {
        if (!QFile::remove(m_mount + QStringLiteral("/filler")))
            return false;
        m_filled = false;
    }
    return m_kind != Kind::Unusable && probeWrite(m_files) == 0;
}

bool FullDisk::release()
{
#if defined(Q_OS_LINUX)
    if (m_mounted) {
        // Without MNT_DETACH this fails while a file inside is still open, so a leaked descriptor
        // shows up here.
        if (::umount2(QFile::encodeName(m_mount).constData(), 0) != 0)
            return false;
        m_mounted = false;
    }
#endif
    return m_kind != Kind::Unusable && m_restored && deviceOf(m_mount) == deviceOf(m_folder.path());
}
