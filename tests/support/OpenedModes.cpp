/*
 * Records the path and permission bits of regular files at the moment they are opened on a mount,
 * through fanotify permission events. A listener thread notes each file and then lets its opener
 * go on; stop() ends the thread and returns the list. When set-up is refused, or the system is not
 * Linux, no thread starts and the list stays empty.
 */
#include "OpenedModes.h"

#include <QFile>
#include <QMutexLocker>

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

OpenedModes::OpenedModes(const QString &mountPoint)
{
#if defined(Q_OS_LINUX)
    m_fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC | O_LARGEFILE);
    if (m_fd < 0)
        return;
    // The mark covers the whole mount that holds the path, not just that folder.
    if (::fanotify_mark(m_fd, FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_OPEN_PERM, AT_FDCWD,
                        QFile::encodeName(mountPoint).constData())
        != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_listener = std::thread([this] { listen(); });
#else
    Q_UNUSED(mountPoint)
#endif
}

OpenedModes::~OpenedModes()
{
    stop();
}

QList<OpenedModes::Opened> OpenedModes::stop()
{
    // Joined before the descriptor is closed, as listen() still uses it. A second stop() skips
    // this and returns the same list.
    if (m_listener.joinable()) {
        m_stopping = true;
        m_listener.join();
    }
#if defined(Q_OS_LINUX)
    // Closed, the group lets every open still waiting go on.
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
#endif
    QMutexLocker locker(&m_lock);
    return m_opened;
}

// Every opener waits until it is answered here, so each event is answered,
// whatever it is.
void OpenedModes::listen()
{
#if defined(Q_OS_LINUX)
    alignas(fanotify_event_metadata) char buffer[8192];
    while (!m_stopping) {
        pollfd ready{m_fd, POLLIN, 0};
        // The 20 ms timeout lets the loop notice m_stopping when nothing is opened.
        if (::poll(&ready, 1, 20) <= 0)
            continue;
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            continue;
        auto *event = reinterpret_cast<const fanotify_event_metadata *>(buffer);
        for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            // A queue overflow event carries no descriptor, so there is nothing to answer or
            // close.
            if (event->fd < 0)
                continue;
            struct stat info {};
            // Read before the answer, while the opener still waits, so the mode is the one the
            // file had when opened.
            if (::fstat(event->fd, &info) == 0 && S_ISREG(info.st_mode)) {
                char path[PATH_MAX] = {};
                const QByteArray link = "/proc/self/fd/" + QByteArray::number(event->fd);
                const ssize_t size = ::readlink(link.constData(), path, sizeof path - 1);
                QMutexLocker locker(&m_lock);
                // The mask drops the file type: 0100600 is kept as 0600. readlink() adds no
                // terminator, so its length bounds the path.
                m_opened.append({QFile::decodeName(QByteArray(path, size > 0 ? int(size) : 0)),
                                 uint(info.st_mode & 07777)});
            }
            if (event->mask & FAN_OPEN_PERM) {
                const fanotify_response answer{event->fd, FAN_ALLOW};
                [[maybe_unused]] const ssize_t written = ::write(m_fd, &answer, sizeof answer);
            }
            ::close(event->fd);
        }
    }
#endif
}
