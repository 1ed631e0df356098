#include "Inflater.h"

#include <QtEndian>

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr int maxBits = 15;
// Codes of up to this many bits are found with one look-up; longer ones, rare,
// are found bit by bit.
constexpr int fastBits = 10;
constexpr int window = 32768;
constexpr int longestMatch = 258;
// Output is handed on (and the limit checked) every time this much has gathered.
constexpr int batch = 256 * 1024;

constexpr std::array<quint16, 29> lengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<quint8, 29> lengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<quint16, 30> distanceBase{1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                               33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                               1025, 1537, 2049, 3073, 4097, 6145,  8193,  12289, 16385, 24577};
constexpr std::array<quint8, 30> distanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<quint8, 19> codeLengthOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code.
struct Code {
    std::array<quint16, maxBits + 1> count{};
    std::array<quint16, 288> symbol{};
    // Indexed by the next fastBits bits of input: symbol | length << 9, or 0.
    std::array<quint16, 1 << fastBits> fast{};

    // False for a code that is over-subscribed, or incomplete other than the
    // single one-bit code zlib allows (and for the code-length code, incomplete
    // at all). A code without any symbol is allowed when `mayBeEmpty`.
    bool build(const quint8 *lengths, int symbols, bool codeLengths, bool mayBeEmpty)
    {
        count.fill(0);
        for (int i = 0; i < symbols; ++i)
            ++count[lengths[i]];
        count[0] = 0;
        int longest = 0;
        for (int bits = 1; bits <= maxBits; ++bits) {
            if (count[bits])
                longest = bits;
        }
        fast.fill(0);
        if (longest == 0)
            return mayBeEmpty;
        int left = 1;
        for (int bits = 1; bits <= maxBits; ++bits) {
            left = (left << 1) - count[bits];
            if (left < 0)
                return false;
        }
        if (left > 0 && (codeLengths || longest != 1))
            return false;
        std::array<quint16, maxBits + 2> offset{};
        for (int bits = 1; bits <= maxBits; ++bits)
            offset[bits + 1] = quint16(offset[bits] + count[bits]);
        std::array<quint32, maxBits + 1> next{};
        quint32 code = 0;
        for (int bits = 1; bits <= maxBits; ++bits) {
            code = (code + count[bits - 1]) << 1;
            next[bits] = code;
        }
        for (int i = 0; i < symbols; ++i) {
            const int bits = lengths[i];
            if (bits == 0)
                continue;
            symbol[offset[bits]++] = quint16(i);
            const quint32 assigned = next[bits]++;
            if (bits > fastBits)
                continue;
            // Codes are sent from their first bit on, the reverse of how they
            // are read from the low end of the bit buffer.
            quint32 reversed = 0;
            for (int b = 0; b < bits; ++b)
                reversed |= ((assigned >> b) & 1u) << (bits - 1 - b);
            for (quint32 k = reversed; k < (1u << fastBits); k += 1u << bits)
                fast[k] = quint16(i | (bits << 9));
        }
        return true;
    }
};

// The input, bit by bit from the low end of each byte, over the pieces in turn.
struct BitReader {
    const QList<QByteArrayView> *pieces = nullptr;
    qsizetype piece = 0;
    qsizetype offset = 0;
    // The piece being read, and the last offset with eight bytes after it (-1: none).
    const char *data = nullptr;
    qsizetype eightBefore = -1;
    quint64 bits = 0;
    int count = 0;

    explicit BitReader(const QList<QByteArrayView> *input) : pieces(input) { skipEmpty(); }

    // Moves past pieces read to their end.
    void skipEmpty()
    {
        while (piece < pieces->size() && offset >= pieces->at(piece).size()) {
            ++piece;
            offset = 0;
        }
        const bool any = piece < pieces->size();
        data = any ? pieces->at(piece).data() : nullptr;
        eightBefore = any ? pieces->at(piece).size() - 8 : -1;
    }

    Q_ALWAYS_INLINE void refill()
    {
        // Eight bytes at once where the piece has them: the bytes beyond the
        // count are read again, to the same place, by the next refill.
        if (offset <= eightBefore) {
            bits |= qFromLittleEndian<quint64>(data + offset) << count;
            offset += (63 - count) >> 3;
            count |= 56;
            return;
        }
        refillSlowly();
    }

    // Byte by byte, across the end of a piece and up to the end of the input.
    Q_NEVER_INLINE void refillSlowly()
    {
        while (count <= 56) {
            skipEmpty();
            if (!data)
                return;
            bits |= quint64(quint8(data[offset++])) << count;
            count += 8;
        }
    }

    Q_ALWAYS_INLINE bool take(int wanted, quint32 &value)
    {
        if (count < wanted)
            refill();
        if (count < wanted)
            return false;
        value = quint32(bits & ((quint64(1) << wanted) - 1));
        bits >>= wanted;
        count -= wanted;
        return true;
    }

    // Drops the bits up to the next byte's start.
    void align()
    {
        bits >>= count % 8;
        count -= count % 8;
    }

    // The next symbol of `code`, or -1 when the input holds none.
    Q_ALWAYS_INLINE int decode(const Code &code)
    {
        if (count < maxBits)
            refill();
        const quint16 entry = code.fast[bits & ((1u << fastBits) - 1)];
        const int length = entry >> 9;
        if (entry == 0 || length > count)
            return decodeSlowly(code);
        bits >>= length;
        count -= length;
        return entry & 0x1FF;
    }

    // A code longer than the fast table's, bit by bit.
    Q_NEVER_INLINE int decodeSlowly(const Code &code)
    {
        int value = 0;
        int first = 0;
        int index = 0;
        for (int length = 1; length <= maxBits && length <= count; ++length) {
            value |= int((bits >> (length - 1)) & 1u);
            const int codes = code.count[length];
            if (value - codes < first) {
                bits >>= length;
                count -= length;
                return code.symbol[index + (value - first)];
            }
            index += codes;
            first = (first + codes) << 1;
            value <<= 1;
        }
        return -1;
    }
};

class Stream
{
public:
    Stream(const QList<QByteArrayView> &pieces, qint64 limit, const Inflater::Sink &sink)
        : m_limit(limit), m_sink(sink), m_in(&pieces), m_buffer(window + batch + longestMatch)
    {
    }

    std::optional<qint64> run()
    {
        if (!header())
            return std::nullopt;
        bool last = false;
        while (!last) {
            quint32 bits = 0;
            if (!m_in.take(3, bits))
                return std::nullopt;
            last = bits & 1u;
            const quint32 type = bits >> 1;
            bool ok = false;
            if (type == 0)
                ok = stored();
            else if (type == 1)
                ok = fixed();
            else if (type == 2)
                ok = dynamic();
            if (!ok)
                return std::nullopt;
        }
        if (!flush(true) || !checksum())
            return std::nullopt;
        return m_base + m_position;
    }

private:
    bool header()
    {
        quint32 method = 0;
        quint32 flags = 0;
        if (!m_in.take(8, method) || !m_in.take(8, flags))
            return false;
        // Deflate with a window of at most 32 KiB, a valid check, no preset dictionary.
        return (method & 0x0F) == 8 && (method >> 4) <= 7 && (method * 256 + flags) % 31 == 0 && !(flags & 0x20);
    }

    bool checksum()
    {
        m_in.align();
        quint32 stored = 0;
        for (int i = 0; i < 4; ++i) {
            quint32 byte = 0;
            if (!m_in.take(8, byte))
                return false;
            stored = (stored << 8) | byte;
        }
        return stored == ((m_sumB << 16) | m_sumA);
    }

    // --- Output -----------------------------------------------------------------------------

    // Hands on what has gathered and keeps the last window of it; at the end,
    // whatever is left.
    bool flush(bool end = false)
    {
        if (m_base + m_position > m_limit)
            return false;
        if (m_position > m_handed) {
            const uchar *data = m_buffer.data() + m_handed;
            const qsizetype size = m_position - m_handed;
            adler(data, size);
            if (!m_sink(data, size))
                return false;
            m_handed = m_position;
        }
        if (end || m_position <= window)
            return true;
        std::memmove(m_buffer.data(), m_buffer.data() + m_position - window, window);
        m_base += m_position - window;
        m_position = window;
        m_handed = window;
        return true;
    }

    void adler(const uchar *data, qsizetype size)
    {
        // 5552 bytes is the most that can be summed before the sums could overflow.
        quint32 a = m_sumA;
        quint32 b = m_sumB;
        while (size > 0) {
            const qsizetype run = std::min<qsizetype>(size, 5552);
            qsizetype i = 0;
            for (; i + 4 <= run; i += 4) {
                a += data[i];
                b += a;
                a += data[i + 1];
                b += a;
                a += data[i + 2];
                b += a;
                a += data[i + 3];
                b += a;
            }
            for (; i < run; ++i) {
                a += data[i];
                b += a;
            }
            a %= 65521;
            b %= 65521;
            data += run;
            size -= run;
        }
        m_sumA = a;
        m_sumB = b;
    }

    bool room(int needed)
    {
        return m_position + needed <= qsizetype(m_buffer.size()) - longestMatch || flush();
    }

    // --- Blocks -----------------------------------------------------------------------------

    bool stored()
    {
        m_in.align();
        quint32 length = 0;
        quint32 complement = 0;
        if (!m_in.take(16, length) || !m_in.take(16, complement) || length != (~complement & 0xFFFFu))
            return false;
        // The bytes already in the bit buffer come first, then the pieces.
        while (length > 0 && m_in.count >= 8) {
            quint32 byte = 0;
            if (!room(1) || !m_in.take(8, byte))
                return false;
            m_buffer[size_t(m_position++)] = uchar(byte);
            --length;
        }
        // Read past the bit buffer from here on (it is empty now): what it held
        // beyond its count goes.
        if (length > 0)
            m_in.bits = 0;
        while (length > 0) {
            m_in.skipEmpty();
            if (!m_in.data || !room(1))
                return false;
            const QByteArrayView piece = m_in.pieces->at(m_in.piece);
            const qsizetype space = qsizetype(m_buffer.size()) - longestMatch - m_position;
            const qsizetype run = std::min({qsizetype(length), piece.size() - m_in.offset, space});
            std::memcpy(m_buffer.data() + m_position, piece.data() + m_in.offset, size_t(run));
            m_position += run;
            m_in.offset += run;
            length -= quint32(run);
        }
        return true;
    }

    bool fixed()
    {
        static const std::pair<Code, Code> codes = [] {
            std::array<quint8, 288> lengths{};
            for (int i = 0; i < 288; ++i)
                lengths[size_t(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            std::pair<Code, Code> built;
            built.first.build(lengths.data(), 288, false, false);
            // All 32 five-bit codes: 30 and 31 are refused when they appear.
            lengths.fill(5);
            built.second.build(lengths.data(), 32, false, false);
            return built;
        }();
        return blockSymbols(codes.first, codes.second);
    }

    bool dynamic()
    {
        quint32 literals = 0;
        quint32 distances = 0;
        quint32 lengthCodes = 0;
        if (!m_in.take(5, literals) || !m_in.take(5, distances) || !m_in.take(4, lengthCodes))
            return false;
        literals += 257;
        distances += 1;
        lengthCodes += 4;
        if (literals > 286 || distances > 30)
            return false;
        std::array<quint8, 19> codeLengths{};
        for (quint32 i = 0; i < lengthCodes; ++i) {
            quint32 bits = 0;
            if (!m_in.take(3, bits))
                return false;
            codeLengths[codeLengthOrder[i]] = quint8(bits);
        }
        Code lengthCode;
        if (!lengthCode.build(codeLengths.data(), 19, true, false))
            return false;
        std::array<quint8, 286 + 30> lengths{};
        const quint32 total = literals + distances;
        quint32 filled = 0;
        while (filled < total) {
            const int symbol = m_in.decode(lengthCode);
            if (symbol < 0)
                return false;
            if (symbol < 16) {
                lengths[filled++] = quint8(symbol);
                continue;
            }
            quint8 value = 0;
            quint32 repeat = 0;
            quint32 extra = 0;
            if (symbol == 16) {
                if (filled == 0 || !m_in.take(2, extra))
                    return false;
                value = lengths[filled - 1];
                repeat = 3 + extra;
            } else if (symbol == 17) {
                if (!m_in.take(3, extra))
                    return false;
                repeat = 3 + extra;
            } else {
                if (!m_in.take(7, extra))
                    return false;
                repeat = 11 + extra;
            }
            if (filled + repeat > total)
                return false;
            while (repeat-- > 0)
                lengths[filled++] = value;
        }
        // A block must be able to end.
        if (lengths[256] == 0)
            return false;
        Code literalCode;
        Code distanceCode;
        if (!literalCode.build(lengths.data(), int(literals), false, false)
            || !distanceCode.build(lengths.data() + literals, int(distances), false, true))
            return false;
        return blockSymbols(literalCode, distanceCode);
    }

    // The symbols of one block, up to its end. The reader and the output's end
    // are kept in locals: a store into the output might otherwise be taken to
    // change them, and they would be read again after every byte.
    bool blockSymbols(const Code &literalCode, const Code &distanceCode)
    {
        BitReader in = m_in;
        qsizetype position = m_position;
        uchar *const buffer = m_buffer.data();
        const qsizetype full = qsizetype(m_buffer.size()) - longestMatch;
        // Hands on what has gathered; the buffer keeps its place, the end moves.
        const auto makeRoom = [&] {
            m_position = position;
            const bool ok = flush();
            position = m_position;
            return ok;
        };
        bool ok = false;
        for (;;) {
            int symbol = in.decode(literalCode);
            if (symbol < 0)
                break;
            if (symbol < 256) {
                if (position >= full && !makeRoom())
                    break;
                buffer[position++] = uchar(symbol);
                continue;
            }
            if (symbol == 256) {
                ok = true;
                break;
            }
            symbol -= 257;
            quint32 extra = 0;
            if (symbol >= 29 || !in.take(lengthExtra[size_t(symbol)], extra))
                break;
            const qsizetype length = lengthBase[size_t(symbol)] + extra;
            const int distanceSymbol = in.decode(distanceCode);
            if (distanceSymbol < 0 || distanceSymbol >= 30 || !in.take(distanceExtra[size_t(distanceSymbol)], extra))
                break;
            const qsizetype distance = distanceBase[size_t(distanceSymbol)] + extra;
            if (distance > m_base + position)
                break;
            if (position + length > full && !makeRoom())
                break;
            uchar *to = buffer + position;
            const uchar *from = to - distance;
            if (distance >= length) {
                std::memcpy(to, from, size_t(length));
            } else {
                for (qsizetype i = 0; i < length; ++i)
                    to[i] = from[i];
            }
            position += length;
        }
        m_in = in;
        m_position = position;
        return ok;
    }

    const qint64 m_limit;
    const Inflater::Sink &m_sink;
    BitReader m_in;

    std::vector<uchar> m_buffer;
    qsizetype m_position = 0;   // the end of the output in the buffer
    qsizetype m_handed = 0;     // how much of the buffer the sink has had
    qint64 m_base = 0;          // the output before the buffer's start
    quint32 m_sumA = 1;
    quint32 m_sumB = 0;
};

} // namespace

std::optional<qint64> Inflater::inflate(const QList<QByteArrayView> &pieces, qint64 limit, const Sink &sink)
{
    return Stream(pieces, limit, sink).run();
}
