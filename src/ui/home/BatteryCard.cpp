/*
 * Keeps the last battery reading, so that the card's texts can be built again when the language
 * changes, without a new reading.
 */
#include "BatteryCard.h"

#include "HomeStyle.h"
#include "Localized.h"

BatteryCard::BatteryCard(QWidget *parent) : MetricCard(HomeStyle::green, parent)
{
    setObjectName(QStringLiteral("BatteryCard"));
    followLanguage(this, [this] { display(CardTexts::battery(m_battery)); });
}

void BatteryCard::setBattery(const std::optional<DeviceBattery> &battery)
{
    m_battery = battery;
    display(CardTexts::battery(m_battery));
}
