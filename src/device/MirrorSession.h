#pragma once

#include "Observable.h"

#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <optional>

// Screen mirroring through scrcpy, owned by the model: at most one mirroring
// child at a time, its output in a private log file, every outcome in `message`
// (our template with the serial, the exit status or the log's words; the page
// shows it in the interface language). GUI thread only.
class MirrorSession : public QObject
{
    Q_OBJECT
    NERAV_PROPERTY(bool, running, setRunning)
    NERAV_MESSAGE_PROPERTY(QString, message, setMessage)

public:
    // How much of the end of the log a failure message carries.
    static constexpr qint64 tailBytes = 12000;
    // How long a stopped child may take to end before SIGKILL.
    static constexpr int defaultGraceMs = 2000;
    // The log files' names: this prefix, the process id, "-", a UUID, ".log"
    // (made by LeftoverFiles).
    static inline const QString logPrefix = QStringLiteral("nerav-mirror-");

    explicit MirrorSession(QObject *parent = nullptr);
    ~MirrorSession() override;

    // Starts scrcpy for `serial` with our own `adb`, found from `configured`
    // (the "scrcpyPath" setting as typed). Does nothing while running.
    void start(const QString &serial, const QString &adb, const QString &configured, bool control,
               const std::optional<QString> &recording);
    // Ends the mirroring child, if any (SIGTERM, SIGKILL after the grace), and
    // always says "Mirroring stopped.".
    void stop();

    // The scrcpy to run: a configured path that is not blank is the only
    // candidate; otherwise the bundled copy, then the search folders and PATH.
    // Throws ADBError.
    static QString resolve(const QString &configured);
    static QString resolve(const QString &configured, const QString &bundled);
    static QStringList arguments(const QString &serial, bool control, const std::optional<QString> &recording);

    // A mirroring child still runs: the current one, or one that was stopped
    // and has not ended yet.
    bool childAlive() const;

    // Where the bundled copy is looked for (the application's own by default).
    void setBundledExecutable(const QString &path) { m_bundled = path; }
    // The private folder of the log files (the application's data folder by
    // default). The logs that runs which no longer run left there are removed
    // when the session starts and when the folder changes.
    void setLogFolder(const QString &folder);
    QString logFolder() const;
    void setGraceMs(int ms) { m_graceMs = ms; }

Q_SIGNALS:
    // No mirroring child is left, after a stop or after the child's own end.
    void childrenEnded();

private:
    QString createLog();
    void finished(int exitCode, QProcess::ExitStatus status);
    void launchFailed(const QString &path);
    void fail(const Message &description);
    void clean();
    void announceIfIdle();
    QString tail() const;

    QProcess *m_process = nullptr;
    QString m_logPath;
    // Stopped children, handed to the registry, until it deletes them.
    QList<QProcess *> m_stopping;
    QString m_bundled;
    QString m_logFolder;
    int m_graceMs = defaultGraceMs;
};
