/*
 * Walks the chunks of a compiled XML file and collects the manifest's record. read() checks each
 * chunk's bounds, then hands string pools to StringTable and element starts to readElement();
 * other chunks are stepped over by their size. Elements hold indexes into the pool read last
 * before them, so without an earlier pool their names resolve to empty text. One ManifestBuilder
 * receives the elements and yields the result.
 */
#include "BinaryXmlReader.h"
#include "ReadChecks.h"

#include "APKParser.h"
#include "ByteReader.h"
#include "ManifestBuilder.h"
#include "StringPool.h"

#include <QHash>

namespace {

constexpr quint16 fileType = 0x0003;
constexpr quint16 stringPoolType = 0x0001;
constexpr quint16 elementStartType = 0x0102;
// As a raw value index this means that the attribute has no raw string, so valueText() goes by the
// typed value.
constexpr quint32 noIndex = 0xFFFFFFFF;

using ReadChecks::need;
using ReadChecks::require;

// The string table in force: the last pool read. The whole pool is validated
// when it is read; texts are decoded when first asked for and kept by position.
// Pool entries may point into each other's text, so the decoded total is
// bounded too: a real manifest decodes each byte of its pool at most once.
class StringTable
{
public:
    StringTable(const ByteReader &reader, qint64 decodeBudget) : m_reader(reader), m_budget(decodeBudget) {}

    void read(qint64 o, qint64 headerSize, qint64 size)
    {
        // The header fields read below end at byte 24, and the array of string offsets starts
        // right after the header.
        require(headerSize >= 28);
        const qint64 end = o + size;
        const qint64 count = need(m_reader.u32(o + 8));
        const bool utf8 = need(m_reader.u32(o + 16)) & 0x100;
        const qint64 stringsStart = need(m_reader.u32(o + 20));
        // Each entry has a 4-byte offset. A 100-byte chunk with a 28-byte header can hold at most
        // (100 - 28) / 4 = 18 entries. This also bounds the loop below.
        require(count <= (size - headerSize) / 4);
        require(stringsStart >= headerSize);
        // Only an empty pool may place its text area at or past its own end.
        if (stringsStart >= size)
            require(count == 0);
        for (qint64 i = 0; i < count; ++i) {
            const qint64 start = o + stringsStart + need(m_reader.u32(o + headerSize + 4 * i));
            require(start < end);
            require(StringPool::locate(m_reader, start, end, utf8, StringPool::Terminator::Required).has_value());
        }
        m_chunk = o;
        m_headerSize = headerSize;
        m_stringsStart = stringsStart;
        m_end = end;
        m_count = count;
        m_utf8 = utf8;
        // Texts of the previous pool are dropped, but the budget is not refilled: it covers all
        // pools of the file together.
        m_decoded.clear();
    }

    // The entry at `index`, or "" beyond the table.
    QString at(quint32 index)
    {
        // Widening to 64 bits keeps 0xFFFFFFFF positive, so it lies beyond the count and gives
        // empty text.
        if (qint64(index) >= m_count)
            return {};
        const qint64 start = m_chunk + m_stringsStart + need(m_reader.u32(m_chunk + m_headerSize + 4 * qint64(index)));
        // The key is the text's position, not its index, so entries that share an offset are
        // decoded and charged once.
        if (const auto known = m_decoded.constFind(start); known != m_decoded.constEnd())
            return known.value();
        const auto string = need(StringPool::locate(m_reader, start, m_end, m_utf8, StringPool::Terminator::Required));
        // The charge comes before decoding, so a text over the budget is refused without being
        // built.
        m_budget -= string.length;
        require(m_budget >= 0);
        const QString text = string.decode(m_reader);
        m_decoded.insert(start, text);
        return text;
    }

private:
    const ByteReader &m_reader;
    qint64 m_budget;
    qint64 m_chunk = 0;
    qint64 m_headerSize = 0;
    qint64 m_stringsStart = 0;
    qint64 m_end = 0;
    qint64 m_count = 0;
    bool m_utf8 = false;
    QHash<qint64, QString> m_decoded;
};

QString valueText(StringTable &strings, quint32 rawIndex, quint8 dataType, quint32 data)
{
    // The raw string wins over the typed value whenever the attribute has one.
    if (rawIndex != noIndex)
        return strings.at(rawIndex);
    switch (dataType) {
    case 0x01:
        // Padded to eight lowercase digits: data 0x7F010000 gives "@0x7f010000", the reference
        // form that AppLabelResources describes.
        return QStringLiteral("@0x%1").arg(data, 8, 16, QLatin1Char('0'));
    case 0x03:
        return strings.at(data);
    default:
        // Other types are shown as unsigned decimals: data 0xFFFFFFFF gives "4294967295", not
        // "-1".
        return QString::number(data);
    }
}

void readElement(const ByteReader &reader, StringTable &strings, qint64 o, qint64 headerSize, qint64 size,
                 ManifestBuilder &builder)
{
    require(headerSize >= 16);
    const qint64 end = o + size;
    const qint64 body = o + headerSize;
    require(body <= end - 20);
    const qint64 nameIndex = need(reader.u32(body + 4));
    const qint64 attributeStart = need(reader.u16(body + 8));
    const qint64 attributeSize = need(reader.u16(body + 10));
    const qint64 attributeCount = need(reader.u16(body + 12));
    // attributeStart counts from the body and may not point back into its 20 fixed bytes.
    // attributeSize is the file's own stride: larger records are stepped over correctly, while a
    // smaller one would overlap the next record, and zero would break the division below.
    require(attributeStart >= 20 && attributeSize >= 20);
    const qint64 first = body + attributeStart;
    require(first <= end);
    require(attributeCount <= (end - first) / attributeSize);
    QHash<QString, QString> attributes;
    for (qint64 i = 0; i < attributeCount; ++i) {
        const qint64 at = first + i * attributeSize;
        const QString key = strings.at(need(reader.u32(at + 4)));
        // Attributes are keyed by name alone, and a repeated name keeps its last value.
        attributes.insert(key, valueText(strings, need(reader.u32(at + 8)), need(reader.u8(at + 15)),
                                         need(reader.u32(at + 16))));
    }
    builder.apply(strings.at(quint32(nameIndex)), attributes);
}

} // namespace

APKMetadata BinaryXmlReader::read(const QByteArray &data)
{
    const ByteReader reader(data);
    require(reader.size() >= 2 && need(reader.u16(0)) == fileType);
    require(reader.size() >= 8);
    const qint64 firstChunk = need(reader.u16(2));
    const qint64 fileSize = need(reader.u32(4));
    // The declared size may be smaller than the buffer; bytes after it are ignored.
    require(fileSize >= 8 && fileSize <= reader.size());

    ManifestBuilder builder;
    // Twice the file's size plus 1 MiB: a file of 100,000 bytes may decode 200,000 + 1,048,576 =
    // 1,248,576.
    StringTable strings(reader, 2 * reader.size() + (1 << 20));
    // Every chunk is at least 8 bytes long, so the walk always moves on.
    for (qint64 o = firstChunk; o < fileSize;) {
        require(reader.contains(o, 8));
        const quint16 type = need(reader.u16(o));
        const qint64 headerSize = need(reader.u16(o + 2));
        const qint64 size = need(reader.u32(o + 4));
        // StringTable and readElement() compute the chunk's end from this size without testing it
        // against the file, so this check must come before them.
        require(headerSize >= 8 && size >= headerSize && size <= fileSize - o);
        if (type == stringPoolType)
            strings.read(o, headerSize, size);
        else if (type == elementStartType)
            readElement(reader, strings, o, headerSize, size, builder);
        o += size;
    }
    // A file can be sound in structure and still name no package, for example when it has no
    // element at all.
    if (builder.record().package.isEmpty())
        throw APKParser::invalid();
    return builder.take();
}
