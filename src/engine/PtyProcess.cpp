#include "PtyProcess.h"

#include "ADBError.h"
#include "ProcessRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>
#if defined(Q_OS_MACOS)
#include <util.h>
#else
#include <pty.h>
#endif

namespace {

// How long output may still arrive after the child ended, when something else
// (a process it left behind) keeps the terminal open.
constexpr int drainMs = 200;
constexpr qsizetype readSliceBytes = 256 * 1024;

// The inherited environment; adb draws progress only when TERM names a terminal
// that is not "dumb", and a desktop session often has no TERM at all.
QList<QByteArray> childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString term = environment.value(QStringLiteral("TERM"));
    if (term.isEmpty() || term == QLatin1String("dumb"))
        environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
    QList<QByteArray> entries;
    for (const QString &entry : environment.toStringList())
        entries << entry.toLocal8Bit();
    return entries;
}

std::vector<char *> pointers(QList<QByteArray> &strings)
{
    std::vector<char *> result;
    result.reserve(size_t(strings.size()) + 1);
    for (QByteArray &string : strings)
        result.push_back(string.data());
    result.push_back(nullptr);
    return result;
}

void closeQuietly(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool setCloseOnExec(int fd)
{
    return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

} // namespace

PtyProcess::PtyProcess(QObject *parent) : QObject(parent) {}

PtyProcess::~PtyProcess()
{
    if (running()) {
        ProcessRegistry::instance().signalSpawned(m_pid, SIGKILL);
        ProcessRegistry::instance().release(m_pid);
    }
    closeMaster();
}

bool PtyProcess::start(const QString &program, const QStringList &arguments)
{
    if (m_pid != 0 || m_finished) {
        m_error = QStringLiteral("The process was already started.");
        return false;
    }

    // Everything the child needs is prepared here: between fork and exec the
    // child makes only async-signal-safe calls.
    QList<QByteArray> argumentBytes{QFile::encodeName(program)};
    for (const QString &argument : arguments)
        argumentBytes << argument.toLocal8Bit();
    std::vector<char *> argv = pointers(argumentBytes);
    QList<QByteArray> environmentBytes = childEnvironment();
    std::vector<char *> envp = pointers(environmentBytes);

    int master = -1;
    int slave = -1;
    struct winsize window = {};
    window.ws_col = columns;
    window.ws_row = rows;
    if (::openpty(&master, &slave, nullptr, nullptr, &window) != 0) {
        m_error = QStringLiteral("Could not launch %1: no terminal is available (%2).")
                      .arg(program, qt_error_string(errno));
        return false;
    }
    setCloseOnExec(master);
    setCloseOnExec(slave);
    // Raw: output passes unchanged, so "\n" is not turned into "\r\n".
    struct termios attributes = {};
    if (::tcgetattr(slave, &attributes) == 0) {
        ::cfmakeraw(&attributes);
        ::tcsetattr(slave, TCSANOW, &attributes);
    }

    int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        m_error = QStringLiteral("Could not launch %1: %2").arg(program, qt_error_string(errno));
        closeQuietly(master);
        closeQuietly(slave);
        return false;
    }
    sigset_t noSignals;
    sigemptyset(&noSignals);
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    // In the child: a session of its own, so terminal signals of the
    // application's own terminal do not reach it.
    const auto childSetup = [input, slave, noSignals, defaultAction] {
        ::setsid();
        ::dup2(input, STDIN_FILENO);
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
        for (const int number : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
            ::sigaction(number, &defaultAction, nullptr);
        ::sigprocmask(SIG_SETMASK, &noSignals, nullptr);
    };

    const ProcessRegistry::Spawned child = ProcessRegistry::instance().spawn(
        argv.data(), envp.data(), childSetup, [this](std::optional<int> waitStatus) { handleExit(waitStatus); });
    closeQuietly(slave);
    closeQuietly(input);
    if (child.pid == 0) {
        closeQuietly(master);
        m_error = ADBError::launchFailure(program, qt_error_string(child.error)).message();
        return false;
    }

    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    m_master = master;
    m_pid = child.pid;

    m_notifier = new QSocketNotifier(qintptr(m_master), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyProcess::readAvailable);
    m_drain = new QTimer(this);
    m_drain->setSingleShot(true);
    connect(m_drain, &QTimer::timeout, this, [this] {
        readAvailable();
        if (!m_finished)
            finish();
    });
    return true;
}

void PtyProcess::stopGracefully(int graceMs)
{
    if (running())
        ProcessRegistry::instance().stopGracefully(m_pid, graceMs);
}

void PtyProcess::readAvailable()
{
    if (m_master < 0)
        return;
    QByteArray bytes;
    char buffer[65536];
    // A bounded slice per call, so a child that writes without pause cannot hold
    // the event loop; the notifier fires again for the rest.
    while (bytes.size() < readSliceBytes) {
        const ssize_t got = ::read(m_master, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of file or EIO: no process holds the terminal open any longer.
        m_outputEnded = true;
        m_notifier->setEnabled(false);
        break;
    }
    if (!bytes.isEmpty())
        Q_EMIT outputReady(bytes);
    if (m_outputEnded) {
        // The end of the output usually means the end of the child.
        ProcessRegistry::instance().reapSpawned();
        finishIfDrained();
    }
}

void PtyProcess::handleExit(std::optional<int> waitStatus)
{
    m_exited = true;
    if (!waitStatus) {
        m_status = -1;  // reaped elsewhere; the status is lost
    } else if (WIFSIGNALED(*waitStatus)) {
        m_status = WTERMSIG(*waitStatus);
        m_bySignal = true;
    } else {
        m_status = WEXITSTATUS(*waitStatus);
    }
    if (!m_outputEnded)
        m_drain->start(drainMs);
    finishIfDrained();
}

void PtyProcess::finishIfDrained()
{
    if (m_exited && m_outputEnded && !m_finished)
        finish();
}

void PtyProcess::finish()
{
    m_finished = true;
    m_drain->stop();
    closeMaster();
    Q_EMIT finished(m_status, m_bySignal);
}

void PtyProcess::closeMaster()
{
    if (m_notifier) {
        // Later: this may run inside the notifier's own signal.
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    closeQuietly(m_master);
}
