/*
 * Prints every field of a metadata record as name=value pairs inside one pair of brackets, so that
 * two records can be compared by eye.
 */
#include "APKMetadata.h"

#include <QDebug>

QDebug operator<<(QDebug debug, const APKMetadata &metadata)
{
    // Puts the caller's stream settings back on return; nospace() below would otherwise stay in
    // force for what the caller prints next.
    QDebugStateSaver saver(debug);
    QStringList screens;
    for (const ScreenRequirement &screen : metadata.compatibleScreens)
        screens << screen.size + QLatin1Char('/') + screen.density;
    debug.nospace() << "APKMetadata(package=" << metadata.package << ", versionName=" << metadata.versionName
                    << ", versionCode=" << metadata.versionCode << ", label=" << metadata.label
                    << ", minimumSDK=" << metadata.minimumSDK << ", targetSDK=" << metadata.targetSDK
                    << ", compatibleScreensDeclared=" << metadata.compatibleScreensDeclared
                    << ", compatibleScreens=" << screens << ", minimumWidthDP=" << metadata.minimumWidthDP
                    << ", resourceDensities=" << metadata.resourceDensities
                    << ", resourceDensityRead=" << metadata.resourceDensityRead << ", split=" << metadata.split
                    << ", permissions=" << metadata.permissions << ')';
    return debug;
}
