/*
 * PNG files are put together chunk by chunk, so that a row can break one rule while the rest of
 * the file stays correct, and PNGCheck has to accept or refuse each. What it accepts is then read
 * by Qt's own decoder as a second opinion. The inflater is tested apart from PNG: first against
 * zlib on random streams, whole and damaged, then for how much output it hands on when a limit is
 * set.
 */
#include "Inflater.h"
#include "PNGBytes.h"
#include "PNGCheck.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

using namespace PNGBytes;

namespace {

// A PNG as Qt itself writes it. Colour and alpha vary from pixel to pixel, so the rows are not
// uniform. At a width of 21 a 1-bit row takes 3 bytes with 3 bits to spare, which tests the
// rounding up.
QByteArray written(QImage::Format format, int width = 13, int height = 7)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 19, y * 31, (x * y) & 0xFF, 128 + x));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(format).save(&buffer, "PNG");
    return bytes;
}

// An Adam7 image's rows of filter byte 0, pass by pass, for `bits` bits a pixel.
QByteArray interlacedRows(int width, int height, int bits)
{
    // For each pass: first column, first row, column step, row step.
    static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray raw;
    for (const auto &pass : passes) {
        // Rounds up: at width 5 the second pass starts at column 4 and has (5 - 4 + 7) / 8 = 1
        // column, at width 1 it has 4 / 8 = 0.
        const int columns = (width - pass[0] + pass[2] - 1) / pass[2];
        const int lines = (height - pass[1] + pass[3] - 1) / pass[3];
        // A pass without pixels adds nothing at all, not even filter bytes. The 1×1 image has just
        // its first pass.
        if (columns > 0 && lines > 0)
            raw += PNGBytes::rows(lines, (columns * bits + 7) / 8, '\x5a');
    }
    return raw;
}

QByteArray withoutLast(const QByteArray &bytes, int count)
{
    return bytes.left(bytes.size() - count);
}

} // namespace

// Whether a PNG decodes, checked without a decoder: whole images of every kind
// pass, and every way a file can be cut, damaged or forged is refused.
class PNGCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodes");
        // Four rows of 8 pixels at 3 bytes, each behind its filter byte: 4 × 25 = 100 bytes.
        const QByteArray rgbRows = rows(4, 24);
        const QByteArray whole = rgb();

        QTest::newRow("RGB") << whole << true;
        // Level 0 stores the data uncompressed, which takes another path through the inflater than
        // coded blocks.
        QTest::newRow("RGB, stored blocks") << image(header(8, 4), zlib(rgbRows, 0)) << true;
        QTest::newRow("Qt's RGB32") << written(QImage::Format_RGB32) << true;
        QTest::newRow("Qt's ARGB32") << written(QImage::Format_ARGB32) << true;
        QTest::newRow("Qt's palette") << written(QImage::Format_Indexed8) << true;
        QTest::newRow("Qt's 16-bit grey") << written(QImage::Format_Grayscale16) << true;
        QTest::newRow("Qt's 16-bit RGBA") << written(QImage::Format_RGBA64) << true;
        QTest::newRow("Qt's 1-bit") << written(QImage::Format_Mono, 21, 3) << true;
        // Four colours of 3 bytes, exactly as many as 2 bits can address.
        const QByteArray palette = chunk("PLTE", QByteArray(12, '\x7f'));
        QTest::newRow("2-bit palette") << image(header(5, 3, 2, 3), zlib(rows(3, 2, '\x1b')), {palette}) << true;
        QTest::newRow("interlaced RGB") << image(header(5, 11, 8, 2, 1), zlib(interlacedRows(5, 11, 24))) << true;
        QTest::newRow("interlaced 1×1 1-bit grey") << image(header(1, 1, 1, 0, 1), zlib(interlacedRows(1, 1, 1)))
                                                   << true;
        QTest::newRow("interlaced 16-bit RGBA")
            << image(header(9, 9, 16, 6, 1), zlib(interlacedRows(9, 9, 64))) << true;
        const QByteArray stream = zlib(rgbRows);
        // The stream is cut after 5 bytes, inside the compressed data, so it must be read on
        // across the chunk border.
        QTest::newRow("image data over two chunks")
            << signature() + header(8, 4) + chunk("IDAT", stream.left(5)) + chunk("IDAT", stream.mid(5))
                   + chunk("IEND", {})
            << true;
        QTest::newRow("ancillary chunk") << image(header(8, 4), stream, {chunk("tEXt", "Title\0x")}) << true;
        QTest::newRow("bytes after IEND") << whole + "trailing" << true;

        QTest::newRow("signature only") << signature() << false;
        QTest::newRow("cut in the image data") << whole.left(whole.size() / 2) << false;
        // IEND is 12 bytes: length, type and CRC of 4 each, with no data. The next row leaves the
        // chunk but cuts its CRC.
        QTest::newRow("cut before IEND") << withoutLast(whole, 12) << false;
        QTest::newRow("cut in IEND") << withoutLast(whole, 2) << false;
        QTest::newRow("image data CRC") << signature() + header(8, 4) + chunk("IDAT", stream, 1) + chunk("IEND", {})
                                        << false;
        // The chunk's last byte belongs to its CRC. Replacing it keeps every length right, so the
        // sum alone is wrong.
        QTest::newRow("IHDR CRC") << signature() + withoutLast(header(8, 4), 1) + "!" + chunk("IDAT", stream)
                                         + chunk("IEND", {})
                                  << false;
        QTest::newRow("ancillary CRC") << image(header(8, 4), stream, {chunk("tEXt", "a\0b", 1)}) << false;
        // The first two bytes are a valid zlib header, so the refusal has to come from the
        // compressed data behind it.
        QTest::newRow("forged: garbage image data")
            << image(header(8, 4), QByteArray("x\x9c garbage garbage")) << false;
        // 0x78BB is 30,907 = 31 × 997, so the header's own check holds. What is wrong is the bit
        // that asks for a dictionary, which PNG does not allow.
        QTest::newRow("forged: preset dictionary") << image(header(8, 4), QByteArray("\x78\xbb") + stream.mid(2))
                                                   << false;
        // Loses the 4 bytes of the checksum and 2 before them. The chunk is built around the
        // shortened stream, so its CRC is right.
        QTest::newRow("stream cut, chunk whole") << image(header(8, 4), withoutLast(stream, 6)) << false;
        QByteArray wrongSum = stream;
        wrongSum[wrongSum.size() - 1] = char(wrongSum.back() ^ 1);
        QTest::newRow("checksum wrong") << image(header(8, 4), wrongSum) << false;
        QTest::newRow("a row short") << image(header(8, 4), zlib(rows(3, 24))) << false;
        QTest::newRow("a byte long") << image(header(8, 4), zlib(rgbRows + "x")) << false;
        QByteArray badFilter = rgbRows;
        // Rows are 25 bytes long here, so offset 25 is the filter byte of the second row. PNG
        // defines filters 0 to 4.
        badFilter[25] = '\x05';
        QTest::newRow("filter 5") << image(header(8, 4), zlib(badFilter)) << false;
        // Without interlacing the rows take 11 × 16 = 176 bytes. Over the seven passes the same
        // image has 22 rows and needs 165 + 22 = 187.
        QTest::newRow("interlaced, rows as if not") << image(header(5, 11, 8, 2, 1), zlib(rows(11, 15))) << false;
        QTest::newRow("palette missing") << image(header(5, 3, 2, 3), zlib(rows(3, 2))) << false;
        QTest::newRow("palette for grey") << image(header(5, 3, 8, 0), zlib(rows(3, 5)), {palette}) << false;
        QTest::newRow("palette after the data")
            << signature() + header(5, 3, 2, 3) + chunk("IDAT", zlib(rows(3, 2))) + palette + chunk("IEND", {})
            << false;
        // An upper-case first letter marks a chunk as critical: a reader that does not know it
        // must give up, whereas tEXt may be skipped.
        QTest::newRow("unknown critical chunk") << image(header(8, 4), stream, {chunk("ZZZZ", "?")}) << false;
        QTest::newRow("chunk between the data")
            << signature() + header(8, 4) + chunk("IDAT", stream.left(5)) + chunk("tEXt", "a\0b")
                   + chunk("IDAT", stream.mid(5)) + chunk("IEND", {})
            << false;
        QTest::newRow("IHDR not first") << signature() + chunk("tEXt", "a\0b") + header(8, 4) + chunk("IDAT", stream)
                                               + chunk("IEND", {})
                                        << false;
        // The rows have the right size for 16 bits, 5 × 2 = 10 bytes, so the refusal is for the
        // depth, which a palette image cannot have.
        QTest::newRow("16-bit palette") << image(header(5, 3, 16, 3), zlib(rows(3, 10)), {palette}) << false;
        QTest::newRow("zero width") << image(header(0, 4), zlib(QByteArray(4, '\0'))) << false;
        // The pixel bound: 64 Mi pixels at most.
        QTest::newRow("8192×8192, at the bound") << image(header(8192, 8192, 1, 0), zlib(rows(8192, 1024, '\0'), 9))
                                                 << true;
        // The rows are complete for this width, (8193 + 7) / 8 = 1025 bytes, so nothing but the
        // bound can refuse it.
        QTest::newRow("8193×8192, over it") << image(header(8193, 8192, 1, 0), zlib(rows(8192, 1025, '\0'), 9))
                                            << false;
        // 10,000,000,000 pixels do not fit in 32 bits, so a product that wrapped round could slip
        // under the bound.
        QTest::newRow("huge declared, little data") << image(header(100000, 100000), stream) << false;
    }

    void decodes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        QCOMPARE(PNGCheck::decodes(bytes), decodes);
        // What passes, a decoder reads (if it fits in Qt's bound of memory).
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer, "png");
        // Multiplied as 64-bit numbers. The row at the pixel bound is left out here, being above
        // 16 Mi pixels.
        if (decodes && qint64(reader.size().width()) * reader.size().height() < 4096 * 4096)
            QVERIFY(!reader.read().isNull());
    }

    // The inflater answers as zlib does: for whole streams of every level and
    // for streams with bits flipped, bytes changed or their end cut off.
    void inflaterAgreesWithZlib()
    {
        // With a fixed seed, a round number named in the failure message leads back to the same
        // stream.
        QRandomGenerator random(2024);
        // zlib's refusals are reported as warnings: not wanted in the log here.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        // Counted instead of checked inside the loop: a failing check would return at once and
        // leave the silent message handler installed.
        int disagreements = 0;
        QStringList examples;
        for (int round = 0; round < 600; ++round) {
            const int size = int(random.bounded(120000));
            // From 1 to 256 different byte values: few give long repeats, many give data that
            // hardly compresses.
            const int letters = 1 + int(random.bounded(256));
            QByteArray raw(size, '\0');
            for (int i = 0; i < size; ++i)
                raw[i] = char(random.bounded(letters));
            // Repeats far back, for distances up to the window.
            if (round % 3 == 0) {
                // Starts at 30,000 because a copy reaches back up to 30,000 bytes, which at that
                // point is index 0. Such distances stay within the 32,768 of the window.
                for (int i = 30000; i < size; ++i)
                    raw[i] = raw[i - 1 - int(random.bounded(30000))];
            }
            QByteArray stream = zlib(raw, round % 10);
            if (round % 2 == 1) {
                // Up to three edits. A cut at 0 empties the stream, and the loop must then end, as
                // no position is left to draw.
                for (int edit = 0; edit < 3 && !stream.isEmpty(); ++edit) {
                    const int at = int(random.bounded(int(stream.size())));
                    switch (random.bounded(3)) {
                    case 0:
                        stream[at] = char(stream[at] ^ (1 << random.bounded(8)));
                        break;
                    case 1:
                        stream.truncate(at);
                        break;
                    default:
                        // May write the byte already there, so an edited stream can still be
                        // whole. That is why zlib's answer is the measure, not the edit.
                        stream[at] = char(random.bounded(256));
                    }
                }
            }
            QByteArray prefixed(4, '\0');
            // qUncompress expects the uncompressed size as 4 big-endian bytes before the stream.
            qToBigEndian(quint32(size), prefixed.data());
            const QByteArray expected = qUncompress(prefixed + stream);
            QByteArray output;
            // The limit leaves room above the original size, since a damaged stream may inflate to
            // more than was packed.
            const std::optional<qint64> inflated =
                Inflater::inflate({stream}, qint64(size) * 4 + 1024, [&output](const uchar *data, qsizetype count) {
                    output.append(reinterpret_cast<const char *>(data), count);
                    return true;
                });
            // zlib gives an empty result for a damaged stream (and for an empty one).
            const bool zlibRead = !expected.isEmpty() || (size == 0 && inflated);
            // Three things must match: the verdict, the bytes, and the returned count against the
            // bytes handed on. After a refusal the partial output is not compared.
            if (zlibRead != inflated.has_value() || (inflated && (output != expected || *inflated != output.size()))) {
                ++disagreements;
                examples << QString::number(round);
            }
        }
        qInstallMessageHandler(previous);
        QVERIFY2(disagreements == 0, qPrintable(examples.join(u' ')));
    }

    // A few kilobytes that would inflate to 64 MiB are stopped soon after the
    // limit: the output handed on stays near it.
    void inflaterStopsAtTheLimit()
    {
        const QByteArray stream = zlib(QByteArray(64 * 1024 * 1024, '\0'), 9);
        // Makes sure the input really is tiny beside its output, or the limit would prove little.
        QVERIFY(stream.size() < 100 * 1024);
        qint64 handed = 0;
        const auto count = [&handed](const uchar *, qsizetype size) {
            handed += size;
            // The receiver never asks to stop, so only the limit can end the first run.
            return true;
        };
        QCOMPARE(Inflater::inflate({stream}, 1024 * 1024, count), std::nullopt);
        QVERIFY2(handed <= 1024 * 1024, qPrintable(QString::number(handed)));
        handed = 0;
        // The limit is inclusive: output of exactly that size succeeds and arrives whole.
        QCOMPARE(Inflater::inflate({stream}, 64 * 1024 * 1024, count), 64 * 1024 * 1024);
        QCOMPARE(handed, 64 * 1024 * 1024);
    }
};

// QImage and its PNG reader and writer work without a GUI application, so the test needs no
// display.
QTEST_GUILESS_MAIN(PNGCheckTest)
#include "tst_pngcheck.moc"
