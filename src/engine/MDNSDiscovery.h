#pragma once

#include "CancelToken.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <qcoro/qcorotask.h>

// One wireless debugging service found on the local network.
struct DiscoveredService {
    QString name;     // the instance name the device announces
    QString host;     // where it resolves to (dns-sd: the host name as printed; avahi: the address)
    QString port;     // decimal
    QString service;  // the service type it was found under

    QString id() const { return name + QLatin1Char('|') + endpoint(); }
    QString endpoint() const { return host + QLatin1Char(':') + port; }
    bool operator==(const DiscoveredService &) const = default;
};
Q_DECLARE_METATYPE(DiscoveredService)

// Argument lists for the platform's multicast-DNS browser and readers of its
// output: dns-sd on macOS, avahi-browse on Linux. The system never speaks
// multicast DNS itself.
namespace MDNSDiscovery {

// "_adb-tls-connect._tcp", then "_adb._tcp".
QStringList connectServices();

// dns-sd: "-B", the type, the domain.
QStringList browseArguments(const QString &service, const QString &domain = QStringLiteral("local"));
// dns-sd: "-L", the instance name, the type, the domain.
QStringList resolveArguments(const QString &name, const QString &service,
                             const QString &domain = QStringLiteral("local"));

// Instance names of the "Add" lines of a dns-sd browse for `service`, in line order.
QStringList names(const QString &fromBrowse, const QString &service);

// Host and port of the first usable "can be reached at" line of a dns-sd resolve.
std::optional<std::pair<QString, QString>> endpoint(const QString &fromResolve);

// The first service of every host:port, in their order.
QList<DiscoveredService> unique(const QList<DiscoveredService> &services);

// avahi-browse: browse `service`, resolve what is found, print parsable lines and end.
QStringList avahiArguments(const QString &service);

// The resolved ("=") lines of an avahi-browse run for `service`: one service per
// instance name in order of appearance, its IPv4 address preferred (IPv6 in
// brackets), so the result reads like the dns-sd one.
QList<DiscoveredService> services(const QString &fromAvahi, const QString &service);

// An instance name as avahi-browse prints it ("\032" for a blank, "\." for a dot).
QString unescapeAvahi(QStringView text);

}

// The multicast-DNS browser a discovery runs: its path and whether it is
// avahi-browse (otherwise dns-sd).
struct DiscoveryBrowser {
    QString path;
    bool avahi = false;

    // The platform's own browser (ToolPaths).
    static DiscoveryBrowser platform();
};

struct DiscoveryResult {
    QList<DiscoveredService> services;
    bool toolStarted = false;  // false: the browser could not be run at all
    // The last line printed by a run that ended by itself with a non-zero exit
    // status and gave nothing usable (avahi-browse without its daemon: "Failed to
    // create client object: Daemon not running"), empty when it printed nothing.
    // None when no run failed so.
    std::optional<QString> failure;
    bool cancelled = false;  // the token was cancelled; the result is incomplete
};

// One discovery of wireless debugging services, run on the GUI thread.
namespace WirelessDiscovery {

inline constexpr double browseSeconds = 3.0;
inline constexpr double resolveSeconds = 2.0;
inline constexpr double avahiSeconds = 5.0;  // browse and resolve in one run
inline constexpr qsizetype namesPerService = 4;

// For each service type in turn: dns-sd browses for 3 s and resolves at most the
// first four names for 2 s each; avahi-browse does both in one run per type.
// Every run ends before the next starts. The result holds no repeated address.
// Cancelling `cancel` stops the running tool (SIGTERM, SIGKILL 150 ms later) and
// starts no further run.
QCoro::Task<DiscoveryResult> discover(DiscoveryBrowser browser, std::optional<CancelToken> cancel = std::nullopt);

}
