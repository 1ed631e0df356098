#pragma once

#include "Message.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// The record of one offline APK analysis. A plain value, compared field by field.
// Every field is data except `comparison`, which holds our text (a template and
// its values) and is translated whenever the summary is made.
struct APKCompanionReport {
    QString package;
    QString versionName;
    QString versionCode;
    QString minimumSDK;
    QString targetSDK;
    QString split;                    // empty for a base APK
    QStringList permissions;
    QStringList dangerousPermissions;
    QStringList abis;
    QStringList signatureFiles;       // ascending; the digest covers the first
    QString signatureDigest;          // lowercase hex SHA-256, or empty
    QString installedVersion;         // "name (code)", the code alone, or empty
    Message comparison;

    bool operator==(const APKCompanionReport &) const = default;

    // The report as 9 to 11 labelled lines joined by line feeds, in the current
    // interface language: our labels translated, the values as they are.
    QString summary() const;
};
Q_DECLARE_METATYPE(APKCompanionReport)

using APKReportList = QList<APKCompanionReport>;
