/*
 * Scans a CPU report line by line for the load averages and the total usage, accepting the total
 * before or after its label. Usage is turned from percent into a fraction and is required; loads
 * that are missing stay 0. If a kind of line occurs more than once, the last readable total and
 * the last load line count.
 */
#include "DeviceCPU.h"

#include "TextParsing.h"

#include <QList>

namespace {
// The text before a final "%", if it is a number.
std::optional<double> percentage(QStringView text)
{
    text = TextParsing::trimBlanks(text);
    if (text.endsWith(u'%'))
        text.chop(1);
    return TextParsing::number(text);
}
}

std::optional<DeviceCPU> DeviceCPU::parse(const QString &text)
{
    QList<double> loads;
    std::optional<double> usage;
    for (const QStringView rawLine : TextParsing::lines(text)) {
        const QStringView line = TextParsing::trimBlanks(rawLine);
        if (line.startsWith(u"Load:")) {
            QList<double> found;
            // "Load: 1.5 / 0.8 / 0.5" gives three numbers. An unreadable piece is dropped, and
            // those after it move up one place.
            for (const QStringView piece : line.mid(5).split(u'/', Qt::SkipEmptyParts)) {
                if (const auto value = TextParsing::number(TextParsing::trimBlanks(piece)))
                    found.append(*value);
            }
            loads = found.mid(0, 3);
        } else if (line.startsWith(u"TOTAL:")) {
            // In "TOTAL: 12% = 8% user" only the piece before "=" matters; value(0) gives an empty
            // view when there is none.
            const QStringView first = line.mid(6).split(u'=', Qt::SkipEmptyParts).value(0);
            if (const auto value = percentage(first))
                usage = *value / 100.0;
        } else if (const qsizetype total = line.indexOf(u"% TOTAL:"); total > 0) {
            // Current Android prints the total first: "12% TOTAL: 8.1% user + 3.9% kernel".
            if (const auto value = TextParsing::number(line.left(total)))
                usage = *value / 100.0;
        }
    }
    if (!usage)
        return std::nullopt;
    return DeviceCPU{*usage, loads.value(0, 0), loads.value(1, 0), loads.value(2, 0)};
}
