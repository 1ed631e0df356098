#pragma once

#include <QString>
#include <QStringList>

// Rules for the names and paths that go into device commands or come back from
// the device. Pure functions, no state.
namespace AndroidPaths {

// One single-quoted word for the device shell that reads back as exactly `text`,
// whatever it holds: every ' becomes '"'"'. An empty text gives ''.
QString quote(const QString &text);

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
