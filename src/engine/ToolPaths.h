#pragma once

#include <QString>
#include <QStringList>

// Where the outside tools live on each platform. The only place that knows.
namespace ToolPaths {

// Folders searched for adb, fastboot and scrcpy when no path is configured,
// before the folders of PATH.
QStringList defaultSearchFolders();

// The application's own platform-tools folder (empty when there is none).
QString bundledPlatformTools();

// The application's own copy of scrcpy, beside the bundled platform tools
// (empty when there is no application).
QString bundledScrcpy();

QString unzip();
QString lsof();

// The multicast-DNS browser: dns-sd on macOS, avahi-browse elsewhere.
QString mdnsBrowser();
bool mdnsBrowserIsAvahi();

}
