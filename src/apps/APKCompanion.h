#pragma once

#include "Message.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The pure parts of the offline APK analysis: what an archive listing, a
// signature file and the package manager's dump tell. Nothing here starts a
// process, touches a file or fails; callable from any thread.
namespace APKCompanion {

// The 25 permission short names counted as dangerous.
const QSet<QString> &dangerousNames();

// The last "."-separated piece of a permission name (empty pieces dropped), or
// the name unchanged when there is none.
QString shortName(const QString &permission);

// The permissions whose short name is dangerous (exact case), in order.
QStringList dangerous(const QStringList &permissions);

// The folders under lib/ that hold files ("lib/<abi>/<file>"), unique, ascending.
QStringList abis(const QString &listing);

// The lines whose upper-cased form begins "META-INF/" and ends ".RSA", ".DSA",
// ".EC" or ".SF", as written, ascending.
QStringList signatureFiles(const QString &listing);

// SHA-256 as 64 lowercase hex digits.
QString digest(const QByteArray &bytes);

struct VersionInfo {
    QString code;
    QString name;
    QString targetSDK;
    bool operator==(const VersionInfo &) const = default;
};

// The key of the version name in the package manager's dump.
inline const QString versionNameKey = QStringLiteral("versionName=");

// The first version code, version name and target SDK of `dumpsys package <id>`
// output; none when neither a code nor a name key was found.
std::optional<VersionInfo> versionInfo(const QString &dumpsys);

// The comparison of the APK's version code with the installed one: our fixed
// text, or our template with the two codes. The report translates it whenever
// its summary is made.
Message comparison(const QString &apkCode, const std::optional<QString> &installedCode, bool allowDowngrade);

// The texts of the model when there is nothing to compare.
inline const QString notInstalledText = QStringLiteral("Not installed on this device.");
inline const QString noDeviceText = QStringLiteral("Connect a device to compare with the installed version.");
inline const QString unreadText = QStringLiteral("Could not read the installed version.");

}
