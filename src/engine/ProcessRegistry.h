#pragma once

#include <QObject>
#include <QProcess>
#include <QSet>
#include <functional>
#include <memory>

// The one doorway through which every child process of the application is
// tracked, so that none outlives its operation or the application: shut-down
// kills what is still running, and tests and benchmarks can count live children.
class ProcessRegistry : public QObject
{
    Q_OBJECT
public:
    static ProcessRegistry &instance();

    // Track a QProcess until it is destroyed.
    void track(QProcess *process);

    // Track a child started another way (a pseudo-terminal child); `kill` ends it
    // at once. Returns a handle for forget().
    int trackCustom(std::function<bool()> running, std::function<void()> kill);
    void forget(int handle);

    // Number of tracked children that are still running.
    int runningCount() const;

    // SIGKILL every tracked child that still runs.
    void killAll();

private:
    ProcessRegistry() = default;
    QSet<QProcess *> m_processes;
    struct Custom {
        std::function<bool()> running;
        std::function<void()> kill;
    };
    QHash<int, Custom> m_custom;
    int m_nextHandle = 1;
};

// Owns a child for the length of one operation: a child still alive when its
// owner lets go, for whatever reason, is killed.
struct ProcessKiller {
    void operator()(QProcess *process) const;
};
using OwnedProcess = std::unique_ptr<QProcess, ProcessKiller>;
