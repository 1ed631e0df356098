#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QSocketNotifier;
class QTimer;

// A child process whose standard output and error are a pseudo-terminal, for
// tools that print progress only to a terminal (adb push and pull). Standard
// input reads /dev/null. The terminal is raw (a line feed stays a line feed) and
// very wide, so a tool that fits its lines to the window does not cut them.
// GUI thread only; the child starts through ProcessRegistry, which tracks and
// reaps it.
class PtyProcess : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned short columns = 1000;
    static constexpr unsigned short rows = 50;

    explicit PtyProcess(QObject *parent = nullptr);
    // A child still running is sent SIGKILL and left to the registry to reap.
    ~PtyProcess() override;

    // Starts `program` (an absolute path) with `arguments`. Returns false, with
    // errorString() set, when the child could not be started; a started object
    // cannot be started again.
    bool start(const QString &program, const QStringList &arguments);

    QString errorString() const { return m_error; }
    qint64 processId() const { return m_pid; }
    // The child has been started and not yet reaped.
    bool running() const { return m_pid > 0 && !m_exited; }

    // SIGTERM now, SIGKILL after `graceMs` if the child still runs; returns at
    // once, the end arrives as finished().
    void stopGracefully(int graceMs);

Q_SIGNALS:
    void outputReady(const QByteArray &bytes);
    // Once, after every byte of output was delivered. `status` is the exit
    // status, or the signal number when `bySignal`.
    void finished(int status, bool bySignal);

private:
    void readAvailable();
    void handleExit(std::optional<int> waitStatus);
    void finishIfDrained();
    void finish();
    void closeMaster();

    int m_master = -1;
    qint64 m_pid = 0;
    bool m_exited = false;
    bool m_outputEnded = false;
    bool m_finished = false;
    int m_status = 0;
    bool m_bySignal = false;
    QString m_error;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_drain = nullptr;
};
