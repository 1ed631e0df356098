// ADB server actions, diagnostics and audit exports, screenshots.
#include "AppModel.h"

#include "ADBError.h"
#include "ADBServerTools.h"
#include "AppLanguage.h"
#include "AtomicFile.h"
#include "BackupManager.h"
#include "BoundedProcess.h"
#include "CommandAuditor.h"
#include "DiagnosticBundle.h"
#include "ToolPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>

namespace {

// The eight bytes that open a PNG file. captureScreenshot compares the start of the reply with
// them, so an error text printed by the device is not saved as an image.
const QByteArray pngSignature("\x89PNG\r\n\x1a\n", 8);

// Listeners of the ADB server port; the status line says when lsof could not run.
struct PortReport {
    QStringList listeners;
    QString status;
};

QCoro::Task<PortReport> queryServerPort()
{
    // lsof is given a time limit so that a hanging query cannot hold up the operation that waits
    // for it.
    const BoundedResult lsof = co_await BoundedProcess::collect(
        ToolPaths::lsof(), ADBServerTools::listenerArguments(ADBServerTools::defaultPort),
        ADBServerTools::listenerQuerySeconds);
    PortReport report;
    if (!lsof.text.isEmpty())
        report.listeners = ADBServerTools::listeningProcesses(lsof.text, ADBServerTools::defaultPort);
    // An empty list has two causes: lsof ran and found no listener, or it never started. Only
    // `started` tells them apart, so the status is not derived from the list alone.
    report.status = lsof.started ? ADBServerTools::portStatus(report.listeners, ADBServerTools::defaultPort)
                                 : ADBServerTools::lsofUnavailableStatus(ADBServerTools::defaultPort);
    co_return report;
}

// The folder for a new diagnostics export: never an existing one, so two exports
// in the same second do not overwrite each other.
QString freshFolder(const QString &parent, const QString &name)
{
    // While a name is taken the next number is tried: "X", then "X-2", then "X-3", until a path is
    // free.
    QString candidate = QDir(parent).filePath(name);
    for (int suffix = 2; QFileInfo::exists(candidate); ++suffix)
        candidate = QDir(parent).filePath(name + QStringLiteral("-%1").arg(suffix));
    return candidate;
}

// Reads the version stored as a property on the application object. A fixed text is used when
// there is no application object or the property is not a string.
QString buildNumber()
{
    const QVariant build = QCoreApplication::instance() ? QCoreApplication::instance()->property("CFBundleVersion")
                                                        : QVariant();
    return build.typeId() == QMetaType::QString ? build.toString() : QStringLiteral("22");
}

} // namespace

// --- ADB server -----------------------------------------------------------------

void AppModel::startADBServer()
{
    runServerAction(QStringLiteral("Start ADB Server"), ADBServerTools::startCommands());
}

void AppModel::stopADBServer()
{
    runServerAction(QStringLiteral("Stop ADB Server"), ADBServerTools::stopCommands());
}

void AppModel::restartADBServer()
{
    runServerAction(QStringLiteral("Restart ADB Server"), ADBServerTools::restartCommands());
}

void AppModel::runServerAction(const QString &title, const QList<QStringList> &commands)
{
    // The three server actions share this guard: nothing starts before the risk is accepted, while
    // another operation runs, or while the prompt is open.
    if (!m_riskAccepted || m_busy || m_riskPrompt)
        return;
    // Once the operation has released busy, the device list follows the server.
    perform(title, [this, commands] { return serverOperation(commands); }, [this] { refresh(false); });
}

// Runs the commands in order, and a failed one does not stop those after it. The list is taken by
// value because the coroutine frame must own it across the waits.
QCoro::Task<void> AppModel::serverOperation(QList<QStringList> commands)
{
    QPointer<AppModel> self(this);
    QStringList outputs;
    // Used at the end to tell total failure from partial failure: of two commands, one failure
    // ends normally, while two throw the first error. An empty list gives 0 failures of 0 commands
    // but no firstError, so it does not throw.
    std::optional<QString> firstError;
    int failures = 0;
    for (const QStringList &arguments : commands) {
        try {
            outputs << co_await text(arguments);
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            // An empty entry keeps one output per command. If the second of three fails, the
            // joined text has an empty line in its place.
            outputs << QString();
            ++failures;
            if (!firstError)
                firstError = describeError(error);
        }
    }
    // Asked after the commands, so that the status shows the port as they left it.
    const PortReport port = co_await queryServerPort();
    if (!self)
        co_return;
    QString version = QStringLiteral("Unavailable");
    // The first output that holds a version wins. Empty entries of failed commands are passed
    // over, and "Unavailable" stays if none has one.
    for (const QString &output : std::as_const(outputs)) {
        if (const auto found = ADBServerTools::version(output)) {
            version = *found;
            break;
        }
    }
    setConnectionMessage(QStringLiteral("ADB ") + version + QLatin1Char('\n') + port.status);
    // Reuses the connection message set on the line before, so the two calls must keep this order.
    setOutput(outputs.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + m_connectionMessage);
    // Nothing the user asked for happened: say so instead of ": done".
    if (failures == commands.size() && firstError)
        throw ADBError(*firstError);
}

// --- Diagnostics ----------------------------------------------------------------

void AppModel::exportDiagnostics()
{
    if (!m_riskAccepted || m_busy || m_riskPrompt)
        return;
    perform(QStringLiteral("Export Diagnostics"), [this] { return diagnosticsOperation(); });
}

// Gathers the adb version, the device list and the port state, then writes four files into a new
// folder. A failed adb query only leaves its text empty, while a folder that cannot be created
// ends the export with an error.
QCoro::Task<void> AppModel::diagnosticsOperation()
{
    // Turns null when the model is destroyed during a wait. Each wait below is followed by a check
    // before a member is used again.
    QPointer<AppModel> self(this);
    QString version;
    QString devices;
    QStringList versionArguments;
    versionArguments << QStringLiteral("version");
    QStringList deviceArguments;
    deviceArguments << QStringLiteral("devices") << QStringLiteral("-l");
    try {
        version = co_await text(versionArguments, std::nullopt, std::nullopt, 20);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    try {
        devices = co_await text(deviceArguments, std::nullopt, std::nullopt, 20);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    const PortReport port = co_await queryServerPort();
    if (!self)
        co_return;

    // Nothing is awaited from here on, so the audit log, the backup history and the output are
    // read without other work on this thread running in between.
    DiagnosticBundle::ReportInput input;
    input.version = AppVersion::display();
    input.build = buildNumber();
    input.generatedAt = QDateTime::currentDateTime();
    // An ADBError here leaves the path empty, and the report is still written.
    try {
        input.adbPath = adbPath();
    } catch (const ADBError &) {
    }
    input.adbVersion = version;
    input.port = ADBServerTools::defaultPort;
    input.portStatus = port.status;
    input.devices = devices;
    // The device summary, the audit text and the backup history are used twice: as input of the
    // report and as files of their own.
    input.deviceSummary = DiagnosticBundle::deviceState(devices, m_info);
    input.audit = AuditLog::csv(m_auditor->entries());
    input.auditEntries = m_auditor->entries().size();
    input.backupHistory = DiagnosticBundle::backupHistory(m_backups->history());
    // Has to be read before setOutput at the end replaces it.
    input.recentOutput = m_output;
    const QString report = DiagnosticBundle::report(input);

    // The chosen folder comes first, then the system's Downloads folder, then the temporary folder
    // when neither gives a path. Only the last case needs its permissions narrowed.
    QString parent = m_downloadsFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
        : m_downloadsFolder;
    bool privateFolder = false;
    if (parent.isEmpty()) {
        parent = QDir::tempPath();
        privateFolder = true;
    }
    const QString folder = freshFolder(parent, DiagnosticBundle::folderName(QDateTime::currentDateTime()));
    if (!QDir().mkpath(folder))
        throw ADBError(QStringLiteral("Could not create %1.").arg(folder), ADBError::Kind::FileSystem);
    // Comes before the writes: narrowing the folder afterwards would leave finished files open to
    // other users for a moment.
    if (privateFolder) {
        // The shared temporary folder: the files hold device details.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QDir target(folder);
    AtomicFile::write(target.filePath(QStringLiteral("diagnostics.txt")), report.toUtf8());
    AtomicFile::write(target.filePath(QStringLiteral("command-audit.csv")), input.audit.toUtf8());
    AtomicFile::write(target.filePath(QStringLiteral("device-state.txt")), input.deviceSummary.toUtf8());
    AtomicFile::write(target.filePath(QStringLiteral("backup-history.txt")), input.backupHistory.toUtf8());
    setOutput(L(QStringLiteral("Diagnostics exported to ") + folder));
    if (m_revealExports && m_reveal)
        m_reveal(folder);
}

// --- Audit log export ------------------------------------------------------------

void AppModel::exportAuditLog()
{
    // Taken before the dialog opens, so the file holds the log as it stood when the export was
    // asked for.
    const QString csv = m_auditor->exportText();
    if (!m_savePanel)
        return;
    const auto path = m_savePanel(L(QStringLiteral("Export CSV…")), QStringLiteral("Nerav-command-audit.csv"));
    // A missing or empty path ends the export without writing or reporting anything.
    if (!path || path->isEmpty())
        return;
    // This does not run inside perform, so a write error has to be turned into a message here.
    try {
        AtomicFile::write(*path, csv.toUtf8());
    } catch (const ADBError &error) {
        setError(error.message());
        return;
    }
    const qsizetype count = m_auditor->entries().size();
    // A count of 1 gives "1 audit entry"; 0 or 2 gives "entries".
    setOutput(L(QStringLiteral("Exported %1 audit entr%2 to %3")
                    .arg(QString::number(count), count == 1 ? QStringLiteral("y") : QStringLiteral("ies"), *path)));
}

// --- Screenshot ------------------------------------------------------------------

void AppModel::screenshot()
{
    if (!m_selected || !m_savePanel)
        return;
    // Copied before the dialog opens, so the picture comes from the device selected at the request
    // even if the selection changes meanwhile.
    const QString serial = *m_selected;
    const QString proposed = QStringLiteral("Nerav-%1.png").arg(QDateTime::currentSecsSinceEpoch());
    const auto path = m_savePanel(L(QStringLiteral("Save Screenshot")), proposed);
    if (!path || path->isEmpty())
        return;
    const QString target = *path;
    perform(QStringLiteral("Save Screenshot"), [this, serial, target] { return screenshotOperation(serial, target); });
}

// Goes to the engine directly because the reply is binary, not text, and uses exec-out, which
// passes the bytes through unaltered. No member is touched after the wait, so the check that the
// model still exists is left to the caller.
QCoro::Task<QByteArray> AppModel::captureScreenshot(QString serial)
{
    const QString path = adbPath();
    QStringList arguments;
    arguments << QStringLiteral("-s") << serial << QStringLiteral("exec-out") << QStringLiteral("screencap")
              << QStringLiteral("-p");
    const QByteArray bytes = co_await m_engine.run(path, arguments, std::nullopt, ADBEngine::defaultTimeout,
                                                   std::nullopt, m_lifetime);
    // An empty reply fails this test too.
    if (!bytes.startsWith(pngSignature))
        throw ADBError(QStringLiteral("The device did not return a valid PNG screenshot."));
    co_return bytes;
}

QCoro::Task<void> AppModel::screenshotOperation(QString serial, QString path)
{
    QPointer<AppModel> self(this);
    const QByteArray bytes = co_await captureScreenshot(serial);
    if (!self)
        co_return;
    // Reached only with bytes that passed the signature test, so a bad capture leaves a file
    // already at this path as it was.
    AtomicFile::write(path, bytes);
    if (m_revealExports && m_reveal)
        m_reveal(path);
}
