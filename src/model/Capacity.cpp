/*
 * Parses memory and storage figures out of device text into byte counts, and turns byte counts
 * back into text for people. Both parsers read kilobyte numbers, convert them with an overflow
 * check and hold the available amount between 0 and the total, so a Capacity they return has a
 * positive total. Text without a usable figure gives none, which keeps "unknown" apart from
 * "empty".
 */
#include "Capacity.h"

#include "TextParsing.h"

#include <QHash>
#include <QLocale>
#include <algorithm>

namespace {

// kB × 1024 without overflow; none when the bytes do not fit.
std::optional<qint64> kilobytes(qint64 value)
{
    qint64 bytes = 0;
    if (__builtin_mul_overflow(value, qint64(1024), &bytes))
        return std::nullopt;
    return bytes;
}

qint64 clampAvailable(qint64 available, qint64 total)
{
    return std::clamp<qint64>(available, 0, total);
}

}

double Capacity::fraction() const
{
    // A default Capacity has a total of 0; this avoids dividing by it.
    if (total <= 0)
        return 0;
    return std::clamp(double(used()) / double(total), 0.0, 1.0);
}

std::optional<Capacity> Capacity::memory(const QString &text)
{
    QHash<QString, qint64> values;
    for (const QStringView line : TextParsing::lines(text)) {
        QList<QStringView> tokens;
        qsizetype start = -1;
        // The index runs one step past the end so that the last token is closed too: "MemTotal:
        // 2048 kB" gives "MemTotal", "2048" and "kB".
        for (qsizetype i = 0; i <= line.size(); ++i) {
            const bool separator = i == line.size() || line[i].isSpace() || line[i] == u':';
            if (separator) {
                if (start >= 0)
                    tokens.append(line.mid(start, i - start));
                start = -1;
            } else if (start < 0) {
                start = i;
            }
        }
        if (tokens.size() < 2)
            continue;
        const auto value = TextParsing::integer(tokens[1]);
        if (!value)
            continue;
        if (const auto bytes = kilobytes(*value))
            values.insert(tokens[0].toString(), *bytes);
    }
    const qint64 total = values.value(QStringLiteral("MemTotal"), 0);
    if (total <= 0)
        return std::nullopt;
    if (values.contains(QStringLiteral("MemAvailable")))
        return Capacity{total, clampAvailable(values.value(QStringLiteral("MemAvailable")), total)};
    qint64 sum = 0;
    // A missing key adds 0, so a partial list gives a lower sum rather than none.
    for (const char *key : {"MemFree", "Buffers", "Cached"}) {
        if (__builtin_add_overflow(sum, values.value(QLatin1String(key), 0), &sum))
            return std::nullopt;
    }
    return Capacity{total, clampAvailable(sum, total)};
}

std::optional<Capacity> Capacity::storage(const QString &text)
{
    for (const QStringView line : TextParsing::lines(text)) {
        const QList<QStringView> tokens = TextParsing::tokens(line);
        if (tokens.size() < 6)
            continue;
        // The heading row is skipped here, since its fourth word is not a number.
        const auto size = TextParsing::integer(tokens[1]);
        const auto available = TextParsing::integer(tokens[3]);
        if (!size || !available || *size <= 0)
            continue;
        const auto total = kilobytes(*size);
        // Clamping before the conversion turns a negative figure into 0 and keeps free space
        // within the size.
        const auto free = kilobytes(clampAvailable(*available, *size));
        if (!total || !free)
            continue;
        return Capacity{*total, *free};
    }
    return std::nullopt;
}

QString Capacity::formatted(qint64 bytes)
{
    return QLocale::system().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}
