#include "ProcessRegistry.h"

#include <QProcess>

ProcessRegistry &ProcessRegistry::instance()
{
    static ProcessRegistry registry;
    return registry;
}

void ProcessRegistry::track(QProcess *process)
{
    m_processes.insert(process);
    connect(process, &QObject::destroyed, this, [this, process] { m_processes.remove(process); });
}

int ProcessRegistry::trackCustom(std::function<bool()> running, std::function<void()> kill)
{
    const int handle = m_nextHandle++;
    m_custom.insert(handle, {std::move(running), std::move(kill)});
    return handle;
}

void ProcessRegistry::forget(int handle)
{
    m_custom.remove(handle);
}

int ProcessRegistry::runningCount() const
{
    int count = 0;
    for (QProcess *process : m_processes) {
        if (process->state() != QProcess::NotRunning)
            ++count;
    }
    for (const auto &custom : m_custom) {
        if (custom.running())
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
    for (const auto &custom : std::as_const(m_custom)) {
        if (custom.running())
            custom.kill();
    }
}

void ProcessKiller::operator()(QProcess *process) const
{
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
    delete process;
}
