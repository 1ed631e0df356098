#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <optional>

// One saved wireless debugging endpoint.
struct SavedWirelessDevice {
    QUuid id = QUuid::createUuid();
    QString address;   // host:port as ADBEngine::endpoint returned it
    QString alias;     // trimmed, at most 40 characters, no line breaks
    QString service;   // mDNS service type it came from, or empty
    std::optional<QDateTime> lastConnected;

    // "alias · address", or the address alone.
    QString display() const;
    bool isValid() const;

    QJsonObject toJson() const;
    static std::optional<SavedWirelessDevice> fromJson(const QJsonValue &value);

    bool operator==(const SavedWirelessDevice &) const = default;
};
Q_DECLARE_METATYPE(SavedWirelessDevice)

struct DiscoveredService;

namespace MDNSDiscovery {
// A new saved device for a service found on the network. Any host may announce a
// service, so its address passes the same check as a typed one (throws ADBError
// for an invalid address); its name becomes the alias, fitted to the alias rules
// (WirelessBookmarks::fittedAlias) rather than refused.
SavedWirelessDevice savedDevice(const DiscoveredService &service);
}
