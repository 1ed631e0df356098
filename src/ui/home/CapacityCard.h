#pragma once

#include "MetricCard.h"

// A used / total quantity: runtime memory or the data partition.
class CapacityCard : public MetricCard
{
    Q_OBJECT
public:
    // `title` and `subtitle` are English; `symbol` is a named symbol.
    CapacityCard(const QString &title, const QString &subtitle, const QString &symbol, const QColor &color,
                 QWidget *parent = nullptr);
    void setCapacity(const std::optional<Capacity> &capacity);

private:
    void refresh();

    QString m_titleKey;
    QString m_subtitleKey;
    QString m_symbol;
    std::optional<Capacity> m_capacity;
};
