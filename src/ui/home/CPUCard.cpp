/*
 * Keeps the last CPU reading and builds the card's texts from it for new readings and language
 * changes.
 */
#include "CPUCard.h"

#include "HomeStyle.h"
#include "Localized.h"

CPUCard::CPUCard(QWidget *parent) : MetricCard(HomeStyle::purple, parent)
{
    setObjectName(QStringLiteral("CPUCard"));
    followLanguage(this, [this] { display(CardTexts::cpu(m_cpu)); });
}

void CPUCard::setCpu(const std::optional<DeviceCPU> &cpu)
{
    m_cpu = cpu;
    display(CardTexts::cpu(m_cpu));
}
