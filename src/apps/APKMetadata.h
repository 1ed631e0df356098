#pragma once

#include "ScreenRequirement.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// What an APK's manifest and resources declare. A plain value, compared field by field.
struct APKMetadata {
    QString package;
    QString versionName;
    QString versionCode;                         // as written; decimal text in binary manifests
    QString label;                               // plain text, or "@0x" + 8 hex digits when unresolved
    QString minimumSDK;
    QString targetSDK;
    bool compatibleScreensDeclared = false;
    QList<ScreenRequirement> compatibleScreens;  // qualifying "screen" entries, in file order
    QString minimumWidthDP;
    QList<qint64> resourceDensities;             // DPI values with resources, ascending, no repeats
    bool resourceDensityRead = false;            // the table was read, or the listing named densities
    QString split;                               // empty for a base APK
    QStringList permissions;                     // first occurrence order, no repeats

    bool operator==(const APKMetadata &) const = default;
};
Q_DECLARE_METATYPE(APKMetadata)

class QDebug;
// For test failure messages and logs.
QDebug operator<<(QDebug debug, const APKMetadata &metadata);
