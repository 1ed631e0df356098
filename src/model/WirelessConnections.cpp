#include "WirelessConnections.h"

#include "ADBError.h"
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
    // Stored entries are read as they are: a hand-edited address such as "-H x:1"
    // must never reach adb. The endpoint check fails the operation with its message.
    const QString address = ADBEngine::endpoint(device.address);
    QStringList arguments;
    arguments << QStringLiteral("connect") << address;
    const QString result = co_await m_model.text(arguments);
    if (!self)
        co_return;
    m_model.wireless()->markConnected(address, QDateTime::currentDateTime());
    m_model.setOutput(result);
    m_model.setStatus(QStringLiteral("Reconnect attempted for ") + device.display());
}

void WirelessConnections::discover()
{
    if (m_model.discoveringWireless())
        return;
    m_model.setDiscoveringWireless(true);
    m_model.setStatus(QStringLiteral("Looking for wireless debugging services on the local network…"));
    discoveryTask(m_browser ? *m_browser : DiscoveryBrowser::platform());
}

void WirelessConnections::setDiscoveryBrowser(DiscoveryBrowser browser)
{
    m_browser = std::move(browser);
}

QCoro::Task<void> WirelessConnections::discoveryTask(DiscoveryBrowser browser)
{
    QPointer<AppModel> self(&m_model);
    // The model's lifetime: when it goes, the running browser is stopped
    // (SIGTERM, SIGKILL 150 ms later) and nothing is published.
    const CancelToken lifetime = m_model.lifetime();
    const DiscoveryResult result = co_await WirelessDiscovery::discover(browser, lifetime);
    // The token is cancelled in the model's destructor, before the QPointer clears.
    if (!self || lifetime.isCancelled())
        co_return;
    m_model.setDiscoveredWireless(result.services);
    m_model.setDiscoveringWireless(false);
    if (!result.toolStarted || (result.services.isEmpty() && result.failure)) {
        // A missing browser is not an empty network, nor is one that failed by
        // itself: its own last line says why.
        QString message = QStringLiteral("Could not run ") + browser.path
            + QStringLiteral(" to look for wireless debugging services.");
        if (result.failure && !result.failure->isEmpty())
            message += QLatin1Char(' ') + *result.failure;
        m_model.setStatus(message);
    } else if (result.services.isEmpty()) {
        m_model.setStatus(QStringLiteral(
            "No wireless debugging services were discovered. Check that the device and this computer share a network."));
    } else {
        m_model.setStatus(QStringLiteral("Discovered %1 wireless service(s).").arg(result.services.size()));
    }
}
