#pragma once

#include <QByteArray>

// Whether bytes are a PNG image that a decoder reads whole, checked without
// decoding its pixels: the signature; every chunk whole, with its CRC; a valid
// IHDR first, a palette where the colour type needs one, the IDAT chunks
// together, IEND; and the image data inflated to exactly the size the header
// implies (each interlace pass too), every row beginning with a valid filter.
// What follows IEND is not read. Any thread.
class PNGCheck
{
public:
    // The most pixels an image may declare: a header may claim anything, and
    // nothing larger is decoded or kept.
    static constexpr qint64 pixelLimit = qint64(64) * 1024 * 1024;

    static bool decodes(const QByteArray &bytes);
};
