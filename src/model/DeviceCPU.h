#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

// CPU usage (1 = 100 %) and the three load averages of a device.
struct DeviceCPU {
    double usage = 0;
    double load1 = 0;
    double load5 = 0;
    double load15 = 0;

    double fraction() const { return usage < 0 ? 0 : (usage > 1 ? 1 : usage); }

    // From `dumpsys cpuinfo`; none without a total line.
    static std::optional<DeviceCPU> parse(const QString &text);

    bool operator==(const DeviceCPU &) const = default;
};
Q_DECLARE_METATYPE(DeviceCPU)
