/*
 * Turns values that the caller has already collected into the texts of a diagnostics export. The
 * code runs no command and touches no file, so the same input gives the same text. The device
 * state and backup history are built first, because the full report takes them as finished strings
 * in its input struct. Missing data becomes a short sentence instead of a gap, and the lines are
 * joined without a trailing newline.
 */
#include "DiagnosticBundle.h"

#include "ADBServerTools.h"
#include "CompanionFormat.h"

QString DiagnosticBundle::folderName(const QDateTime &moment)
{
    return QStringLiteral("Nerav-Diagnostics-") + CompanionFormat::fileStamp(moment);
}

QString DiagnosticBundle::deviceState(const QString &devices, const QMap<QString, QString> &info)
{
    // Empty device output still gets a line of its own, so the heading is never followed directly
    // by the next section.
    QStringList lines = {QStringLiteral("# Device state"), QString(), QStringLiteral("adb devices -l"),
                         devices.isEmpty() ? QStringLiteral("No output.") : devices, QString(),
                         QStringLiteral("Selected device properties")};
    if (info.isEmpty()) {
        lines << QStringLiteral("No properties loaded.");
    } else {
        // QMap iterates its keys in ascending order, character by character.
        for (auto it = info.cbegin(); it != info.cend(); ++it)
            lines << it.key() + QStringLiteral(": ") + it.value();
    }
    return lines.join(QLatin1Char('\n'));
}

QString DiagnosticBundle::backupHistory(const QList<BackupRecord> &records)
{
    // Joining no lines would give an empty string. This text can also be written out on its own,
    // where the report's fallback would not apply.
    if (records.isEmpty())
        return QStringLiteral("No backup history.");
    QStringList lines;
    for (const BackupRecord &record : records)
        lines << CompanionFormat::timestamp(record.date) + QStringLiteral("  ") + record.device + QStringLiteral("  ")
                     + record.result;
    return lines.join(QLatin1Char('\n'));
}

QString DiagnosticBundle::report(const ReportInput &input)
{
    // Text made only of whitespace counts as missing, but other text is returned as it came, with
    // its outer spaces and line breaks kept.
    const auto orDefault = [](const QString &text, const char *fallback) {
        return text.trimmed().isEmpty() ? QString::fromLatin1(fallback) : text;
    };
    // The version and the executable path are both extracted from the same command output, and
    // each falls back to "Unavailable" separately. The audit count is passed in, not derived from
    // the CSV text.
    const QStringList lines = {
        QStringLiteral("# Nerav ADB Diagnostics"),
        QStringLiteral("Generated: ") + CompanionFormat::timestamp(input.generatedAt),
        QStringLiteral("App version: ") + input.version + QLatin1Char(' ') + input.build,
        QStringLiteral("ADB path: ") + input.adbPath,
        QStringLiteral("ADB version: ") + ADBServerTools::version(input.adbVersion).value_or(QStringLiteral("Unavailable")),
        QStringLiteral("ADB executable: ")
            + ADBServerTools::executablePath(input.adbVersion).value_or(QStringLiteral("Unavailable")),
        QStringLiteral("Server port: ") + QString::number(input.port),
        input.portStatus,
        QString(),
        QStringLiteral("## Device status"),
        orDefault(input.devices, "No device information."),
        QString(),
        QStringLiteral("## Selected device"),
        input.deviceSummary,
        QString(),
        QStringLiteral("## Recent output"),
        orDefault(input.recentOutput, "No recent operation output."),
        QString(),
        QStringLiteral("## Backup history"),
        orDefault(input.backupHistory, "No backup history."),
        QString(),
        QStringLiteral("## Command audit (%1 entries)").arg(input.auditEntries),
        input.audit.isEmpty() ? QStringLiteral("No audit entries.") : input.audit,
    };
    return lines.join(QLatin1Char('\n'));
}
