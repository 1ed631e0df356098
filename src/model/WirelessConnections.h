#pragma once

#include "AppModel.h"

// Saved wireless devices (save, rename, remove, reconnect) and the discovery of
// wireless debugging services on the local network.
class WirelessConnections
{
public:
    explicit WirelessConnections(AppModel &model);

    void save(const QString &address, const QString &alias, const QString &service);
    void rename(const SavedWirelessDevice &device, const QString &alias);
    void remove(const SavedWirelessDevice &device);
    void reconnect(const SavedWirelessDevice &device);
    void discover();
    void setDiscoveryBrowser(DiscoveryBrowser browser);

private:
    QCoro::Task<void> reconnectOperation(SavedWirelessDevice device);
    QCoro::Task<void> discoveryTask(DiscoveryBrowser browser);
    static Message reconnectedStatus(const SavedWirelessDevice &device);
    static Message discoveryStatus(const DiscoveryResult &result, const QString &browser);

    AppModel &m_model;
    std::optional<DiscoveryBrowser> m_browser;  // none: the platform's browser
};
