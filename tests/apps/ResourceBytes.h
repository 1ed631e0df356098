#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Builders of Android's binary formats for the tests: compiled XML manifests and
// resource tables, assembled chunk by chunk so that single fields can be broken.
namespace ResourceBytes {

QByteArray u8(quint8 value);
QByteArray u16(quint16 value);
QByteArray u32(quint32 value);

// Overwrite `bytes` at `offset` with a little-endian value.
void put16(QByteArray &bytes, qsizetype offset, quint16 value);
void put32(QByteArray &bytes, qsizetype offset, quint32 value);

// A chunk: type, header size (8 + extra header), total size, then the rest.
QByteArray chunk(quint16 type, const QByteArray &extraHeader, const QByteArray &body);

// A string pool chunk (type 0x0001, header 28) of the strings, UTF-8 or UTF-16,
// each with its terminator.
QByteArray stringPool(const QStringList &strings, bool utf8);

// The encoded form of one pool string (lengths, text, terminator).
QByteArray poolString(const QString &text, bool utf8);

// A string pool chunk from raw string bodies (as poolString gives them).
QByteArray rawStringPool(const QList<QByteArray> &bodies, bool utf8);

// ---- compiled XML ----

struct Attribute {
    quint32 name;             // string index
    quint32 raw = 0xFFFFFFFF; // string index of the raw value, or none
    quint8 type = 0x03;
    quint32 data = 0;
};

// An element start chunk (type 0x0102, header 16).
QByteArray elementStart(quint32 name, const QList<Attribute> &attributes);
// An element end chunk (type 0x0103).
QByteArray elementEnd(quint32 name);
// A file (type 0x0003, header 8) holding the chunks.
QByteArray xmlFile(const QList<QByteArray> &chunks);

// A manifest whose strings are `strings` and whose elements are (name, attributes)
// with attribute values given as string indexes (raw and string-typed).
QByteArray manifest(const QStringList &strings, const QList<std::pair<QString, QList<std::pair<QString, QString>>>> &elements);

// ---- resource tables ----

struct Entry {
    quint16 index;     // entry index (its slot for dense chunks)
    quint8 dataType;   // 0x01 reference, 0x03 string, ...
    quint32 data;
    quint16 flags = 0; // entry flags (0x0001 complex)
};

struct TypeChunk {
    quint8 typeId = 1;
    QByteArray language;  // two letters or empty (default)
    QByteArray country;
    quint16 density = 0;
    quint16 entryCount = 0; // slots; entries beyond the count are dropped
    QList<Entry> entries;
    bool sparse = false;
    bool offsets16 = false;
};

// A type chunk (type 0x0201, header 84 with a 64-byte configuration).
QByteArray typeChunk(const TypeChunk &type);

// A package chunk (type 0x0200, header 288) holding the children.
QByteArray package(quint32 id, const QList<QByteArray> &children, quint32 typeIdOffset = 0, quint16 headerSize = 288);

// A table (type 0x0002, header 12) holding the chunks.
QByteArray table(const QList<QByteArray> &chunks);

}
