/*
 * Reads the "name: value" lines of a battery report into a table, then builds a DeviceBattery from
 * the few names it needs. Level and scale are required and must agree with each other; state,
 * temperature and charge are optional, so an unreadable one never discards the reading.
 */
#include "DeviceBattery.h"

#include "TextParsing.h"

#include <QHash>
#include <cmath>

std::optional<DeviceBattery> DeviceBattery::parse(const QString &text)
{
    QHash<QString, QString> values;
    for (const QStringView line : TextParsing::lines(text)) {
        // Skip leading colons, then split at the colon that ends the first piece.
        qsizetype start = 0;
        while (start < line.size() && line[start] == u':')
            ++start;
        const qsizetype colon = line.indexOf(u':', start);
        if (colon < 0)
            continue;
        const QStringView rest = line.mid(colon + 1);
        // Headings end in a colon with nothing after it and are dropped here.
        if (rest.isEmpty())
            continue;
        // When a name occurs twice, the later line wins.
        values.insert(TextParsing::trimBlanks(line.mid(start, colon - start)).toString(),
                      TextParsing::trimBlanks(rest).toString());
    }
    // A report without a "present" line counts as having a battery.
    if (values.value(QStringLiteral("present")) == QLatin1String("false"))
        return std::nullopt;
    const auto level = TextParsing::integer(values.value(QStringLiteral("level")));
    // The maximum level is reported as "scale".
    const auto maximum = TextParsing::integer(values.value(QStringLiteral("scale")));
    if (!level || !maximum || *maximum < 1 || *level < 0 || *level > *maximum)
        return std::nullopt;

    DeviceBattery battery;
    // The level is relative to the scale: 2 of 3 gives 66.7 and is rounded to 67.
    battery.percent = int(std::round(double(*level) / double(*maximum) * 100.0));
    // A missing or unreadable status becomes 0 and so ends as "Unknown".
    switch (TextParsing::integer(values.value(QStringLiteral("status"))).value_or(0)) {
    case 2: battery.state = QStringLiteral("Charging"); break;
    case 3: battery.state = QStringLiteral("Discharging"); break;
    case 4: battery.state = QStringLiteral("Not charging"); break;
    case 5: battery.state = QStringLiteral("Full"); break;
    default: battery.state = QStringLiteral("Unknown"); break;
    }
    // The value is in tenths of a degree: 312 gives 31.2.
    if (const auto tenths = TextParsing::number(values.value(QStringLiteral("temperature"))))
        battery.temperature = *tenths / 10.0;
    // Older builds say "charge_counter", current ones "Charge counter"; both in µAh.
    const QString counterText = values.contains(QStringLiteral("charge_counter"))
        ? values.value(QStringLiteral("charge_counter"))
        : values.value(QStringLiteral("Charge counter"));
    // Whole mAh, with the rest cut off: 2500900 gives 2500. Zero or a negative counter leaves the
    // capacity unset.
    if (const auto counter = TextParsing::integer(counterText); counter && *counter > 0)
        battery.capacity = *counter / 1000;
    return battery;
}
