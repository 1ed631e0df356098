#include "ProcessRegistry.h"

#include "EventLatch.h"
#include "ProcessLimits.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(Q_OS_LINUX)
#include <sys/prctl.h>
#endif

namespace {

// How often spawned children are checked for their end.
constexpr int reapIntervalMs = 25;

// In the child, between fork and exec: async-signal-safe calls only.
void dieWithParent([[maybe_unused]] pid_t parent)
{
#if defined(Q_OS_LINUX)
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that ended before the line above sends nothing: end now instead.
    if (::getppid() != parent)
        ::_exit(127);
#endif
}

// The death signal follows the thread that started the child.
[[maybe_unused]] bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

bool ProcessRegistry::closeOnExecPipe(int fds[2])
{
    // Children start on the GUI thread only, which makes the pipes too: no
    // fork comes between the pipe and its flags.
    if (::pipe(fds) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        if (::fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) {
            const int error = errno;
            ::close(fds[0]);
            ::close(fds[1]);
            errno = error;
            return false;
        }
    }
    return true;
}

ProcessRegistry &ProcessRegistry::instance()
{
    static ProcessRegistry registry;
    return registry;
}

QObject *ProcessRegistry::context()
{
    if (!m_context)
        m_context = new QObject(QCoreApplication::instance());
    return m_context;
}

void ProcessRegistry::watch(QProcess *process)
{
    if (m_processes.contains(process))
        return;
    m_processes.insert(process);
    connect(process, &QObject::destroyed, this, [this, process] { m_processes.remove(process); });
}

void ProcessRegistry::start(QProcess *process, QIODevice::OpenMode mode, std::function<void()> childSetup)
{
    Q_ASSERT(onGuiThread());
    watch(process);
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent, childSetup = std::move(childSetup)] {
        dieWithParent(parent);
        ProcessLimits::restoreInChild();
        if (childSetup)
            childSetup();
    });
    process->start(mode);
}

ProcessRegistry::Spawned ProcessRegistry::spawn(char *const argv[], char *const envp[],
                                                const std::function<void()> &childSetup, EndHandler ended)
{
    Q_ASSERT(onGuiThread());
    // Closed by a successful exec; otherwise it carries exec's errno.
    int report[2] = {-1, -1};
    if (!closeOnExecPipe(report))
        return {0, errno};
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        dieWithParent(parent);
        ProcessLimits::restoreInChild();
        if (childSetup)
            childSetup();
        ::execve(argv[0], argv, envp);
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return {0, forkError};
    }

    // Tracked at once: a child whose exec failed is reaped like any other.
    m_spawned.insert(pid, {m_nextSerial++, {}});
    if (!m_reaper) {
        m_reaper = new QTimer(context());
        connect(m_reaper, &QTimer::timeout, this, &ProcessRegistry::reapSpawned);
    }
    if (!m_reaper->isActive())
        m_reaper->start(reapIntervalMs);

    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == ssize_t(sizeof childError))
        return {0, childError};
    m_spawned[pid].ended = std::move(ended);
    return {pid, 0};
}

void ProcessRegistry::release(qint64 pid)
{
    const auto found = m_spawned.find(pid);
    if (found != m_spawned.end())
        found->ended = nullptr;
}

void ProcessRegistry::reapSpawned()
{
    // Handlers run after the table is settled: one may start the next child.
    QList<std::pair<EndHandler, std::optional<int>>> endings;
    for (auto it = m_spawned.begin(); it != m_spawned.end();) {
        int status = 0;
        const pid_t reaped = ::waitpid(pid_t(it.key()), &status, WNOHANG);
        if (reaped == 0 || (reaped < 0 && errno == EINTR)) {
            ++it;
            continue;
        }
        if (it->ended)
            endings.append({std::move(it->ended), reaped > 0 ? std::optional<int>(status) : std::nullopt});
        it = m_spawned.erase(it);
    }
    if (m_spawned.isEmpty() && m_reaper)
        m_reaper->stop();
    for (auto &[ended, status] : endings)
        ended(status);
}

void ProcessRegistry::signalSpawned(qint64 pid, int signal)
{
    // Never signal a reaped child: its number may belong to another process now.
    if (m_spawned.contains(pid))
        ::kill(pid_t(pid), signal);
}

void ProcessRegistry::stopGracefully(QProcess *process, int graceMs)
{
    if (process->state() == QProcess::NotRunning)
        return;
    if (graceMs <= 0) {
        process->kill();
        return;
    }
    process->terminate();
    QTimer::singleShot(graceMs, Qt::PreciseTimer, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

void ProcessRegistry::stopGracefully(qint64 spawnedPid, int graceMs)
{
    const auto found = m_spawned.constFind(spawnedPid);
    if (found == m_spawned.cend())
        return;
    if (graceMs <= 0) {
        ::kill(pid_t(spawnedPid), SIGKILL);
        return;
    }
    ::kill(pid_t(spawnedPid), SIGTERM);
    const quint64 serial = found->serial;
    QTimer::singleShot(graceMs, Qt::PreciseTimer, context(), [this, spawnedPid, serial] {
        const auto still = m_spawned.constFind(spawnedPid);
        if (still != m_spawned.cend() && still->serial == serial)
            ::kill(pid_t(spawnedPid), SIGKILL);
    });
}

QCoro::Task<void> ProcessRegistry::untilEnded(QProcess *process)
{
    if (process->state() == QProcess::NotRunning)
        co_return;
    // Not stateChanged: it carries a private tag that Qt 6.4 hands a queued
    // slot as a null reference. A running child ends with finished(); one that
    // never started, with its start's failure.
    EventLatch ended;
    QObject::connect(process, &QProcess::finished, &ended, [&ended] { ended.fire(0); });
    QObject::connect(process, &QProcess::errorOccurred, &ended, [&ended, process] {
        if (process->state() == QProcess::NotRunning)
            ended.fire(0);
    });
    co_await ended.wait();
}

void ProcessRegistry::retire(QProcess *process, int graceMs)
{
    process->disconnect();
    process->setParent(nullptr);
    m_processes.remove(process);
    watch(process);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Nobody reads the rest: a child that goes on writing meets a closed pipe.
    process->closeReadChannel(QProcess::StandardOutput);
    process->closeReadChannel(QProcess::StandardError);
    connect(process, &QProcess::stateChanged, process, [process](QProcess::ProcessState state) {
        if (state == QProcess::NotRunning)
            process->deleteLater();
    });
    stopGracefully(process, graceMs);
}

int ProcessRegistry::runningCount() const
{
    int count = int(m_spawned.size());
    for (QProcess *process : m_processes) {
        if (process->state() != QProcess::NotRunning)
            ++count;
    }
    return count;
}

void ProcessRegistry::killAll()
{
    for (QProcess *process : std::as_const(m_processes)) {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    }
    for (auto it = m_spawned.cbegin(); it != m_spawned.cend(); ++it)
        ::kill(pid_t(it.key()), SIGKILL);
}

void ProcessKiller::operator()(QProcess *process) const
{
    if (process->state() == QProcess::NotRunning)
        delete process;
    else
        ProcessRegistry::instance().retire(process, 0);
}
