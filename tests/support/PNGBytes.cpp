/*
 * Composes PNG data in memory, as byte arrays that image() joins into a file. Nothing is
 * validated, so a test can pass a header, stream or checksum that does not fit the rest.
 */
#include "PNGBytes.h"

#include "TestSupport.h"

#include <QtEndian>

namespace {

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

}

QByteArray PNGBytes::signature()
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8);
}

QByteArray PNGBytes::chunk(const QByteArray &type, const QByteArray &data, quint32 crcChange)
{
    // The CRC covers type and data but not the length; a nonzero `crcChange` makes it wrong.
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data) + crcChange);
}

QByteArray PNGBytes::header(quint32 width, quint32 height, int bitDepth, int colourType, int interlace)
{
    QByteArray data = bigEndian(width) + bigEndian(height);
    data += char(bitDepth);
    data += char(colourType);
    data += QByteArray(2, '\0');
    data += char(interlace);
    return chunk("IHDR", data);
}

QByteArray PNGBytes::zlib(const QByteArray &raw, int level)
{
    // qCompress puts the length in front of the stream.
    return qCompress(raw, level).mid(4);
}

QByteArray PNGBytes::rows(int rows, int rowBytes, char value)
{
    QByteArray row(1 + rowBytes, value);
    row[0] = '\0';
    return row.repeated(rows);
}

QByteArray PNGBytes::image(const QByteArray &ihdr, const QByteArray &zlibStream, const QList<QByteArray> &before)
{
    QByteArray bytes = signature() + ihdr;
    for (const QByteArray &extra : before)
        bytes += extra;
    return bytes + chunk("IDAT", zlibStream) + chunk("IEND", {});
}

QByteArray PNGBytes::rgb(quint32 width, quint32 height)
{
    // With the default 8 by 4 pixels a row is 1 + 24 bytes, so 100 bytes are compressed.
    return image(header(width, height), zlib(rows(int(height), int(width) * 3)));
}
