// Saved wireless devices and the discovery of wireless debugging services.
#include "AppModel.h"

#include "ADBError.h"
#include "AppLanguage.h"
#include "ToolPaths.h"
#include "WirelessBookmarks.h"

#include <QPointer>

void AppModel::saveWirelessDevice(const QString &address, const QString &alias, const QString &service)
{
    try {
        // The message below is built from the returned device, not from the arguments, so it shows
        // the entry as it was saved.
        const SavedWirelessDevice saved = m_wireless->save(address, alias, service);
        setConnectionMessage(L(QStringLiteral("Saved ") + saved.display()
                               + QStringLiteral(". Reconnect at any time from the saved list.")));
    } catch (const ADBError &error) {
        setError(error.message());
    }
}

void AppModel::renameWirelessDevice(const SavedWirelessDevice &device, const QString &alias)
{
    try {
        m_wireless->rename(device, alias);
    } catch (const ADBError &error) {
        setError(error.message());
    }
}

void AppModel::removeWirelessDevice(const SavedWirelessDevice &device)
{
    m_wireless->remove(device);
}

void AppModel::reconnectWirelessDevice(const SavedWirelessDevice &device)
{
    if (!m_riskAccepted || m_busy || m_riskPrompt)
        return;
    // The device list shows the new connection once the operation has ended.
    perform(QStringLiteral("Reconnect Wireless"), [this, device] { return reconnectOperation(device); },
            [this] { refresh(false); });
}

QCoro::Task<void> AppModel::reconnectOperation(SavedWirelessDevice device)
{
    QPointer<AppModel> self(this);
    QStringList arguments;
    arguments << QStringLiteral("connect") << device.address;
    // An error leaves the coroutine here, so the bookmark's time, the output and the status change
    // only after the command has returned a result.
    const QString result = co_await text(arguments);
    if (!self)
        co_return;
    m_wireless->markConnected(device.address, QDateTime::currentDateTime());
    setOutput(result);
    setStatus(L(QStringLiteral("Reconnect attempted for ") + device.display()));
}

// Does not go through perform, so a search can run beside a titled operation. The flag admits one
// search at a time: it is set before the task starts and cleared when the result arrives.
void AppModel::discoverWirelessDevices()
{
    if (m_discoveringWireless)
        return;
    setDiscoveringWireless(true);
    setStatus(L(QStringLiteral("Looking for wireless debugging services on the local network…")));
    // The task is not awaited. A QCoro task starts at once and lives on after its handle is
    // dropped, so this call returns at the first wait.
    discoveryTask();
}

QCoro::Task<void> AppModel::discoveryTask()
{
    QPointer<AppModel> self(this);
    const DiscoveryResult result = co_await WirelessDiscovery::discover();
    if (!self)
        co_return;
    // Set before the flag is cleared, so that whoever reacts to the end of the search finds the
    // new list.
    setDiscoveredWireless(result.services);
    setDiscoveringWireless(false);
    if (!result.toolStarted) {
        // A missing browser is not an empty network.
        setStatus(L(QStringLiteral("Could not run %1 to look for wireless debugging services.")
                        .arg(ToolPaths::mdnsBrowser())));
    } else if (result.services.isEmpty()) {
        setStatus(L(QStringLiteral(
            "No wireless debugging services were discovered. Check that the device and this computer share a network.")));
    } else {
        setStatus(L(QStringLiteral("Discovered %1 wireless service(s).").arg(result.services.size())));
    }
}
