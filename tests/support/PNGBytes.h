#pragma once

#include <QByteArray>
#include <QList>

// PNG files built byte by byte, whole or damaged as a test needs.
namespace PNGBytes {

// The 8-byte signature.
QByteArray signature();

// One chunk: length, type, data and CRC (`crcChange` is added to the CRC).
QByteArray chunk(const QByteArray &type, const QByteArray &data, quint32 crcChange = 0);

// The IHDR chunk.
QByteArray header(quint32 width, quint32 height, int bitDepth = 8, int colourType = 2, int interlace = 0);

// `raw` as a zlib stream (qCompress's level: 0 stores it, 9 compresses most).
QByteArray zlib(const QByteArray &raw, int level = -1);

// Rows of filter byte 0 and `rowBytes` bytes of `value`, `rows` of them.
QByteArray rows(int rows, int rowBytes, char value = '\x40');

// A whole PNG: the signature, IHDR, the chunks `before` (a palette, say), one
// IDAT of `zlibStream`, IEND.
QByteArray image(const QByteArray &ihdr, const QByteArray &zlibStream, const QList<QByteArray> &before = {});

// A small 8-bit RGB image, whole.
QByteArray rgb(quint32 width = 8, quint32 height = 4);

}
