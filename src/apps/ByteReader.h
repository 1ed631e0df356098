#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Bounds-checked little-endian reads over one byte buffer. Offsets are signed
// 64-bit: the binary formats store 16- and 32-bit fields, so every offset the
// readers compute is a sum of at most a few such values and one product of two
// 16-bit ones, far from overflow, and a negative or out-of-range offset simply
// reads nothing.
class ByteReader
{
public:
    explicit ByteReader(const QByteArray &bytes)
        : m_data(reinterpret_cast<const uchar *>(bytes.constData())), m_size(bytes.size())
    {
    }

    qint64 size() const { return m_size; }

    bool contains(qint64 offset, qint64 width) const
    {
        return offset >= 0 && width >= 0 && offset <= m_size && width <= m_size - offset;
    }

    std::optional<quint8> u8(qint64 offset) const
    {
        if (!contains(offset, 1))
            return std::nullopt;
        return m_data[offset];
    }

    std::optional<quint16> u16(qint64 offset) const
    {
        if (!contains(offset, 2))
            return std::nullopt;
        return quint16(m_data[offset] | (m_data[offset + 1] << 8));
    }

    std::optional<quint32> u32(qint64 offset) const
    {
        if (!contains(offset, 4))
            return std::nullopt;
        return quint32(m_data[offset]) | (quint32(m_data[offset + 1]) << 8) | (quint32(m_data[offset + 2]) << 16)
            | (quint32(m_data[offset + 3]) << 24);
    }

    // `length` bytes at `offset` decoded as UTF-8 (invalid sequences replaced).
    std::optional<QString> utf8(qint64 offset, qint64 length) const
    {
        if (!contains(offset, length))
            return std::nullopt;
        return QString::fromUtf8(reinterpret_cast<const char *>(m_data + offset), length);
    }

    // `units` UTF-16 code units at `offset` (unpaired surrogates replaced).
    std::optional<QString> utf16(qint64 offset, qint64 units) const
    {
        if (units < 0 || units > m_size || !contains(offset, units * 2))
            return std::nullopt;
        QString text(units, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        for (qint64 i = 0; i < units; ++i)
            out[i] = char16_t(m_data[offset + 2 * i] | (m_data[offset + 2 * i + 1] << 8));
        for (qint64 i = 0; i < units; ++i) {
            const char16_t unit = out[i];
            if (QChar::isHighSurrogate(unit)) {
                if (i + 1 < units && QChar::isLowSurrogate(out[i + 1]))
                    ++i;
                else
                    out[i] = QChar::ReplacementCharacter;
            } else if (QChar::isLowSurrogate(unit)) {
                out[i] = QChar::ReplacementCharacter;
            }
        }
        return text;
    }

private:
    const uchar *m_data;
    qint64 m_size;
};
