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
        m_model.setConnectionMessage(Message::filled(
            QStringLiteral("Saved {0}. Reconnect at any time from the saved list."), {saved.display()}));
    } catch (const ADBError &error) {
        m_model.setError(error.text());
    }
}

void WirelessConnections::rename(const SavedWirelessDevice &device, const QString &alias)
{
    try {
        m_model.wireless()->rename(device, alias);
    } catch (const ADBError &error) {
        m_model.setError(error.text());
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
    m_model.setStatus(reconnectedStatus(device));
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
    m_model.setStatus(discoveryStatus(result, browser.path));
}

// The statuses are built outside the coroutines: GCC 12 mishandles braced lists there.

Message WirelessConnections::reconnectedStatus(const SavedWirelessDevice &device)
{
    return Message::filled(QStringLiteral("Reconnect attempted for {0}"), {device.display()});
}

Message WirelessConnections::discoveryStatus(const DiscoveryResult &result, const QString &browser)
{
    if (!result.toolStarted || (result.services.isEmpty() && result.failure)) {
        // A missing browser is not an empty network, nor is one that failed by
        // itself: its own last line says why.
        if (result.failure && !result.failure->isEmpty())
            return Message::filled(QStringLiteral("Could not run {0} to look for wireless debugging services. {1}"),
                                   {browser, *result.failure});
        return Message::filled(QStringLiteral("Could not run {0} to look for wireless debugging services."), {browser});
    }
    if (result.services.isEmpty())
        return Message::ours(QStringLiteral(
            "No wireless debugging services were discovered. Check that the device and this computer share a network."));
    return Message::filled(QStringLiteral("Discovered {0} wireless service(s)."),
                           {QString::number(result.services.size())});
}
