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

}
