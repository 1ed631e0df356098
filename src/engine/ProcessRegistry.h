#pragma once

#include <QHash>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QProcess;
class QTimer;

// The one doorway for child processes. Every child of the application starts
// here and is tracked from its start until it has really ended, so that none
// outlives its operation or the application: shut-down kills what still runs,
// and tests and benchmarks can count live children. GUI thread only.
//
// A QProcess child:
//     auto *process = new QProcess(owner);           // or OwnedProcess for one operation
//     process->setProgram(path); process->setArguments(arguments);  // channels, connections...
//     ProcessRegistry::instance().start(process, QIODevice::ReadOnly);
//     ...
//     ProcessRegistry::instance().stopGracefully(process, 2000);  // SIGTERM, SIGKILL 2 s later
//     co_await ProcessRegistry::untilEnded(process);               // optional, never blocks
// Connect before start(): a launch failure arrives as errorOccurred(FailedToStart),
// later or (with some Qt versions) before start() returns. An owner that lets go
// of a child still running hands it over with retire(); OwnedProcess does that,
// with SIGKILL, for a child owned by one operation. Never delete a running
// QProcess yourself: its destructor waits for the child.
//
// A child QProcess cannot start (a pseudo-terminal child, see PtyProcess) goes
// through spawn(); the registry reaps it and reports its end.
//
// On Linux every child gets SIGTERM when the application ends, however it ends
// (PR_SET_PDEATHSIG). The signal follows the thread that started the child, so
// children start on the GUI thread only. Every child starts with the limits
// the application was started with (ProcessLimits).
class ProcessRegistry : public QObject
{
    Q_OBJECT
public:
    static ProcessRegistry &instance();

    // Starts `process`, set up by the caller (program, arguments, channels and
    // connections), and tracks it until it is destroyed. `childSetup` runs in the
    // child between fork and exec (async-signal-safe calls only); do not set a
    // child-process modifier on the QProcess yourself, it would be replaced.
    void start(QProcess *process, QIODevice::OpenMode mode = QIODevice::ReadWrite,
               std::function<void()> childSetup = {});

    // What spawn() reports.
    struct Spawned {
        qint64 pid = 0;  // 0: not started
        int error = 0;   // errno of the failed fork or exec
    };
    // The end of a spawned child: its wait status, or nothing when it was reaped
    // elsewhere and the status is lost.
    using EndHandler = std::function<void(std::optional<int> waitStatus)>;

    // Forks and executes argv[0] (an absolute path; argv and envp end with
    // nullptr). `childSetup` runs in the child before the exec (async-signal-safe
    // calls only). Returns once the exec has happened or failed. The child is
    // tracked and reaped by the registry, which calls `ended` on the GUI thread.
    Spawned spawn(char *const argv[], char *const envp[], const std::function<void()> &childSetup,
                  EndHandler ended);
    // The owner of a spawned child lets go: `ended` is no longer called, but the
    // child stays tracked, and is reaped, until it has ended.
    void release(qint64 pid);
    // Reaps spawned children that have ended now rather than at the next poll.
    void reapSpawned();
    // Sends `signal` to a spawned child that has not been reaped.
    void signalSpawned(qint64 pid, int signal);

    // Ends a child gracefully and returns at once: SIGTERM now, SIGKILL after
    // `graceMs` if it still runs (0: SIGKILL at once). The end arrives through
    // the child's own signals (QProcess::finished, or the spawn() handler).
    void stopGracefully(QProcess *process, int graceMs);
    void stopGracefully(qint64 spawnedPid, int graceMs);

    // Completes once `process` no longer runs (at once when it does not). The
    // process must live until then.
    static QCoro::Task<void> untilEnded(QProcess *process);

    // Hands over a child the caller no longer wants: its connections are cut and
    // its output discarded, it is stopped gracefully (`graceMs` as above) and
    // deleted once it has ended. The caller must not use it afterwards.
    void retire(QProcess *process, int graceMs);

    // Number of tracked children that have not ended yet.
    int runningCount() const;

    // SIGKILL every tracked child that still runs.
    void killAll();

    // A pipe whose two ends no child inherits but by a dup2() of its own;
    // false with errno set when none could be made.
    static bool closeOnExecPipe(int fds[2]);

private:
    ProcessRegistry() = default;
    void watch(QProcess *process);
    QObject *context();

    struct SpawnedChild {
        quint64 serial = 0;
        EndHandler ended;
    };

    QSet<QProcess *> m_processes;
    QHash<qint64, SpawnedChild> m_spawned;
    quint64 m_nextSerial = 1;
    // Lives with the application: timers and the reaper need its event loop.
    QPointer<QObject> m_context;
    QPointer<QTimer> m_reaper;
};

// Owns a child for the length of one operation: a child still alive when its
// owner lets go, for whatever reason, is killed and handed to the registry,
// which deletes it once it has ended. Never waits.
struct ProcessKiller {
    void operator()(QProcess *process) const;
};
using OwnedProcess = std::unique_ptr<QProcess, ProcessKiller>;
