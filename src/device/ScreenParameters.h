#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

// Display size and density of a device as it reports them.
struct ScreenParameters {
    std::optional<QString> physicalSize;
    std::optional<QString> overrideSize;
    std::optional<qint64> physicalDensity;
    std::optional<qint64> overrideDensity;

    std::optional<QString> size() const { return overrideSize ? overrideSize : physicalSize; }
    std::optional<qint64> density() const { return overrideDensity ? overrideDensity : physicalDensity; }

    bool operator==(const ScreenParameters &) const = default;
};
Q_DECLARE_METATYPE(ScreenParameters)
