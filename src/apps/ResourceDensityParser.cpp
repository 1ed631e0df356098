/*
 * Collects screen densities in two independent ways: from the type chunks of a binary resource
 * table, or from folder names in an archive listing. Both gather into a set and finish through
 * sorted(), which gives the ascending order without repeats. The table route throws on a malformed
 * chunk, while the listing route skips lines and qualifiers it cannot use.
 */
#include "ResourceDensityParser.h"
#include "ReadChecks.h"

#include "APKParser.h"
#include "ByteReader.h"
#include "Density.h"
#include "TextParsing.h"

#include <QSet>
#include <algorithm>

namespace {

constexpr quint16 tableType = 0x0002;
constexpr quint16 packageType = 0x0200;
constexpr quint16 typeType = 0x0201;

using ReadChecks::need;
using ReadChecks::require;

QList<qint64> sorted(const QSet<qint64> &set)
{
    QList<qint64> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

// Walks the chunks of [begin, end); packages are walked one level down, and a
// package inside a package is a fault.
void walk(const ByteReader &reader, qint64 begin, qint64 end, int level, QSet<qint64> &densities)
{
    for (qint64 o = begin; o < end;) {
        require(reader.contains(o, 8));
        const quint16 type = need(reader.u16(o));
        const qint64 headerSize = need(reader.u16(o + 2));
        const qint64 size = need(reader.u32(o + 4));
        // A size of at least 8 moves the loop forward each time, and the bound on the remaining
        // bytes keeps a chunk inside its parent.
        require(headerSize >= 8 && size >= headerSize && size <= end - o);
        if (type == typeType) {
            require(headerSize >= 36);
            const qint64 configSize = need(reader.u32(o + 20));
            // The configuration starts at byte 20 and the density lies 14 bytes into it, at 34 and
            // 35. Hence at least 16 configuration bytes and a 36-byte header are needed.
            require(configSize >= 16 && configSize <= headerSize - 20);
            densities.insert(need(reader.u16(o + 34)));
        } else if (type == packageType) {
            // Refusing nested packages also limits the recursion to one level.
            require(level == 0);
            walk(reader, o + headerSize, o + size, level + 1, densities);
        }
        o += size;
    }
}

} // namespace

QList<qint64> ResourceDensityParser::parse(const QByteArray &table)
{
    const ByteReader reader(table);
    require(reader.size() >= 8);
    require(need(reader.u16(0)) == tableType);
    const qint64 headerSize = need(reader.u16(2));
    const qint64 size = need(reader.u32(4));
    require(headerSize >= 12 && size >= headerSize && size <= reader.size());
    QSet<qint64> densities;
    walk(reader, headerSize, size, 0, densities);
    return sorted(densities);
}

QList<qint64> ResourceDensityParser::fromPaths(const QString &listing)
{
    QSet<qint64> densities;
    for (const QStringView line : TextParsing::lines(listing)) {
        if (!line.startsWith(QLatin1String("res/")))
            continue;
        const auto pieces = line.split(u'/', Qt::SkipEmptyParts);
        if (pieces.size() < 2)
            continue;
        // The folder is the piece before the file name: res/drawable-hdpi-v4/icon.png is split
        // into drawable, hdpi and v4.
        for (const QStringView qualifier : pieces.at(pieces.size() - 2).split(u'-', Qt::SkipEmptyParts)) {
            if (const auto dpi = Density::bucket(qualifier.toString())) {
                densities.insert(*dpi);
            } else if (qualifier.endsWith(QLatin1String("dpi"))) {
                const QStringView number = qualifier.chopped(3);
                // When bucket() gives nothing for 420dpi, cutting the last three characters yields
                // 420. A bare dpi leaves an empty number and is ignored.
                if (const auto value = TextParsing::integer(number); value && !number.isEmpty())
                    densities.insert(*value);
            }
        }
    }
    return sorted(densities);
}
