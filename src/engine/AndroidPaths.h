#pragma once

#include <QString>
#include <QStringList>

// Rules for the names and paths that go into device commands or come back from
// the device. Pure functions, no state.
namespace AndroidPaths {

// One single-quoted word for the device shell that reads back as exactly `text`,
// whatever it holds: every ' becomes '"'"'. An empty text gives ''.
QString quote(const QString &text);

// The normalised device folder: "/" stays "/"; otherwise "/" and the path with
// its leading and trailing slashes removed (inner slashes and blanks kept).
// Throws ADBError "Device paths must begin with /." for a path that does not
// begin with "/" or holds NUL.
QString directory(const QString &path);

// `name` in `folder`: the normalised folder, "/" unless it is the root, and the
// name. Throws ADBError nameMessage() for an empty name, "." or "..", or one
// holding "/" or NUL; the folder's own error passes through. Nothing is trimmed.
QString child(const QString &name, const QString &folder);

// Whether `name` passes child()'s name rule.
bool validName(QStringView name);

// The name rule as the user reads it, wherever a name is refused.
QString nameMessage();

// The device shell text that lists `folder` (normalised and quoted): on success
// its standard output is what DeviceFile::parse reads. Throws what directory() throws.
QString listingCommand(const QString &folder);

// `id` unchanged when it is a valid package ID: not empty, and only ASCII
// letters, ASCII digits, "." and "_". Throws ADBError "Invalid package ID."
// otherwise. Nothing is trimmed.
QString package(const QString &id);

// Whether the path's last component (a trailing "/" ignored) is exactly "base.apk".
bool isBaseAPK(const QString &path);

// The APK path order: base APKs first, then ascending character order. A strict
// weak order for a stable sort.
bool apkPathPrecedes(const QString &first, const QString &second);

// The paths without repeats, in the APK path order.
QStringList orderedAPKPaths(const QStringList &paths);

// The package IDs of a `pm list packages` output: the lines beginning
// "package:", the rest trimmed (a carriage return included), valid IDs only,
// without repeats, ascending. Never fails.
QStringList packages(const QString &output);

// The APK paths of a `pm path <id>` output, base APK first. Every "package:"
// entry must begin with "/", end with ".apk" and hold no NUL; otherwise, or when
// there is none, throws ADBError noAPKPathMessage().
QStringList apkPaths(const QString &output);

// The rest of each line that begins with "package:", trimmed, in output order.
QStringList packageLines(const QString &output);

QString noAPKPathMessage();

}
