#pragma once

#include "ADBServerTools.h"
#include "BackupRecord.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The texts of the diagnostics folder.
namespace DiagnosticBundle {

// "Nerav-Diagnostics-" and the file stamp of `moment`.
QString folderName(const QDateTime &moment);

// The device list as adb printed it and the selected device's properties.
QString deviceState(const QString &devices, const QMap<QString, QString> &info);

// One line per history record, or "No backup history." when there is none.
QString backupHistory(const QList<BackupRecord> &records);

struct ReportInput {
    QString version;
    QString build;
    QDateTime generatedAt;
    QString adbPath;
    QString adbVersion;       // output of `adb version`
    int port = ADBServerTools::defaultPort;  // the port the status line is about
    QString portStatus;       // already translated
    QString devices;          // output of `adb devices -l`
    QString deviceSummary;    // deviceState()
    QString audit;            // the audit CSV
    qsizetype auditEntries = 0;
    QString backupHistory;
    QString recentOutput;
};

QString report(const ReportInput &input);

}
