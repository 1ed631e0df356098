/*
 * Works out facts about an APK from text and bytes that the caller has already read: permission
 * names, archive listings, package dumps and version codes. The listing functions scan line by
 * line and return sorted lists. For a version check, versionInfo pulls the codes out of a dump as
 * strings, and comparison parses such strings and chooses the message. The only shared state is
 * constant tables and keys, so calls need no order.
 */
#include "APKCompanion.h"

#include "TextParsing.h"

#include <QCryptographicHash>

#include <algorithm>

const QSet<QString> &APKCompanion::dangerousNames()
{
    static const QSet<QString> names = {
        QStringLiteral("READ_SMS"), QStringLiteral("RECEIVE_SMS"), QStringLiteral("SEND_SMS"),
        QStringLiteral("READ_CALL_LOG"), QStringLiteral("WRITE_CALL_LOG"), QStringLiteral("CALL_PHONE"),
        QStringLiteral("READ_CONTACTS"), QStringLiteral("WRITE_CONTACTS"), QStringLiteral("RECORD_AUDIO"),
        QStringLiteral("CAMERA"), QStringLiteral("ACCESS_FINE_LOCATION"), QStringLiteral("ACCESS_COARSE_LOCATION"),
        QStringLiteral("ACCESS_BACKGROUND_LOCATION"), QStringLiteral("READ_EXTERNAL_STORAGE"),
        QStringLiteral("WRITE_EXTERNAL_STORAGE"), QStringLiteral("MANAGE_EXTERNAL_STORAGE"),
        QStringLiteral("READ_PHONE_STATE"), QStringLiteral("READ_PHONE_NUMBERS"), QStringLiteral("BODY_SENSORS"),
        QStringLiteral("ACTIVITY_RECOGNITION"), QStringLiteral("POST_NOTIFICATIONS"),
        QStringLiteral("QUERY_ALL_PACKAGES"), QStringLiteral("REQUEST_INSTALL_PACKAGES"),
        QStringLiteral("SYSTEM_ALERT_WINDOW"), QStringLiteral("PACKAGE_USAGE_STATS"),
    };
    return names;
}

// "android.permission.CAMERA" gives "CAMERA". A name made only of dots has no pieces left and
// comes back as it is.
QString APKCompanion::shortName(const QString &permission)
{
    const QStringList pieces = permission.split(u'.', Qt::SkipEmptyParts);
    return pieces.isEmpty() ? permission : pieces.last();
}

// Only the last piece is looked up, so the prefix plays no part: "com.example.CAMERA" is listed
// too. Entries keep their full name, and repeats stay.
QStringList APKCompanion::dangerous(const QStringList &permissions)
{
    QStringList result;
    for (const QString &permission : permissions) {
        if (dangerousNames().contains(shortName(permission)))
            result << permission;
    }
    return result;
}

QStringList APKCompanion::abis(const QString &listing)
{
    QSet<QString> found;
    for (const QStringView line : TextParsing::lines(listing)) {
        if (!line.startsWith(QLatin1String("lib/")))
            continue;
        const QList<QStringView> pieces = line.split(u'/', Qt::SkipEmptyParts);
        // "lib/x86/liba.so" has three pieces and yields "x86". A bare folder entry "lib/x86/" has
        // only two, since the empty last piece is skipped, and is passed over.
        if (pieces.size() > 2)
            found.insert(pieces.at(1).toString());
    }
    // QSet has no fixed order, so the sort is what keeps the result the same from run to run.
    QStringList result(found.cbegin(), found.cend());
    std::sort(result.begin(), result.end());
    return result;
}

QStringList APKCompanion::signatureFiles(const QString &listing)
{
    static const QLatin1String endings[] = {QLatin1String(".RSA"), QLatin1String(".DSA"), QLatin1String(".EC"),
                                            QLatin1String(".SF")};
    QStringList result;
    for (const QStringView line : TextParsing::lines(listing)) {
        // Compared without case: the same as comparing the upper-cased line.
        if (!line.startsWith(QLatin1String("META-INF/"), Qt::CaseInsensitive))
            continue;
        if (std::any_of(std::begin(endings), std::end(endings),
                        [line](QLatin1String ending) { return line.endsWith(ending, Qt::CaseInsensitive); }))
            result << line.toString();
    }
    std::sort(result.begin(), result.end());
    return result;
}

QString APKCompanion::digest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

namespace {

// Stops at the first character that is not a digit: "42 minSdk=24" read from 0 gives "42". The
// result is empty when no digit stands at the start position or the line ends there.
QString digitsAfter(QStringView line, qsizetype start)
{
    qsizetype end = start;
    while (end < line.size() && line.at(end).isDigit())
        ++end;
    return line.mid(start, end - start).toString();
}

}

// Each key is taken from the first line that holds it, and later ones are ignored. The flags
// record that a key was seen, not that it had a value, so "versionName=" with nothing after it
// gives an empty name and still counts as found.
std::optional<APKCompanion::VersionInfo> APKCompanion::versionInfo(const QString &dumpsys)
{
    static const QString codeKey = QStringLiteral("versionCode=");
    static const QString targetKey = QStringLiteral("targetSdk=");
    VersionInfo info;
    bool code = false, name = false, target = false;
    for (const QStringView piece : TextParsing::lines(dumpsys)) {
        const QStringView line = TextParsing::trimBlanks(piece);
        if (!code) {
            if (const qsizetype at = line.indexOf(codeKey); at >= 0) {
                info.code = digitsAfter(line, at + codeKey.size());
                code = true;
            }
        }
        if (!name) {
            if (const qsizetype at = line.indexOf(versionNameKey); at >= 0) {
                const qsizetype start = at + versionNameKey.size();
                qsizetype end = start;
                while (end < line.size() && !line.at(end).isSpace())
                    ++end;
                info.name = line.mid(start, end - start).toString();
                name = true;
            }
        }
        // The three tests are independent rather than exclusive because one line can hold several
        // keys, as in "versionCode=42 minSdk=24 targetSdk=34".
        if (!target) {
            if (const qsizetype at = line.indexOf(targetKey); at >= 0) {
                info.targetSDK = digitsAfter(line, at + targetKey.size());
                target = true;
            }
        }
        if (code && name && target)
            break;
    }
    // A target SDK alone is not enough for a result.
    if (!code && !name)
        return std::nullopt;
    return info;
}

Message APKCompanion::comparison(const QString &apkCode, const std::optional<QString> &installedCode,
                                 bool allowDowngrade)
{
    if (!installedCode || installedCode->isEmpty())
        return Message::ours(notInstalledText);
    const auto apk = TextParsing::integer(apkCode);
    const auto installed = TextParsing::integer(*installedCode);
    // A code that does not parse as an integer gives the same text as an app that is not
    // installed.
    if (!apk || !installed)
        return Message::ours(notInstalledText);
    // Compared as numbers, since as text "9" would sort after "10".
    if (*apk == *installed)
        return Message::ours(QStringLiteral("Same version code as the installed app."));
    // The installed code comes first, so {0} → {1} reads from the present version to the APK's:
    // installed 12 and APK 15 give "Upgrade: 12 → 15."
    const QStringList codes{QString::number(*installed), QString::number(*apk)};
    if (*installed < *apk)
        return Message::filled(QStringLiteral("Upgrade: {0} → {1}."), codes);
    // Here the installed code is the higher one. The flag only selects the wording.
    return Message::filled(allowDowngrade
                               ? QStringLiteral("Downgrade: {0} → {1}. Allowed by the current install options.")
                               : QStringLiteral("Downgrade: {0} → {1}. Installation is rejected unless Allow "
                                                "downgrade is enabled."),
                           codes);
}
