#pragma once

#include <QByteArrayView>
#include <QList>
#include <functional>
#include <optional>

// Inflates one zlib stream (a deflate stream behind its two-byte header and
// followed by its Adler-32 checksum) without keeping its output: the output is
// handed to a sink piece by piece, in order, and only the last 32 KiB it may
// refer back to are held. Everything zlib refuses is refused: a damaged header,
// a preset dictionary, an invalid block type or code, a distance reaching
// before the start, a stream that ends early, a wrong checksum.
class Inflater
{
public:
    // Takes the next piece of output; false stops the inflating as failed.
    using Sink = std::function<bool(const uchar *data, qsizetype size)>;

    // The number of bytes the stream inflates to, or none when it is damaged,
    // cut short, or would inflate to more than `limit` bytes (given at most a
    // few hundred KiB beyond it, so a stream of a few bytes that would fill
    // gigabytes is stopped early). `pieces` are read as one stream, in order;
    // bytes after the stream's end are not read.
    static std::optional<qint64> inflate(const QList<QByteArrayView> &pieces, qint64 limit, const Sink &sink);
};
