#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

// Battery level, state, temperature and remaining charge of a device.
struct DeviceBattery {
    int percent = 0;
    QString state;  // "Charging", "Discharging", "Not charging", "Full" or "Unknown"
    std::optional<double> temperature;  // °C
    std::optional<qint64> capacity;     // mAh

    // From `dumpsys battery`; none when the battery is absent or the level unreadable.
    static std::optional<DeviceBattery> parse(const QString &text);

    bool operator==(const DeviceBattery &) const = default;
};
Q_DECLARE_METATYPE(DeviceBattery)
