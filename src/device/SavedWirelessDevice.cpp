/*
 * Converts a saved endpoint to and from its stored JSON object, and builds a new one from a
 * discovered service. toJson() and fromJson() must keep the same keys: four are required, while
 * the connection date may be absent. Address checks are left to ADBEngine::endpoint(), which
 * reports a bad address by throwing.
 */
#include "SavedWirelessDevice.h"

#include "ADBEngine.h"
#include "ADBError.h"
#include "MDNSDiscovery.h"
#include "StoredJson.h"
#include "WirelessBookmarks.h"

QString SavedWirelessDevice::display() const
{
    if (alias.isEmpty())
        return address;
    return alias + QStringLiteral(" · ") + address;
}

bool SavedWirelessDevice::isValid() const
{
    // Only whether endpoint() throws matters; its return value is dropped and the stored address
    // stays as it is.
    try {
        ADBEngine::endpoint(address);
        return true;
    } catch (const ADBError &) {
        return false;
    }
}

QJsonObject SavedWirelessDevice::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), StoredJson::uuid(id)},
        {QStringLiteral("address"), address},
        {QStringLiteral("alias"), alias},
        {QStringLiteral("service"), service},
    };
    // A device without a date gets no key at all, because fromJson() demands a readable date
    // whenever the key exists.
    if (lastConnected)
        object.insert(QStringLiteral("lastConnected"), StoredJson::date(*lastConnected));
    return object;
}

std::optional<SavedWirelessDevice> SavedWirelessDevice::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = StoredJson::readUuid(object, "id");
    const auto address = StoredJson::readString(object, "address");
    const auto alias = StoredJson::readString(object, "alias");
    const auto service = StoredJson::readString(object, "service");
    if (!id || !address || !alias || !service)
        return std::nullopt;
    SavedWirelessDevice device{*id, *address, *alias, *service, std::nullopt};
    // A missing date is accepted, but one that is present and unreadable rejects the whole entry.
    if (object.contains(QLatin1String("lastConnected"))) {
        device.lastConnected = StoredJson::readDate(object, "lastConnected");
        if (!device.lastConnected)
            return std::nullopt;
    }
    return device;
}

SavedWirelessDevice MDNSDiscovery::savedDevice(const DiscoveredService &service)
{
    // The default member values supply a new identifier and an empty connection date.
    SavedWirelessDevice device;
    device.address = ADBEngine::endpoint(service.endpoint());
    // The user typed nothing: a name that is no acceptable alias is fitted.
    device.alias = WirelessBookmarks::fittedAlias(service.name);
    device.service = service.service;
    return device;
}
