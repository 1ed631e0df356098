#pragma once

#include "MetricCard.h"

// CPU usage and the three load averages.
class CPUCard : public MetricCard
{
    Q_OBJECT
public:
    explicit CPUCard(QWidget *parent = nullptr);
    void setCpu(const std::optional<DeviceCPU> &cpu);

private:
    std::optional<DeviceCPU> m_cpu;
};
