/*
 * Writes the diagnostics folder and the audit CSV to disk. The diagnostics export runs as a model
 * operation: it queries adb, gathers the model's state into one report, writes the files on a
 * worker and then reports the folder. The audit export goes through the save panel callback
 * instead and writes when that callback delivers a path. The panel, the reveal action and a
 * different target folder are injected through setters; without a panel the audit export does
 * nothing.
 */
#include "ExportTools.h"

#include "ADBError.h"
#include "AppLanguage.h"
#include "AtomicFile.h"
#include "BackupManager.h"
#include "CommandAuditor.h"
#include "DiagnosticBundle.h"
#include "ServerControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

// The folder for a new diagnostics export: never an existing one, so two exports
// in the same second do not overwrite each other.
QString freshFolder(const QString &parent, const QString &name)
{
    QString candidate = QDir(parent).filePath(name);
    // Numbering starts at 2: if "name" exists, "name-2" is tried, then "name-3", until a free one
    // is found.
    for (int suffix = 2; QFileInfo::exists(candidate); ++suffix)
        candidate = QDir(parent).filePath(name + QStringLiteral("-%1").arg(suffix));
    return candidate;
}

// One file of the diagnostics folder.
struct DiagnosticFile {
    QString name;
    QByteArray bytes;
};

// On a worker (each file is forced to disk, which may take long): plain values
// in, the first failure out; no model.
std::optional<ADBError> writeDiagnosticFiles(const QString &folder, const QList<DiagnosticFile> &files)
{
    const QDir target(folder);
    // The error is handed back as a value so that the coroutine can test whether the model still
    // exists before raising it. Writing stops at the first failure, and files already written stay
    // in the folder.
    try {
        for (const DiagnosticFile &file : files)
            AtomicFile::write(target.filePath(file.name), file.bytes);
    } catch (const ADBError &error) {
        return error;
    }
    return std::nullopt;
}

QString buildNumber()
{
    // Without an application object, or when the property is unset or not a string, the fixed
    // number below is used.
    const QVariant build = QCoreApplication::instance() ? QCoreApplication::instance()->property("CFBundleVersion")
                                                        : QVariant();
    return build.typeId() == QMetaType::QString ? build.toString() : QStringLiteral("22");
}

} // namespace

ExportTools::ExportTools(AppModel &model) : m_model(model)
{
}

void ExportTools::reveal(const QString &path) const
{
    // Both the user's setting and an installed callback are required; an empty callback must not
    // be called.
    if (m_model.revealExports() && m_reveal)
        m_reveal(path);
}

// --- Diagnostics ----------------------------------------------------------------

void ExportTools::exportDiagnostics()
{
    if (!m_model.riskAccepted() || m_model.busy() || m_model.riskPrompt())
        return;
    m_model.perform(QStringLiteral("Export Diagnostics"), [this] { return diagnosticsOperation(); });
}

QCoro::Task<void> ExportTools::diagnosticsOperation()
{
    QPointer<AppModel> self(&m_model);
    QString version;
    QString devices;
    QStringList versionArguments;
    versionArguments << QStringLiteral("version");
    QStringList deviceArguments;
    deviceArguments << QStringLiteral("devices") << QStringLiteral("-l");
    // A failing adb call must not stop the export, since the report is also wanted when adb does
    // not work. The text then stays empty and the report prints its fallback.
    try {
        version = co_await m_model.text(versionArguments, std::nullopt, std::nullopt, 20);
    } catch (const std::exception &) {
    }
    // This test stands after the catch because the model may have gone whether the call succeeded
    // or threw.
    if (!self)
        co_return;
    try {
        devices = co_await m_model.text(deviceArguments, std::nullopt, std::nullopt, 20);
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    const ServerControl::PortReport port = co_await ServerControl::queryPort();
    if (!self)
        co_return;

    // From here to the worker call nothing is awaited, so the audit text, its entry count and the
    // other model values belong to the same moment.
    const CommandAuditor *auditor = m_model.auditor();
    DiagnosticBundle::ReportInput input;
    input.version = AppVersion::display();
    input.build = buildNumber();
    input.generatedAt = QDateTime::currentDateTime();
    // Looking up the path can throw; the report then carries an empty path.
    try {
        input.adbPath = m_model.adbPath();
    } catch (const ADBError &) {
    }
    input.adbVersion = version;
    input.port = port.port;
    // The one line of the report in the interface language.
    input.portStatus = port.status.shown();
    input.devices = devices;
    input.deviceSummary = DiagnosticBundle::deviceState(devices, m_model.info());
    input.audit = AuditLog::csv(auditor->entries());
    input.auditEntries = auditor->entries().size();
    input.backupHistory = DiagnosticBundle::backupHistory(m_model.backups()->history());
    input.recentOutput = m_model.output();
    const QString report = DiagnosticBundle::report(input);

    // A folder set by the caller wins over the system's download location. The temporary folder is
    // used only if both are empty.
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
        throw ADBError::couldNotCreate(folder);
    // The permissions are narrowed before the first file is written, so the contents are never
    // exposed through a more open folder.
    if (privateFolder) {
        // The shared temporary folder: the files hold device details.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QList<DiagnosticFile> files = {
        {QStringLiteral("diagnostics.txt"), report.toUtf8()},
        {QStringLiteral("command-audit.csv"), input.audit.toUtf8()},
        {QStringLiteral("device-state.txt"), input.deviceSummary.toUtf8()},
        {QStringLiteral("backup-history.txt"), input.backupHistory.toUtf8()},
    };
    const std::optional<ADBError> failure = co_await QtConcurrent::run(writeDiagnosticFiles, folder, files);
    // The model may have gone while the worker wrote.
    if (!self)
        co_return;
    // Throwing here ends the operation as failed, so neither the success text nor the reveal
    // follows.
    if (failure)
        throw *failure;
    m_model.setOutput(LFill(QStringLiteral("Diagnostics exported to {0}"), {folder}));
    reveal(folder);
}

// --- Audit log export ------------------------------------------------------------

void ExportTools::exportAuditLog()
{
    if (!m_savePanel)
        return;
    // The entries the user asked to export: commands that finish while the panel
    // is open are neither written nor counted.
    const CommandAuditor *auditor = m_model.auditor();
    const QString csv = auditor->exportText();
    const qsizetype count = auditor->entries().size();
    // The panel may answer after the model is gone. The callback therefore tests this pointer
    // before it reaches the model through the captured object.
    QPointer<AppModel> model(&m_model);
    m_savePanel(L(QStringLiteral("Export CSV…")), QStringLiteral("Nerav-command-audit.csv"),
                [this, model, csv, count](const std::optional<QString> &path) {
                    // No path, or an empty one, means nothing was chosen: nothing is written and
                    // no message appears.
                    if (!model || !path || path->isEmpty())
                        return;
                    try {
                        AtomicFile::write(*path, csv.toUtf8());
                    } catch (const ADBError &error) {
                        m_model.setError(error.text());
                        return;
                    }
                    // Only a count of 1 takes the singular; 0 and 2 both use the plural.
                    m_model.setOutput(LFill(count == 1 ? QStringLiteral("Exported {0} audit entry to {1}")
                                                       : QStringLiteral("Exported {0} audit entries to {1}"),
                                            {QString::number(count), *path}));
                });
}
