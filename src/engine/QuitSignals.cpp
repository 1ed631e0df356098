/*
 * Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit of the Qt event loop. The handler only
 * writes a byte into a pipe; a notifier on the reading end then calls quit() from the event loop,
 * outside signal context. One object at a time holds the handlers, and its destructor puts the
 * previous ones back.
 */
#include "QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> quitSignals = {SIGTERM, SIGINT, SIGHUP};

// Read by the handler, which may run on any thread.
volatile std::sig_atomic_t writeEnd = -1;
struct sigaction previous[quitSignals.size()];

bool prepare(int fd)
{
    // Non-blocking at both ends: the handler cannot stall on a full pipe, and the loop in
    // receive() ends once the pipe is empty.
    return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0
        && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (writeEnd >= 0)
        return;  // one at a time
    if (::pipe(m_pipe) != 0)
        return;
    if (!prepare(m_pipe[0]) || !prepare(m_pipe[1])) {
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    // Set before the handlers go in, so the first signal already finds the pipe.
    writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(qintptr(m_pipe[0]), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::receive);

    struct sigaction action = {};
    action.sa_handler = &QuitSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < quitSignals.size(); ++i)
        ::sigaction(quitSignals[i], &action, &previous[i]);
}

QuitSignals::~QuitSignals()
{
    // Without a notifier the constructor returned early and installed nothing to undo.
    if (!m_notifier)
        return;
    for (size_t i = 0; i < quitSignals.size(); ++i)
        ::sigaction(quitSignals[i], &previous[i], nullptr);
    writeEnd = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void QuitSignals::handle(int number)
{
    // Async-signal-safe: one write, errno kept for the interrupted code.
    const int savedErrno = errno;
    const char byte = char(number);
    if (writeEnd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(int(writeEnd), &byte, 1);
    }
    errno = savedErrno;
}

void QuitSignals::receive()
{
    char bytes[64];
    // Emptied first, so several signals waiting together lead to one quit().
    while (::read(m_pipe[0], bytes, sizeof bytes) > 0) {
    }
    QCoreApplication::quit();
}
