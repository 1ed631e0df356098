#pragma once

#include "MetricCard.h"

// Battery level, state, temperature and charge.
class BatteryCard : public MetricCard
{
    Q_OBJECT
public:
    explicit BatteryCard(QWidget *parent = nullptr);
    void setBattery(const std::optional<DeviceBattery> &battery);

private:
    std::optional<DeviceBattery> m_battery;
};
