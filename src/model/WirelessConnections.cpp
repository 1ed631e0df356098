#include "WirelessConnections.h"

#include "ADBError.h"
#include "ToolPaths.h"
#include "WirelessBookmarks.h"

#include <QPointer>

WirelessConnections::WirelessConnections(AppModel &model) : m_model(model)
{
}

void WirelessConnections::save(const QString &address, const QString &alias, const QString &service)
{
    try {
        const SavedWirelessDevice saved = m_model.wireless()->save(address, alias, service);
        m_model.setConnectionMessage(QStringLiteral("Saved ") + saved.display()
                                     + QStringLiteral(". Reconnect at any time from the saved list."));
    } catch (const ADBError &error) {
        m_model.setError(error.message());
    }
}

void WirelessConnections::rename(const SavedWirelessDevice &device, const QString &alias)
{
    try {
        m_model.wireless()->rename(device, alias);
    } catch (const ADBError &error) {
        m_model.setError(error.message());
    }
}

void WirelessConnections::remove(const SavedWirelessDevice &device)
{
    m_model.wireless()->remove(device);
}

void WirelessConnections::reconnect(const SavedWirelessDevice &device)
{
    if (!m_model.riskAccepted() || m_model.busy() || m_model.riskPrompt())
        return;
    // The device list shows the new connection once the operation has ended.
    m_model.perform(QStringLiteral("Reconnect Wireless"), [this, device] { return reconnectOperation(device); },
                    [this] { m_model.refresh(false); });
}

QCoro::Task<void> WirelessConnections::reconnectOperation(SavedWirelessDevice device)
{
    QPointer<AppModel> self(&m_model);
    QStringList arguments;
    arguments << QStringLiteral("connect") << device.address;
    const QString result = co_await m_model.text(arguments);
    if (!self)
        co_return;
    m_model.wireless()->markConnected(device.address, QDateTime::currentDateTime());
    m_model.setOutput(result);
    m_model.setStatus(QStringLiteral("Reconnect attempted for ") + device.display());
}

void WirelessConnections::discover()
{
    if (m_model.discoveringWireless())
        return;
    m_model.setDiscoveringWireless(true);
    m_model.setStatus(QStringLiteral("Looking for wireless debugging services on the local network…"));
    discoveryTask();
}

QCoro::Task<void> WirelessConnections::discoveryTask()
{
    QPointer<AppModel> self(&m_model);
    const DiscoveryResult result = co_await WirelessDiscovery::discover();
    if (!self)
        co_return;
    m_model.setDiscoveredWireless(result.services);
    m_model.setDiscoveringWireless(false);
    if (!result.toolStarted) {
        // A missing browser is not an empty network.
        m_model.setStatus(QStringLiteral("Could not run %1 to look for wireless debugging services.")
                              .arg(ToolPaths::mdnsBrowser()));
    } else if (result.services.isEmpty()) {
        m_model.setStatus(QStringLiteral(
            "No wireless debugging services were discovered. Check that the device and this computer share a network."));
    } else {
        m_model.setStatus(QStringLiteral("Discovered %1 wireless service(s).").arg(result.services.size()));
    }
}
