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

// The application's own scrcpy folder, beside the bundled platform tools, and
// the copy of scrcpy in it (empty when there is no application).
QString bundledScrcpyFolder();
QString bundledScrcpy();

// Which tools this installation carries itself: its platform-tools folder and
// its scrcpy folder exist. A development build or a Linux package carries none.
struct Bundled {
    bool platformTools = false;
    bool scrcpy = false;
};
Bundled bundled();

QString unzip();
QString lsof();

// The multicast-DNS browser: dns-sd on macOS, avahi-browse elsewhere.
QString mdnsBrowser();
bool mdnsBrowserIsAvahi();

}
