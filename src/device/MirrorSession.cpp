/*
 * Runs scrcpy as a child process for one device and reports its progress as messages. start()
 * finds the executable, creates a private log and hands the process to ProcessRegistry; a normal
 * end, a failed launch and stop() all finish in clean(). m_process is the current child or null,
 * and the handlers use it to ignore events already dealt with. Children told to stop move to
 * m_stopping until they are destroyed, and childrenEnded() is emitted once neither holds one.
 */
#include "MirrorSession.h"

#include "ADBEngine.h"
#include "ADBError.h"
#include "LeftoverFiles.h"
#include "ProcessRegistry.h"
#include "TextParsing.h"
#include "ToolPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace {

bool executableFile(const QString &path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

// Shared by createLog() and the sweeps, so the logs written are the ones recognised later.
LeftoverFiles::Form logForm()
{
    return {MirrorSession::logPrefix, QStringLiteral(".log"), LeftoverFiles::Kind::File};
}

} // namespace

// The bundled path is looked up once here and reused by start(), while the one-argument resolve()
// asks for it again.
MirrorSession::MirrorSession(QObject *parent) : QObject(parent), m_bundled(ToolPaths::bundledScrcpy())
{
    setMessage(QStringLiteral("Click Start Mirroring to view and control your device in a separate window."));
    // Logs a crashed run left behind.
    LeftoverFiles::sweepLater(logFolder(), logForm());
}

void MirrorSession::setLogFolder(const QString &folder)
{
    // The constructor swept the folder in use then, so the new one needs its own sweep. A log
    // already open stays where it is, since m_logPath holds its full path.
    m_logFolder = folder;
    LeftoverFiles::sweepLater(logFolder(), logForm());
}

MirrorSession::~MirrorSession()
{
    // A running child goes to the registry, which ends it; never delete it running.
    stop();
}

QString MirrorSession::resolve(const QString &configured)
{
    return resolve(configured, ToolPaths::bundledScrcpy());
}

// A configured path is final: if it does not work, the bundled copy is not tried in its place.
// Without one, the bundled copy comes first and ADBEngine's own lookup last.
QString MirrorSession::resolve(const QString &configured, const QString &bundled)
{
    const QString name = QStringLiteral("scrcpy");
    // Blanks count as empty, so the bundled copy comes first as the field promises.
    if (!configured.trimmed().isEmpty())
        return ADBEngine::resolve(name, configured);
    if (executableFile(bundled))
        return QFileInfo(bundled).absoluteFilePath();
    return ADBEngine::resolve(name, QString());
}

// Each argument is its own list entry and no shell is involved, so spaces in the title or the
// recording path need no quoting.
QStringList MirrorSession::arguments(const QString &serial, bool control, const std::optional<QString> &recording)
{
    QStringList list{QStringLiteral("--serial"), serial, QStringLiteral("--no-audio"), QStringLiteral("--window-title"),
                     QStringLiteral("Nerav ADB · ") + serial};
    if (!control)
        list << QStringLiteral("--no-control");
    if (recording)
        list << QStringLiteral("--record") << *recording;
    return list;
}

QString MirrorSession::logFolder() const
{
    if (!m_logFolder.isEmpty())
        return m_logFolder;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // Empty when the platform offers no data location. sweepLater() then does nothing and
    // createLog() throws.
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("mirroring"));
}

bool MirrorSession::childAlive() const
{
    return m_process || !m_stopping.isEmpty();
}

// The log goes in a folder only we may enter, and is created new (never an
// existing file or link of that name).
QString MirrorSession::createLog()
{
    const QString folder = logFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw ADBError::couldNotCreate(folder);
    const QFileInfo info(folder);
    // The link check must come before setPermissions(), which would follow a link and change the
    // permissions of its target.
    if (info.isSymLink() || !info.isDir()
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw ADBError::couldNotCreate(folder);
    return LeftoverFiles::make(folder, logForm());
}

void MirrorSession::start(const QString &serial, const QString &adb, const QString &configured, bool control,
                          const std::optional<QString> &recording)
{
    // m_process covers the time in start() before the running flag is set. A child still stopping
    // does not block a new start, as stop() has already let go of it.
    if (m_running || m_process)
        return;
    QString executable;
    try {
        // Resolved before the log is made, so a missing executable leaves no log behind.
        executable = resolve(configured, m_bundled);
        m_logPath = createLog();
    } catch (const ADBError &error) {
        fail(error.text());
        return;
    }

    const QString folder = QFileInfo(executable).absolutePath();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // scrcpy reads this variable, so it uses the same adb as the rest of the program.
    environment.insert(QStringLiteral("ADB"), adb);
    const QString server = QDir(folder).filePath(QStringLiteral("scrcpy-server"));
    // Set only when the server file lies beside the executable; otherwise a value inherited from
    // the system environment stays in force.
    if (QFileInfo::exists(server))
        environment.insert(QStringLiteral("SCRCPY_SERVER_PATH"), server);

    auto *process = new QProcess(this);
    process->setProgram(executable);
    process->setArguments(arguments(serial, control, recording));
    process->setWorkingDirectory(folder);
    process->setProcessEnvironment(environment);
    // Error output joins standard output, so both reach the log that tail() quotes after a
    // failure.
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // Append keeps the file createLog() has just made, with its permissions, instead of truncating
    // it.
    process->setStandardOutputFile(m_logPath, QIODevice::Append);
    // Assigned before the launch because a failure can be signalled from within start():
    // launchFailed() ignores the signal when this is null, and the comparison after the launch
    // relies on clean() having reset it.
    m_process = process;
    connect(process, &QProcess::finished, this, &MirrorSession::finished);
    // Other errors are left to finished(), which follows a crash but not a failed start.
    connect(process, &QProcess::errorOccurred, this, [this, executable](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            launchFailed(executable);
    });
    ProcessRegistry::instance().start(process, QIODevice::ReadOnly);
    if (m_process != process)
        return;  // the launch failed at once and has been reported
    setRunning(true);
    setMessage(Message::filled(QStringLiteral("Mirroring: {0}"), {serial}));
}

void MirrorSession::finished(int exitCode, QProcess::ExitStatus status)
{
    if (!m_process)
        return;
    // A crash reports the signal's number, never a plain end.
    if (status == QProcess::NormalExit && exitCode == 0)
        setMessage(QStringLiteral("Mirroring ended."));
    else
        setMessage(Message::filled(QStringLiteral("Mirroring failed ({0})\n{1}"), {QString::number(exitCode), tail()}));
    // After the message, because tail() reads the log that is deleted here, and before the
    // announcement, which needs m_process to be null.
    clean();
    announceIfIdle();
}

void MirrorSession::launchFailed(const QString &path)
{
    if (!m_process)
        return;
    // Copied out first, because fail() ends in clean(), which lets go of the process.
    const QString reason = m_process->errorString();
    fail(ADBError::launchFailure(path, reason).text());
    announceIfIdle();
}

// Serves failures before a process exists as well as failed launches, since clean() copes with
// either.
void MirrorSession::fail(const Message &description)
{
    setMessage(Message::composed(
        QStringLiteral("Could not start mirroring: {0}\nYou can select an official scrcpy executable on this page."),
        {description}));
    clean();
}

QString MirrorSession::tail() const
{
    QFile file(m_logPath);
    if (m_logPath.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most the last tailBytes bytes: a log 10 bytes longer is read from offset 10. The
    // text can therefore begin in the middle of a line or character. An unreadable log gives an
    // empty string, and the failure message still appears.
    const qint64 size = file.size();
    if (size > tailBytes && !file.seek(size - tailBytes))
        return {};
    return TextParsing::decodeUtf8(file.read(tailBytes));
}

void MirrorSession::stop()
{
    if (m_process) {
        QProcess *process = m_process;
        // Cleared at once, so clean() below does not delete a child that may still be running and
        // start() can be called again.
        m_process = nullptr;
        // A late end must not overwrite "Mirroring stopped.".
        disconnect(process, nullptr, this, nullptr);
        if (process->state() != QProcess::NotRunning) {
            // Stays tracked by the registry, which deletes it once it has ended.
            ProcessRegistry::instance().retire(process, m_graceMs);
            m_stopping.append(process);
            // Destruction is the sign that the child has ended, since the registry deletes it
            // then. The pointer serves only as a value to find in the list, and `this` as context
            // drops the connection if the session goes first.
            connect(process, &QObject::destroyed, this, [this, process] {
                m_stopping.removeAll(process);
                announceIfIdle();
            });
        } else {
            process->deleteLater();
        }
    }
    // With m_process null, this resets the running flag and removes the log. On Unix a child that
    // still has the log open can go on writing to it.
    clean();
    setMessage(QStringLiteral("Mirroring stopped."));
}

void MirrorSession::clean()
{
    setRunning(false);
    if (m_process) {
        // Only ever reached once the child has ended or never started.
        m_process->disconnect(this);
        // Deferred because clean() can run inside a signal of this very process, and deleting the
        // sender there would crash.
        m_process->deleteLater();
        m_process = nullptr;
    }
    if (!m_logPath.isEmpty()) {
        QFile::remove(m_logPath);
        m_logPath.clear();
    }
}

// Called after m_process or m_stopping has changed. With a new child running while an old one
// ends, nothing is announced until both are gone.
void MirrorSession::announceIfIdle()
{
    if (!childAlive())
        Q_EMIT childrenEnded();
}
