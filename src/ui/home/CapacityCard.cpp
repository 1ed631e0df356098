/*
 * Keeps the title and subtitle untranslated beside the last capacity. refresh() turns them into
 * the card's texts, so a new value and a language change take the same path.
 */
#include "CapacityCard.h"

#include "Localized.h"

CapacityCard::CapacityCard(const QString &title, const QString &subtitle, const QString &symbol, const QColor &color,
                           QWidget *parent)
    : MetricCard(color, parent), m_titleKey(title), m_subtitleKey(subtitle), m_symbol(symbol)
{
    setObjectName(QStringLiteral("CapacityCard"));
    followLanguage(this, [this] { refresh(); });
}

void CapacityCard::setCapacity(const std::optional<Capacity> &capacity)
{
    m_capacity = capacity;
    refresh();
}

void CapacityCard::refresh()
{
    display(CardTexts::capacity(m_titleKey, m_subtitleKey, m_symbol, m_capacity));
}
