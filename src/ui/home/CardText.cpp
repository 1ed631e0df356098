/*
 * Turns device readings into the translated texts and the fraction a card displays. Each builder
 * sets the title, symbol and caption first, so a card without a reading still says what it is
 * about. A missing reading then gets a dash and a hint and returns early, with the fraction left
 * at its default.
 */
#include "CardText.h"

#include "AppLanguage.h"
#include "CompanionFormat.h"

#include <algorithm>
#include <cmath>

namespace {

const QString noFigure = QStringLiteral("—");
const QString connectHint = QStringLiteral("Connect a device and refresh");

}

// Rounds to the nearest whole number, halves away from zero: 0.125 becomes 12.5 and then 13.
int CardTexts::percent(double fraction)
{
    return int(std::lround(fraction * 100.0));
}

QString CardTexts::oneDecimal(double value)
{
    return CompanionFormat::fixed(value, 1);
}

CardText CardTexts::cpu(const std::optional<DeviceCPU> &cpu)
{
    CardText text;
    text.title = L(QStringLiteral("CPU Usage"));
    text.symbol = QStringLiteral("cpu");
    text.caption = L(QStringLiteral("CPU usage · Real-time"));
    if (!cpu) {
        text.centre = noFigure;
        text.primary = L(QStringLiteral("CPU information unavailable"));
        text.detail = L(connectHint);
        return text;
    }
    text.fraction = cpu->fraction();
    // Made once and used twice, so the centre and the line below cannot disagree.
    const QString percentText = QString::number(percent(text.fraction)) + QLatin1Char('%');
    text.centre = percentText;
    text.primary = L(QStringLiteral("Used")) + QLatin1Char(' ') + percentText + QStringLiteral(" / ")
        + L(QStringLiteral("Total")) + QStringLiteral(" 100%");
    // The load averages go from the shortest period to the longest.
    text.detail = L(QStringLiteral("Load")) + QLatin1Char(' ') + oneDecimal(cpu->load1) + QStringLiteral(" / ")
        + oneDecimal(cpu->load5) + QStringLiteral(" / ") + oneDecimal(cpu->load15);
    return text;
}

// The title and subtitle come in as translation keys and are translated here, so callers must not
// translate them first.
CardText CardTexts::capacity(const QString &title, const QString &subtitle, const QString &symbol,
                             const std::optional<Capacity> &capacity)
{
    CardText text;
    text.title = L(title);
    text.symbol = symbol;
    text.caption = L(subtitle);
    if (!capacity) {
        text.centre = noFigure;
        text.primary = L(QStringLiteral("Data unavailable"));
        text.detail = L(connectHint);
        return text;
    }
    text.fraction = capacity->fraction();
    text.centre = QString::number(percent(text.fraction)) + QLatin1Char('%');
    text.primary = L(QStringLiteral("Used")) + QLatin1Char(' ') + Capacity::formatted(capacity->used())
        + QStringLiteral(" / ") + L(QStringLiteral("Total")) + QLatin1Char(' ') + Capacity::formatted(capacity->total);
    text.detail = LFill(QStringLiteral("Available {0}"), {Capacity::formatted(capacity->available)});
    return text;
}

// Temperature and capacity are optional on their own, so a reading may lack either or both.
CardText CardTexts::battery(const std::optional<DeviceBattery> &battery)
{
    CardText text;
    text.title = L(QStringLiteral("Battery"));
    text.symbol = QStringLiteral("battery.100percent");
    text.caption = L(QStringLiteral("Battery · Real-time"));
    if (!battery) {
        text.centre = noFigure;
        text.primary = L(QStringLiteral("Battery information unavailable"));
        text.detail = L(connectHint);
        return text;
    }
    // Only the fraction is held between 0 and 1; the texts keep the reported number. A percentage
    // of 104 gives the fraction 1.0 but reads "104%".
    text.fraction = std::clamp(battery->percent / 100.0, 0.0, 1.0);
    text.centre = QString::number(battery->percent) + QLatin1Char('%');
    text.primary = QString::number(battery->percent) + QStringLiteral("% · ") + L(battery->state);
    // Gathering the pieces first puts the separator only between those present: 31.5 and 4000 give
    // "Temperature 31.5 °C · Capacity 4000 mAh" in English, and a lone temperature has no dot.
    QStringList pieces;
    if (battery->temperature)
        pieces << L(QStringLiteral("Temperature")) + QLatin1Char(' ') + oneDecimal(*battery->temperature)
                + QStringLiteral(" °C");
    if (battery->capacity)
        pieces << L(QStringLiteral("Capacity")) + QLatin1Char(' ') + QString::number(*battery->capacity)
                + QStringLiteral(" mAh");
    // With neither value the detail keeps its default.
    if (!pieces.isEmpty())
        text.detail = pieces.join(QStringLiteral(" · "));
    return text;
}
