/*
 * Builds little-endian binary chunks from the inside out: the number helpers make the fields,
 * chunk() puts a header with the computed sizes before them, and the finished bytes become the
 * body of an outer chunk. Nothing is patched afterwards, so children must be complete before their
 * parent is built. Values are written as given, without checking that string indexes or entries
 * make sense.
 */
#include "ResourceBytes.h"

namespace ResourceBytes {

QByteArray u8(quint8 value)
{
    return QByteArray(1, char(value));
}

QByteArray u16(quint16 value)
{
    QByteArray bytes(2, '\0');
    put16(bytes, 0, value);
    return bytes;
}

QByteArray u32(quint32 value)
{
    QByteArray bytes(4, '\0');
    put32(bytes, 0, value);
    return bytes;
}

// The two bytes must already exist in the array; 0x1234 is stored as 34 12.
void put16(QByteArray &bytes, qsizetype offset, quint16 value)
{
    bytes[offset] = char(value & 0xFF);
    bytes[offset + 1] = char(value >> 8);
}

void put32(QByteArray &bytes, qsizetype offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = char((value >> (8 * i)) & 0xFF);
}

QByteArray chunk(quint16 type, const QByteArray &extraHeader, const QByteArray &body)
{
    // The total counts header and body: 4 extra bytes and a body of 10 give a header size of 12
    // and a total of 22.
    const quint32 headerSize = 8 + quint32(extraHeader.size());
    return u16(type) + u16(quint16(headerSize)) + u32(headerSize + quint32(body.size())) + extraHeader + body;
}

QByteArray poolString(const QString &text, bool utf8)
{
    QByteArray out;
    if (utf8) {
        const QByteArray bytes = text.toUtf8();
        // A length up to 0x7F takes one byte; a longer one takes two, high part first with the top
        // bit set, so 300 (0x12C) becomes 81 2C.
        const auto length = [&out](qsizetype n) {
            if (n > 0x7F) {
                out += char(0x80 | (n >> 8));
                out += char(n & 0xFF);
            } else {
                out += char(n);
            }
        };
        // The first length counts UTF-16 units, the second UTF-8 bytes: "é" is written as 01 02 C3
        // A9 00.
        length(text.size());
        length(bytes.size());
        out += bytes;
        out += '\0';
    } else {
        const qsizetype n = text.size();
        // Longer texts need two units, the first marked by its top bit: 0x18000 becomes 0x8001,
        // 0x8000.
        if (n > 0x7FFF) {
            out += u16(quint16(0x8000 | (n >> 16)));
            out += u16(quint16(n & 0xFFFF));
        } else {
            out += u16(quint16(n));
        }
        for (const QChar c : text)
            out += u16(c.unicode());
        out += u16(0);
    }
    return out;
}

QByteArray rawStringPool(const QList<QByteArray> &bodies, bool utf8)
{
    QByteArray offsets;
    QByteArray data;
    for (const QByteArray &body : bodies) {
        // Taken before the body is appended, so each offset is where its string starts, counted
        // from the first string.
        offsets += u32(quint32(data.size()));
        data += body;
    }
    // The offsets are four bytes each, so padding the data alone keeps the whole chunk a multiple
    // of four.
    while (data.size() % 4)
        data += '\0';
    const quint32 headerSize = 28;
    // The strings start after the header and the offsets, at 28 + 2 * 4 = 36 for two strings. The
    // style count and style start are zero.
    const QByteArray extra = u32(quint32(bodies.size())) + u32(0) + u32(utf8 ? 0x100 : 0)
        + u32(headerSize + quint32(offsets.size())) + u32(0);
    return chunk(0x0001, extra, offsets + data);
}

QByteArray stringPool(const QStringList &strings, bool utf8)
{
    QList<QByteArray> bodies;
    for (const QString &text : strings)
        bodies << poolString(text, utf8);
    return rawStringPool(bodies, utf8);
}

QByteArray elementStart(quint32 name, const QList<Attribute> &attributes)
{
    // The first 20 is where the attributes start, counted from the beginning of this body; the
    // second is the size of one attribute record. Both must change with the fields written here.
    QByteArray body = u32(0xFFFFFFFF) + u32(name) + u16(20) + u16(20) + u16(quint16(attributes.size())) + u16(0)
        + u16(0) + u16(0);
    for (const Attribute &attribute : attributes)
        body += u32(0xFFFFFFFF) + u32(attribute.name) + u32(attribute.raw) + u16(8) + u8(0) + u8(attribute.type)
            + u32(attribute.data);
    return chunk(0x0102, u32(1) + u32(0xFFFFFFFF), body);
}

QByteArray elementEnd(quint32 name)
{
    return chunk(0x0103, u32(1) + u32(0xFFFFFFFF), u32(0xFFFFFFFF) + u32(name));
}

QByteArray xmlFile(const QList<QByteArray> &chunks)
{
    QByteArray body;
    for (const QByteArray &part : chunks)
        body += part;
    return chunk(0x0003, {}, body);
}

QByteArray manifest(const QStringList &strings,
                    const QList<std::pair<QString, QList<std::pair<QString, QString>>>> &elements)
{
    QStringList pool = strings;
    // Gives the index of a text and adds it to the pool when it is new.
    const auto index = [&pool](const QString &text) {
        qsizetype at = pool.indexOf(text);
        if (at < 0) {
            pool << text;
            at = pool.size() - 1;
        }
        return quint32(at);
    };
    QList<QByteArray> chunks;
    for (const auto &[name, attributes] : elements) {
        QList<Attribute> list;
        for (const auto &[key, value] : attributes) {
            // New strings join in the order value, key, element name: with an empty pool,
            // package="com.x" on "manifest" gives com.x 0, package 1, manifest 2.
            const quint32 valueIndex = index(value);
            list << Attribute{index(key), valueIndex, 0x03, valueIndex};
        }
        chunks << elementStart(index(name), list);
    }
    // Made last because the loop above still adds strings, but placed first in the file.
    chunks.prepend(stringPool(pool, true));
    return xmlFile(chunks);
}

QByteArray typeChunk(const TypeChunk &type)
{
    // Configuration: size 64, then mcc/mnc, language, country, orientation,
    // touchscreen, density, the rest zero.
    QByteArray config(64, '\0');
    put32(config, 0, 64);
    if (type.language.size() == 2) {
        config[8] = type.language[0];
        config[9] = type.language[1];
    }
    if (type.country.size() == 2) {
        config[10] = type.country[0];
        config[11] = type.country[1];
    }
    put16(config, 14, type.density);

    const qsizetype slotCount = type.sparse ? type.entries.size() : type.entryCount;
    QByteArray slotBytes;
    QByteArray data;
    QList<qsizetype> entryOffsets;
    for (const Entry &entry : type.entries) {
        entryOffsets << data.size();
        // Each entry takes 16 bytes, so the offsets run 0, 16, 32. An entry without a slot still
        // has its data written.
        data += u16(8) + u16(entry.flags) + u32(entry.index) + u16(8) + u8(0) + u8(entry.dataType) + u32(entry.data);
    }
    if (type.sparse) {
        // Sparse slots pair an entry index with its offset divided by four, in the order the
        // entries are given.
        for (qsizetype i = 0; i < type.entries.size(); ++i)
            slotBytes += u16(type.entries[i].index) + u16(quint16(entryOffsets[i] / 4));
    } else {
        for (qsizetype slot = 0; slot < slotCount; ++slot) {
            qsizetype found = -1;
            // The search does not stop at a match, so of two entries with the same index the last
            // one gets the slot.
            for (qsizetype i = 0; i < type.entries.size(); ++i) {
                if (type.entries[i].index == slot)
                    found = i;
            }
            // A slot without an entry is all ones. Offsets of 16 bits count in units of four
            // bytes, so 32 is stored as 8.
            if (type.offsets16)
                slotBytes += u16(found < 0 ? 0xFFFF : quint16(entryOffsets[found] / 4));
            else
                slotBytes += u32(found < 0 ? 0xFFFFFFFF : quint32(entryOffsets[found]));
        }
    }
    const quint32 headerSize = 8 + 12 + 64;
    const quint8 flags = (type.sparse ? 0x01 : 0) | (type.offsets16 ? 0x02 : 0);
    // The entry data starts after header and slots, at 84 + 3 * 4 = 96 for three dense slots with
    // 32-bit offsets.
    const QByteArray extra = u8(type.typeId) + u8(flags) + u16(0) + u32(quint32(slotCount))
        + u32(headerSize + quint32(slotBytes.size())) + config;
    return chunk(0x0201, extra, slotBytes + data);
}

QByteArray package(quint32 id, const QList<QByteArray> &children, quint32 typeIdOffset, quint16 headerSize)
{
    QByteArray extra = u32(id);
    extra += QByteArray(256, '\0'); // name
    extra += u32(0) + u32(0) + u32(0) + u32(0); // type strings, last public type, key strings, last public key
    extra += u32(typeIdOffset);
    // The fields above fill 280 bytes, which is the default 288 less the common 8. A smaller
    // header size cuts fields from the end, 284 dropping the type ID offset; a larger one adds
    // zeros.
    extra.resize(headerSize - 8, '\0');
    QByteArray body;
    for (const QByteArray &child : children)
        body += child;
    return chunk(0x0200, extra, body);
}

QByteArray table(const QList<QByteArray> &chunks)
{
    QByteArray body;
    for (const QByteArray &part : chunks)
        body += part;
    return chunk(0x0002, u32(1), body);
}

}
