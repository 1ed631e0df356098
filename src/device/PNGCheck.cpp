/*
 * Walks the chunks of a PNG in one pass, then streams the image data through the inflater to test
 * its length and its row filters. decodes() drives the work: no chunk is accepted before
 * readHeader() has accepted the header, Rows turns that header into the expected row sizes, and
 * FilterBytes follows the inflated output against those sizes without storing it. Image data is
 * collected as views into the caller's bytes, so these must stay alive until inflation ends. The
 * first broken rule ends the check with false.
 */
#include "PNGCheck.h"

#include "Inflater.h"

#include <QtEndian>

#include <array>
#include <optional>

namespace {

quint32 bigEndian(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Standard CRC-32 in its reflected form: the register starts with all bits set and is inverted at
// the end.
quint32 crc(const uchar *data, qsizetype size)
{
    // Eight bytes a step (slicing by eight): the check reads megabytes.
    static const std::array<std::array<quint32, 256>, 8> tables = [] {
        std::array<std::array<quint32, 256>, 8> built{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            built[0][n] = c;
        }
        // Table t gives the effect of a byte that is followed by t zero bytes. Each entry is
        // derived from the table before it, so table 0 must be complete first.
        for (quint32 n = 0; n < 256; ++n) {
            for (size_t t = 1; t < 8; ++t)
                built[t][n] = (built[t - 1][n] >> 8) ^ built[0][built[t - 1][n] & 0xFFu];
        }
        return built;
    }();
    quint32 c = 0xFFFFFFFFu;
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        // The running value is folded into the first four bytes only. The first byte has seven
        // more after it in this step, so it uses table 7, and the last uses table 0; little-endian
        // reads keep that order on every host.
        const quint32 low = c ^ qFromLittleEndian<quint32>(data + i);
        const quint32 high = qFromLittleEndian<quint32>(data + i + 4);
        c = tables[7][low & 0xFFu] ^ tables[6][(low >> 8) & 0xFFu] ^ tables[5][(low >> 16) & 0xFFu]
            ^ tables[4][low >> 24] ^ tables[3][high & 0xFFu] ^ tables[2][(high >> 8) & 0xFFu]
            ^ tables[1][(high >> 16) & 0xFFu] ^ tables[0][high >> 24];
    }
    // The last one to seven bytes go singly: the 17 bytes of an IHDR type and content take two
    // steps above and one here.
    for (; i < size; ++i)
        c = tables[0][(c ^ data[i]) & 0xFFu] ^ (c >> 8);
    return ~c;
}

struct Header {
    quint32 width = 0;
    quint32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    bool interlaced = false;
};

// Reads 13 bytes without a bounds check, so the caller must have tested the chunk length first.
std::optional<Header> readHeader(const uchar *data)
{
    Header header;
    header.width = bigEndian(data);
    header.height = bigEndian(data + 4);
    header.bitDepth = data[8];
    header.colourType = data[9];
    // Capping both sides at 31 bits also keeps the product in the next test within qint64.
    if (header.width == 0 || header.height == 0 || header.width > 0x7FFFFFFFu || header.height > 0x7FFFFFFFu)
        return std::nullopt;
    if (qint64(header.width) * header.height > PNGCheck::pixelLimit)
        return std::nullopt;
    // Compression and filter method 0; interlace none or Adam7.
    if (data[10] != 0 || data[11] != 0 || data[12] > 1)
        return std::nullopt;
    header.interlaced = data[12] == 1;
    const int depth = header.bitDepth;
    bool valid = false;
    switch (header.colourType) {
    case 0:
        valid = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        break;
    case 3:
        valid = depth == 1 || depth == 2 || depth == 4 || depth == 8;
        break;
    case 2:
    case 4:
    case 6:
        valid = depth == 8 || depth == 16;
        break;
    default:
        break;
    }
    if (!valid)
        return std::nullopt;
    return header;
}

int channels(int colourType)
{
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// The rows of the image data, pass by pass: each row's length with its filter
// byte, and how many rows of it.
struct Rows {
    struct Pass {
        qint64 rowBytes = 0;
        qint64 rows = 0;
    };
    QList<Pass> passes;
    qint64 total = 0;

    explicit Rows(const Header &header)
    {
        const qint64 bits = qint64(channels(header.colourType)) * header.bitDepth;
        const auto add = [&](qint64 width, qint64 height) {
            // A small interlaced image leaves some passes empty, and an empty pass has no rows and
            // no filter bytes. A 1x1 image has data in the first pass only.
            if (width <= 0 || height <= 0)
                return;
            // Pixels are packed and rounded up to whole bytes, plus one filter byte: 10 pixels of
            // 1 bit give 1 + 17 / 8 = 3.
            const qint64 rowBytes = 1 + (width * bits + 7) / 8;
            passes.append({rowBytes, height});
            total += rowBytes * height;
        };
        if (!header.interlaced) {
            add(header.width, header.height);
            return;
        }
        // Adam7: each pass's first column and row, and its steps.
        static constexpr std::array<std::array<int, 4>, 7> adam7{{
            {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
        }};
        // Rounds up the count of columns and rows a pass touches. For the second pass (x 4, step
        // 8), width 5 gives (5 - 4 + 7) / 8 = 1 and width 4 gives 0.
        for (const auto &[x, y, dx, dy] : adam7)
            add((qint64(header.width) - x + dx - 1) / dx, (qint64(header.height) - y + dy - 1) / dy);
    }
};

// Follows the inflated data and checks the filter byte that begins each row.
class FilterBytes
{
public:
    // Keeps a reference, so the Rows object must outlive this one.
    explicit FilterBytes(const Rows &rows) : m_rows(rows)
    {
        if (!m_rows.passes.isEmpty())
            m_left = m_rows.passes.first().rows;
    }

    // Pieces may be cut anywhere, so both positions count from the start of the whole output. With
    // 3-byte rows and 4-byte pieces, the first call tests bytes 0 and 3 and leaves m_next at 6;
    // the second begins at 4 and tests its index 2.
    bool take(const uchar *data, qsizetype size)
    {
        const qint64 end = m_start + size;
        while (m_pass < m_rows.passes.size() && m_next < end) {
            if (data[m_next - m_start] > 4)
                return false;
            m_next += m_rows.passes.at(m_pass).rowBytes;
            // The row count is reloaded only while another pass follows; after the last one m_pass
            // ends the loop, and further bytes are not tested here.
            if (--m_left == 0 && ++m_pass < m_rows.passes.size())
                m_left = m_rows.passes.at(m_pass).rows;
        }
        m_start = end;
        return true;
    }

private:
    const Rows &m_rows;
    qsizetype m_pass = 0;
    qint64 m_left = 0;
    qint64 m_next = 0;   // where the next row begins in the output
    qint64 m_start = 0;  // where the piece being read begins
};

} // namespace

bool PNGCheck::decodes(const QByteArray &bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.startsWith(signature))
        return false;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype at = signature.size();
    std::optional<Header> header;
    bool palette = false;
    bool imageData = false;
    bool imageDataEnded = false;
    QList<QByteArrayView> pieces;
    for (;;) {
        // Length, type and CRC take 12 bytes around the content. Running out of data before IEND
        // also ends here.
        if (size - at < 12)
            return false;
        const quint32 length = bigEndian(data + at);
        // Subtracting from the remaining size, which is at least 12 here, avoids an overflow that
        // adding to the position could cause.
        if (length > 0x7FFFFFFFu || qint64(length) > size - at - 12)
            return false;
        const uchar *type = data + at + 4;
        const uchar *content = type + 4;
        for (int i = 0; i < 4; ++i) {
            const uchar c = type[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                return false;
        }
        // The CRC covers the type and the content, but not the length field.
        if (crc(type, 4 + qsizetype(length)) != bigEndian(content + length))
            return false;
        at += 12 + qsizetype(length);
        const QByteArrayView name(reinterpret_cast<const char *>(type), 4);
        if (!header) {
            // The length test must come before readHeader(). Once a header is held, a second IHDR
            // reaches the unknown capital-letter rule below and is refused.
            if (name != "IHDR" || length != 13 || !(header = readHeader(content)))
                return false;
            continue;
        }
        if (name == "IDAT") {
            if (imageDataEnded)
                return false;
            imageData = true;
            pieces.append(QByteArrayView(reinterpret_cast<const char *>(content), length));
            continue;
        }
        // Any other chunk after image data closes the run, so a later IDAT is refused.
        if (imageData)
            imageDataEnded = true;
        if (name == "IEND") {
            if (length != 0)
                return false;
            break;
        }
        if (name == "PLTE") {
            const int colourType = header->colourType;
            // An entry takes three bytes, and an indexed image may not have more entries than its
            // depth can address: depth 2 allows 4 entries, or 12 bytes.
            if (palette || imageData || colourType == 0 || colourType == 4 || length == 0 || length % 3 != 0
                || length / 3 > 256 || (colourType == 3 && length / 3 > (1u << header->bitDepth)))
                return false;
            palette = true;
            continue;
        }
        // A chunk a decoder must understand (its first letter capital) that we
        // do not know: no decoder reads the image.
        if (type[0] < 'a')
            return false;
    }
    if (!imageData || (header->colourType == 3 && !palette))
        return false;

    const Rows rows(*header);
    FilterBytes filters(rows);
    const std::optional<qint64> inflated = Inflater::inflate(
        pieces, rows.total, [&filters](const uchar *output, qsizetype count) { return filters.take(output, count); });
    // An empty optional compares unequal to a number, so both a missing result and a different
    // count give false.
    return inflated == rows.total;
}
