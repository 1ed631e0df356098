#pragma once

#include "Capacity.h"
#include "DeviceBattery.h"
#include "DeviceCPU.h"

#include <QString>
#include <optional>

// What one metric card shows, already in the interface language.
struct CardText {
    double fraction = 0;  // the ring's arc, 0...1
    QString centre;       // the ring's centre text
    QString title;        // line 1
    QString symbol;       // line 1's named symbol
    QString primary;      // line 2
    std::optional<QString> detail;  // line 3; none leaves the line out
    QString caption;      // line 4

    bool operator==(const CardText &) const = default;
};

// The texts of the metric cards, built without widgets.
namespace CardTexts {

// fraction × 100 to the nearest whole number, halves away from zero.
int percent(double fraction);

// "%.1f" with a point whatever the locale.
QString oneDecimal(double value);

CardText cpu(const std::optional<DeviceCPU> &cpu);
CardText capacity(const QString &title, const QString &subtitle, const QString &symbol,
                  const std::optional<Capacity> &capacity);
CardText battery(const std::optional<DeviceBattery> &battery);

}
