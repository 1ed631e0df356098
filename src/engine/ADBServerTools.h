#pragma once

#include "Message.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The ADB server's command lists, the lsof query for its port, and the readers of
// `adb version` and lsof output. Pure functions; the server operation itself
// belongs to the model.
namespace ADBServerTools {

inline constexpr int defaultPort = 5037;
inline constexpr double listenerQuerySeconds = 2.0;
inline constexpr auto portVariable = "ANDROID_ADB_SERVER_PORT";

// The port adb's server uses: ANDROID_ADB_SERVER_PORT when it holds a port
// (1 to 65535), which the adb children inherit, else 5037. Read afresh on
// every call; the only place that reads the variable.
int serverPort();

QList<QStringList> startCommands();    // start-server, version
QList<QStringList> stopCommands();     // kill-server
QList<QStringList> restartCommands();  // kill-server, start-server, version

// Arguments for lsof: "-nP", "-iTCP:<port>", "-sTCP:LISTEN".
QStringList listenerArguments(int port);

// "<command> (pid <pid>)" for every lsof line (after the header) in state LISTEN
// on exactly `port`, in line order, duplicates included.
QStringList listeningProcesses(const QString &text, int port);

// The version number of the first "Android Debug Bridge version" line.
std::optional<QString> version(const QString &from);

// The path after "Installed as " on the first line that begins with it.
std::optional<QString> executablePath(const QString &from);

// The status line: the listeners of `port`, or that nothing listens.
Message portStatus(const QStringList &listeners, int port);

// The status line for when lsof could not be run at all, so the listeners are
// unknown (not "nothing is listening").
Message lsofUnavailableStatus(int port);

}
