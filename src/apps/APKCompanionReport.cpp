/*
 * Turns one analysis record into the text shown to the user, one labelled row at a time. Our own
 * words go through L or LFill, while outside text such as the package ID or file names goes
 * through ShownName::visible before a row is filled with it. Rows are gathered in a list and
 * joined at the end, so an optional row that is left out leaves no blank line behind.
 */
#include "APKCompanionReport.h"

#include "APKCompanion.h"
#include "AndroidVersion.h"
#include "AppLanguage.h"
#include "ShownName.h"
#include "TextParsing.h"

namespace {

QString line(const char *englishTemplate, const QStringList &values)
{
    return LFill(QString::fromUtf8(englishTemplate), values);
}

// What the APK and the device said, its direction controls shown as markers.
QString shown(const QString &text)
{
    return ShownName::visible(text);
}

QString shown(const QStringList &texts, const QString &separator)
{
    return ShownName::visible(texts.join(separator));
}

// A lone dash keeps a row whole when a field is empty: no version name with code 12 gives
// "Version: — (12)".
QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("—") : shown(text);
}

}

QString APKCompanionReport::summary() const
{
    const QString listSeparator = QStringLiteral(", ");
    QStringList lines;
    lines << line("Package ID: {0}", {shown(package)});
    lines << line("Version: {0} ({1})", {orDash(versionName), orDash(versionCode)});
    // A minimum that is missing or not a number counts as 1. It matters only for an empty target:
    // minimum "21" then gives "Android 5.0 · API 21".
    const std::optional<qint64> minimum = TextParsing::integer(minimumSDK);
    lines << line("Target Android: {0}", {AndroidVersion::translatedDescription(targetSDK, minimum.value_or(1))});
    lines << line("Split APK: {0}", {split.isEmpty() ? L(QStringLiteral("No (base APK)")) : shown(split)});
    lines << line("Native ABIs: {0}",
                  {abis.isEmpty() ? L(QStringLiteral("None declared")) : shown(abis, listSeparator)});
    lines << line("Permissions: {0} declared, {1} dangerous",
                  {QString::number(permissions.size()), QString::number(dangerousPermissions.size())});
    if (!dangerousPermissions.isEmpty()) {
        QStringList names;
        for (const QString &permission : dangerousPermissions)
            names << APKCompanion::shortName(permission);
        lines << line("Dangerous: {0}", {shown(names, listSeparator)});
    }
    lines << line("Signature files: {0}", {signatureFiles.isEmpty()
                                               ? L(QStringLiteral("None found (v2/v3 only or unsigned)"))
                                               : shown(signatureFiles, listSeparator)});
    // The digest is of the first signature file, which is often the .SF file
    // rather than a certificate: the line names it.
    if (!signatureDigest.isEmpty())
        lines << line("SHA-256 of {0}: {1}", {shown(signatureFiles.value(0)), signatureDigest});
    lines << line("Installed version: {0}", {installedVersion.isEmpty() ? L(QStringLiteral("Not installed"))
                                                                         : shown(installedVersion)});
    lines << line("Comparison: {0}", {comparison.shown()});
    return lines.join(u'\n');
}
