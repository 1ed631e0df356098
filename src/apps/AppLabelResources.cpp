/*
 * Resolves a reference such as "@0x7f0b0001" to text by reading a compiled resource table.
 * resolve() turns the reference into a number, has Table::read() check the chunks and index the
 * type chunks that suit the preferred languages, and then asks Table::lookup() for the best
 * string, which may lie behind further references. read() must come before lookup(), since it
 * fills the string pool fields and the chunk index that lookup() uses. A structural fault is
 * thrown as Malformed and comes out of resolve() as no label.
 */
#include "AppLabelResources.h"

#include "ByteReader.h"
#include "StringPool.h"

#include <QHash>
#include <QList>
#include <algorithm>

namespace {

// Chunk types, found in the first two bytes of a chunk. A type that is not handled is stepped over
// by its size.
constexpr quint16 stringPoolType = 0x0001;
constexpr quint16 tableType = 0x0002;
constexpr quint16 packageType = 0x0200;
constexpr quint16 typeType = 0x0201;

constexpr quint8 sparseFlag = 0x01;
constexpr quint8 offset16Flag = 0x02;
constexpr quint8 complexEntry = 0x01;
constexpr quint8 compactEntry = 0x08;

constexpr quint8 referenceType = 0x01;
constexpr quint8 stringType = 0x03;

// Following references may branch at every step; this bounds the work of one
// lookup on a hostile table (real tables need a handful of steps).
constexpr qint64 workBudget = qint64(1) << 20;

// Thrown inside the reader for any fault; resolve() turns it into none.
struct Malformed {
};

template<typename T>
T need(std::optional<T> value)
{
    if (!value)
        throw Malformed();
    return *value;
}

void require(bool condition)
{
    if (!condition)
        throw Malformed();
}

struct Language {
    QString language;
    QStringList rest;
};

QList<Language> parseLanguages(const QStringList &preferred)
{
    QList<Language> result;
    // Position counts in score(), so an empty identifier keeps its place as an entry with no
    // language. "zh_Hant_CN" becomes language "zh" with rest "Hant" and "CN".
    for (qsizetype i = 0; i < preferred.size() && i < AppLabelResources::preferredLimit; ++i) {
        QString identifier = preferred.at(i);
        identifier.replace(u'_', u'-');
        QStringList parts = identifier.split(u'-', Qt::SkipEmptyParts);
        Language entry;
        if (!parts.isEmpty()) {
            entry.language = parts.takeFirst();
            entry.rest = parts;
        }
        result.append(entry);
    }
    return result;
}

// Two configuration bytes as ASCII text; empty when either is not ASCII.
QString asciiPair(quint8 first, quint8 second)
{
    if (first >= 0x80 || second >= 0x80)
        return {};
    const char16_t units[2] = {first, second};
    return QString(reinterpret_cast<const QChar *>(units), 2);
}

struct Candidate {
    int score;
    quint8 dataType;
    quint32 data;
};

// A type chunk whose configuration suits the preferred languages.
struct TypeChunk {
    // Counted from the start of the table, while entriesStart counts from the start of the chunk.
    qint64 offset;
    qint64 headerSize;
    qint64 size;
    qint64 entriesStart;
    qint64 count;
    quint8 flags;
    int score;
    bool ascending = false; // sparse slots name strictly ascending entries
};

// What one slot of a type chunk holds, after the checks every entry must pass.
struct Slot {
    bool present = false;  // false: no entry, or an entry that is passed over
    qint64 entryIndex = 0;
    quint8 dataType = 0;
    quint32 data = 0;
};

class Table
{
public:
    Table(const QByteArray &bytes, const QStringList &preferred) : m_reader(bytes), m_languages(parseLanguages(preferred))
    {
    }

    void read()
    {
        require(m_reader.size() >= 8);
        require(need(m_reader.u16(0)) == tableType);
        const qint64 headerSize = need(m_reader.u16(2));
        const qint64 size = need(m_reader.u32(4));
        require(headerSize >= 8 && size >= headerSize && size <= m_reader.size());
        for (qint64 o = headerSize; o < size;) {
            require(m_reader.contains(o, 8));
            const quint16 type = need(m_reader.u16(o));
            const qint64 chunkHeader = need(m_reader.u16(o + 2));
            const qint64 chunkSize = need(m_reader.u32(o + 4));
            // A size of at least 8 makes the loop move on, and the last test keeps the chunk
            // inside the table.
            require(chunkHeader >= 8 && chunkSize >= chunkHeader && chunkSize <= size - o);
            if (type == stringPoolType)
                readPool(o, chunkHeader, chunkSize);
            else if (type == packageType && chunkHeader >= 284)
                readPackage(o, chunkHeader, chunkSize);
            o += chunkSize;
        }
    }

    std::optional<QString> lookup(quint32 id, QList<quint32> &path)
    {
        // The path holds the IDs still being resolved: A pointing to B pointing back to A stops at
        // the second A. Reaching pathLimit stops long chains in the same way.
        if (!path.isEmpty() && (path.contains(id) || path.size() >= AppLabelResources::pathLimit))
            return std::nullopt;
        QList<Candidate> candidates = candidatesOf(id);
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate &a, const Candidate &b) { return a.score > b.score; });
        for (const Candidate &candidate : std::as_const(candidates)) {
            spend(1);
            // For a reference the data is the next resource ID. If that gives no text, this ID is
            // taken off the path and the next candidate is tried.
            if (candidate.dataType == referenceType) {
                path.append(id);
                const auto text = lookup(candidate.data, path);
                path.removeLast();
                if (text)
                    return text;
            } else if (candidate.dataType == stringType && qint64(candidate.data) < m_poolCount) {
                // An index outside the pool is passed over, as is an empty string below, so a
                // candidate with a lower score can still supply the label.
                const PoolString string = poolString(candidate.data);
                if (!string.isEmpty())
                    return string.decode(m_reader);
            }
        }
        return std::nullopt;
    }

private:
    void spend(qint64 work)
    {
        // The sum runs on for the life of the reader, and going over 1,048,576 throws instead of
        // returning what was found so far.
        m_work += work;
        require(m_work <= workBudget);
    }

    qint64 poolStringStart(qint64 index) const
    {
        // The offset list begins right after the pool header with 4 bytes a string; the offsets
        // count from the start of the string data.
        return m_pool + m_poolStringsStart + need(m_reader.u32(m_pool + m_poolHeader + 4 * index));
    }

    PoolString poolString(qint64 index) const
    {
        return need(StringPool::locate(m_reader, poolStringStart(index), m_poolEnd, m_poolUtf8,
                                       StringPool::Terminator::NotRead));
    }

    void readPool(qint64 o, qint64 headerSize, qint64 size)
    {
        require(headerSize >= 28);
        const qint64 count = need(m_reader.u32(o + 8));
        const bool utf8 = need(m_reader.u16(o + 16)) & 0x100;
        const qint64 stringsStart = need(m_reader.u32(o + 20));
        // Each string needs a 4-byte offset: a pool of 428 bytes with a 28-byte header has room
        // for at most 100.
        require(count <= (size - headerSize) / 4);
        require(stringsStart >= headerSize && stringsStart <= size);
        // Set before the loop, because poolStringStart() and poolString() read these fields.
        m_pool = o;
        m_poolHeader = headerSize;
        m_poolStringsStart = stringsStart;
        m_poolEnd = o + size;
        m_poolCount = count;
        m_poolUtf8 = utf8;
        // Each string is located now, so one bad string fails the whole table even if no label
        // uses it.
        for (qint64 i = 0; i < count; ++i) {
            require(poolStringStart(i) < m_poolEnd);
            poolString(i);
        }
    }

    void readPackage(qint64 o, qint64 headerSize, qint64 size)
    {
        const qint64 packageId = need(m_reader.u32(o + 8));
        const qint64 typeIdOffset = headerSize >= 288 ? need(m_reader.u32(o + 284)) : 0;
        require(packageId >= 1 && packageId <= 255 && typeIdOffset < 256);
        const qint64 end = o + size;
        for (qint64 c = o + headerSize; c < end;) {
            require(m_reader.contains(c, 8));
            const quint16 type = need(m_reader.u16(c));
            const qint64 childHeader = need(m_reader.u16(c + 2));
            const qint64 childSize = need(m_reader.u32(c + 4));
            require(childHeader >= 8 && childSize >= childHeader && childSize <= end - c);
            if (type == typeType && childHeader >= 48)
                readType(c, childHeader, childSize, packageId, typeIdOffset);
            c += childSize;
        }
    }

    int score(quint8 language0, quint8 language1, quint8 country0, quint8 country1) const
    {
        // A chunk with no language is the fallback: it scores 1 and is kept, while an unwanted
        // language scores 0 and is dropped by readType().
        int best = (language0 == 0 && language1 == 0) ? 1 : 0;
        const QString language = asciiPair(language0, language1);
        const QString country = asciiPair(country0, country1);
        if (language.isEmpty())
            return best;
        for (qsizetype i = 0; i < m_languages.size(); ++i) {
            const Language &preferred = m_languages.at(i);
            if (preferred.language.isEmpty() || preferred.language != language)
                continue;
            // With "en-US" and "zh-CN" preferred, en/US scores 102, en/GB 100, zh/CN 98 and zh/TW
            // 96. The step of 4 is larger than the bonus of 2, so a country match does not
            // overtake an earlier language.
            int value = 100 - 4 * int(i);
            if (!country.isEmpty() && preferred.rest.contains(country))
                value += 2;
            best = std::max(best, value);
        }
        return best;
    }

    void readType(qint64 c, qint64 headerSize, qint64 size, qint64 packageId, qint64 typeIdOffset)
    {
        const quint8 typeId = need(m_reader.u8(c + 8));
        const quint8 flags = need(m_reader.u8(c + 9));
        const qint64 count = need(m_reader.u32(c + 12));
        const qint64 entriesStart = need(m_reader.u32(c + 16));
        const qint64 slotWidth = (flags & offset16Flag) ? 2 : 4;
        require(entriesStart >= headerSize && entriesStart <= size);
        // The slots lie between header and entries: a 64-byte header, entries at 464 and 4-byte
        // slots allow at most 100.
        require(count <= (entriesStart - headerSize) / slotWidth);
        TypeChunk chunk{c, headerSize, size, entriesStart, count, flags,
                              score(need(m_reader.u8(c + 28)), need(m_reader.u8(c + 29)), need(m_reader.u8(c + 30)),
                                    need(m_reader.u8(c + 31)))};
        // Left before the entries are checked, so a faulty entry in an unwanted language does not
        // fail the table.
        if (chunk.score < 1)
            return;
        // Every entry of a scoring chunk must be sound, whichever ID is asked for.
        for (qint64 i = 0; i < count; ++i)
            slot(chunk, i);
        if (flags & sparseFlag) {
            // One pair out of order, or a repeated index, rules out the binary search in
            // candidatesOf() for this chunk.
            chunk.ascending = true;
            for (qint64 i = 1; i < count && chunk.ascending; ++i)
                chunk.ascending = sparseIndex(chunk, i - 1) < sparseIndex(chunk, i);
        }
        const qint64 type = typeId + typeIdOffset;
        // An ID has one byte for the type, so a larger sum could not be asked for. Package 0x7F
        // and type 0x0B give the key 0x7F0B, the same as the ID shifted right by 16.
        if (type < 256)
            m_chunks[quint32(packageId << 8 | type)].append(chunk);
    }

    qint64 slotPosition(const TypeChunk &chunk, qint64 i) const
    {
        return chunk.offset + chunk.headerSize + i * ((chunk.flags & offset16Flag) ? 2 : 4);
    }

    qint64 sparseIndex(const TypeChunk &chunk, qint64 i) const { return need(m_reader.u16(slotPosition(chunk, i))); }

    // Throws for an entry that breaks the layout, but returns an absent slot for one that is
    // merely empty or of a kind not read here. readType() calls it for the checks alone,
    // candidatesOf() for the value.
    Slot slot(const TypeChunk &chunk, qint64 i) const
    {
        const qint64 at = slotPosition(chunk, i);
        qint64 entryIndex = i;
        qint64 offset = 0;
        if (chunk.flags & sparseFlag) {
            entryIndex = need(m_reader.u16(at));
            offset = need(m_reader.u16(at + 2));
            if ((chunk.flags & offset16Flag) && offset == 0xFFFF)
                return {};
        } else if (chunk.flags & offset16Flag) {
            offset = need(m_reader.u16(at));
            if (offset == 0xFFFF)
                return {};
        } else {
            offset = need(m_reader.u32(at));
            if (offset == 0xFFFFFFFF)
                return {};
        }
        // Short offsets count in units of 4 bytes: 0x0010 means 64 bytes into the entries.
        const qint64 byteOffset = (chunk.flags & (sparseFlag | offset16Flag)) ? offset * 4 : offset;
        const qint64 chunkEnd = chunk.offset + chunk.size;
        const qint64 entry = chunk.offset + chunk.entriesStart + byteOffset;
        require(entry <= chunkEnd - 8);
        // Tested before the size is read, because these entries do not carry the plain value
        // expected below.
        if (need(m_reader.u8(entry + 2)) & (complexEntry | compactEntry))
            return {};
        const qint64 entrySize = need(m_reader.u16(entry));
        require(entrySize >= 8);
        // The value follows the entry: with entrySize 8 its type byte is at entry + 11 and its
        // data at entry + 12.
        const qint64 value = entry + entrySize;
        require(value <= chunkEnd - 8);
        // A dense chunk can hold more slots than the 16 bits of an entry number can name.
        if (entryIndex >= 65536)
            return {};
        return Slot{true, entryIndex, need(m_reader.u8(value + 3)), need(m_reader.u32(value + 4))};
    }

    QList<Candidate> candidatesOf(quint32 id)
    {
        QList<Candidate> candidates;
        const auto chunks = m_chunks.constFind(id >> 16);
        if (chunks == m_chunks.constEnd())
            return candidates;
        const qint64 entryIndex = id & 0xFFFF;
        for (const TypeChunk &chunk : chunks.value()) {
            spend(1);
            if (chunk.flags & sparseFlag && chunk.ascending) {
                // Real sparse chunks list each entry once, in order: a binary search.
                qint64 low = 0;
                // The loop finds the first slot not below the wanted entry. For slots 2, 5, 9 and
                // entry 5 the range goes 0 to 3, 0 to 1, 1 to 1, and slot 1 matches.
                qint64 high = chunk.count;
                while (low < high) {
                    const qint64 middle = low + (high - low) / 2;
                    if (sparseIndex(chunk, middle) < entryIndex)
                        low = middle + 1;
                    else
                        high = middle;
                }
                if (low < chunk.count && sparseIndex(chunk, low) == entryIndex) {
                    const Slot found = slot(chunk, low);
                    if (found.present)
                        candidates.append({chunk.score, found.dataType, found.data});
                }
            } else if (chunk.flags & sparseFlag) {
                // Any other order: every slot, so that file order holds.
                spend(chunk.count);
                for (qint64 i = 0; i < chunk.count; ++i) {
                    const Slot found = slot(chunk, i);
                    if (found.present && found.entryIndex == entryIndex)
                        candidates.append({chunk.score, found.dataType, found.data});
                }
            } else if (entryIndex < chunk.count) {
                const Slot found = slot(chunk, entryIndex);
                if (found.present)
                    candidates.append({chunk.score, found.dataType, found.data});
            }
        }
        return candidates;
    }

    const ByteReader m_reader;
    const QList<Language> m_languages;
    // Scoring type chunks by (package ID << 8 | type ID), in file order.
    QHash<quint32, QList<TypeChunk>> m_chunks;
    // The top-level string pool last read. Without one the count stays 0, so lookup() passes over
    // string candidates.
    qint64 m_pool = 0;
    qint64 m_poolHeader = 0;
    qint64 m_poolStringsStart = 0;
    qint64 m_poolEnd = 0;
    qint64 m_poolCount = 0;
    bool m_poolUtf8 = false;
    qint64 m_work = 0;
};

std::optional<quint32> referenceID(const QString &reference)
{
    if (!reference.startsWith(QLatin1String("@0x")))
        return std::nullopt;
    const QStringView digits = QStringView(reference).mid(3);
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + quint64(digit);
        // Checked after each digit, so the value stays below 2^36 and cannot overflow:
        // "@0x100000000" fails at its ninth digit, while extra leading zeros do no harm.
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return quint32(value);
}

} // namespace

std::optional<QString> AppLabelResources::resolve(const QByteArray &table, const QString &reference,
                                                  const QStringList &preferredLanguages)
{
    const auto id = referenceID(reference);
    if (!id)
        return std::nullopt;
    try {
        Table reader(table, preferredLanguages);
        reader.read();
        QList<quint32> path;
        return reader.lookup(*id, path);
    } catch (const Malformed &) {
        return std::nullopt;
    }
}
