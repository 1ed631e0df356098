#include "StringPool.h"

QString PoolString::decode(const ByteReader &reader) const
{
    const auto text = utf8 ? reader.utf8(offset, length) : reader.utf16(offset, length);
    return text.value_or(QString());
}

std::optional<PoolString> StringPool::locate(const ByteReader &reader, qint64 start, qint64 end, bool utf8,
                                             Terminator terminator)
{
    if (start < 0 || start >= end)
        return std::nullopt;
    if (utf8) {
        // A character count (not used) and then the byte length, each one byte,
        // or two when the first has bit 7 set; every length byte lies before the end.
        const auto count = reader.u8(start);
        if (!count)
            return std::nullopt;
        if ((*count & 0x80) && start + 1 >= end)
            return std::nullopt;
        const qint64 q = start + ((*count & 0x80) ? 2 : 1);
        const auto first = reader.u8(q);
        if (!first || q >= end)
            return std::nullopt;
        qint64 length = *first;
        qint64 p = q + 1;
        if (*first & 0x80) {
            const auto second = reader.u8(q + 1);
            if (!second || q + 1 >= end)
                return std::nullopt;
            length = (qint64(*first & 0x7F) << 8) | *second;
            p = q + 2;
        }
        if (!(length < end - p))
            return std::nullopt;
        if (terminator == Terminator::Required) {
            const auto zero = reader.u8(p + length);
            if (!zero || *zero != 0)
                return std::nullopt;
        }
        return PoolString{p, length, true};
    }

    // UTF-16: a 16-bit length, or 31 bits over two units when bit 15 is set.
    if (start > end - 2)
        return std::nullopt;
    const auto high = reader.u16(start);
    if (!high)
        return std::nullopt;
    qint64 units = *high;
    qint64 p = start + 2;
    if (*high & 0x8000) {
        if (p > end - 2)
            return std::nullopt;
        const auto low = reader.u16(p);
        if (!low)
            return std::nullopt;
        units = (qint64(*high & 0x7FFF) << 16) | *low;
        p += 2;
    }
    // Signed on purpose: with fewer than two bytes left the bound is negative.
    if (!(units <= ((end - p) - 2) / 2))
        return std::nullopt;
    if (terminator == Terminator::Required) {
        const auto zero = reader.u16(p + 2 * units);
        if (!zero || *zero != 0)
            return std::nullopt;
    }
    if (!reader.contains(p, 2 * units))
        return std::nullopt;
    return PoolString{p, units, false};
}
