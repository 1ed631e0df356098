/*
 * Assembles small resource tables from type chunks and checks two readers: one resolves an app
 * label reference to text, the other lists the screen densities of the table. Label tests vary the
 * chunks, their order and the language preferences, then query an ID through the shared string
 * list. The two readers report trouble differently: the label lookup returns no value, whereas the
 * density parser throws and densityError turns that into text. Tests of broken tables patch bytes
 * at fixed offsets, so these depend on the header sizes the builders produce.
 */
#include "ADBError.h"
#include "APKParser.h"
#include "AppLabelResources.h"
#include "ResourceBytes.h"
#include "ResourceDensityParser.h"

#include <QElapsedTimer>
#include <QTest>

using namespace ResourceBytes;

namespace {

// The density parser reports a broken resource table with the same text as a broken manifest.
const QString invalidMessage = QStringLiteral("Could not parse AndroidManifest.xml. Choose a valid APK file.");
// An ID is read as package 0x7f, type 0x01, entry 0x0000. This is the one a chunk from stringChunk
// provides once labelTable has wrapped it.
const QString labelReference = QStringLiteral("@0x7f010000");

// Strings of the label tables, by index.
const QStringList labelStrings{"Default", "中文（简体）", "中文（繁體）", "English (US)", "English", "Français", "", "Fallback"};

// Makes a chunk with one entry, ID 0, of data type 0x03, a string index. Empty language and
// country give the default configuration. The index is not checked, which lets a test pass one
// outside the pool.
TypeChunk stringChunk(const char *language, const char *country, quint32 stringIndex)
{
    TypeChunk chunk;
    chunk.language = language;
    chunk.country = country;
    chunk.entryCount = 1;
    chunk.entries = {{0, 0x03, stringIndex}};
    return chunk;
}

// Keeps the chunks in the order given. That order is part of a test's input, since the earlier of
// two equally good chunks wins.
QByteArray labelTable(const QList<TypeChunk> &chunks)
{
    QList<QByteArray> children;
    for (const TypeChunk &chunk : chunks)
        children << typeChunk(chunk);
    return table({stringPool(labelStrings, true), package(0x7f, children)});
}

// Discards the parsed list and keeps only the outcome; the bracketed text marks success.
QString densityError(const QByteArray &bytes)
{
    try {
        ResourceDensityParser::parse(bytes);
    } catch (const ADBError &error) {
        return error.message();
    }
    return QStringLiteral("(parsed)");
}

} // namespace

class ResourceTableTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scoring_data()
    {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QStringList>("preferences");
        QTest::addColumn<QString>("expected");
        // The best match stands last, so a lookup that simply took the first chunk would fail. The
        // next rows each drop the previous winner, which walks down the ranking.
        const QStringList all{"default", "fr", "en", "en-US", "zh-TW", "zh-CN"};
        const QStringList preferred{"zh-Hans-CN", "en-US"};
        // As the row names have it, a language match gives 100 for the first preference and 96 for
        // the second, and a matching country adds 2. So zh-CN gets 100 + 2, zh-TW 100, en-US 96 +
        // 2 and en 96.
        QTest::newRow("zh-CN scores 102") << all << preferred << labelStrings[1];
        QTest::newRow("zh-TW scores 100") << QStringList{"default", "fr", "en", "en-US", "zh-TW"} << preferred
                                          << labelStrings[2];
        QTest::newRow("en-US scores 98") << QStringList{"default", "fr", "en", "en-US"} << preferred << labelStrings[3];
        QTest::newRow("en scores 96") << QStringList{"default", "fr", "en"} << preferred << labelStrings[4];
        // The default is listed second and still wins, because its score of 1 beats the 0 of an
        // unwanted language.
        QTest::newRow("default scores 1") << QStringList{"fr", "default"} << preferred << labelStrings[0];
        // An empty expectation means no label at all: a chunk scoring 0 is never a fallback.
        QTest::newRow("fr alone scores 0") << QStringList{"fr"} << preferred << QString();
        QTest::newRow("no preferences: default only") << all << QStringList{} << labelStrings[0];
        QTest::newRow("underscore separators") << all << QStringList{"zh_Hans_CN"} << labelStrings[1];
        QTest::newRow("equal scores: earlier chunk wins") << QStringList{"zh-TW", "zh-CN"} << QStringList{"zh"}
                                                          << labelStrings[2];
        QTest::newRow("language letters are exact") << all << QStringList{"ZH-CN", "FR"} << labelStrings[0];
        QStringList many(20, QStringLiteral("de"));
        // mid() returns a copy, so "fr" is the twentieth preference here and the list itself is
        // unchanged. The next row appends to the list of twenty, which puts "fr" in place 21. With
        // no default chunk present, ignoring it leaves no result.
        QTest::newRow("twenty preferences count") << QStringList{"fr"} << (many.mid(0, 19) << "fr") << labelStrings[5];
        QTest::newRow("the twenty-first is ignored") << QStringList{"fr"} << (many << "fr") << QString();
    }

    void scoring()
    {
        QFETCH(QStringList, chunks);
        QFETCH(QStringList, preferences);
        QFETCH(QString, expected);
        const QHash<QString, TypeChunk> known{
            {"default", stringChunk("", "", 0)}, {"zh-CN", stringChunk("zh", "CN", 1)},
            {"zh-TW", stringChunk("zh", "TW", 2)}, {"en-US", stringChunk("en", "US", 3)},
            {"en", stringChunk("en", "", 4)},     {"fr", stringChunk("fr", "", 5)},
        };
        QList<TypeChunk> list;
        // A name not in the hash would yield a default-constructed chunk without any warning, so
        // row names must match the keys above.
        for (const QString &name : chunks)
            list << known.value(name);
        const auto label = AppLabelResources::resolve(labelTable(list), labelReference, preferences);
        QCOMPARE(label.value_or(QString()), expected);
        // value_or makes an absent label look like an empty one; this line tells them apart.
        QCOMPARE(label.has_value(), !expected.isEmpty());
    }

    void references()
    {
        // ID 0 → ID 1 → ID 2 = "Default"; a cycle 3 → 4 → 3 falls back to 3's next candidate.
        TypeChunk preferred = stringChunk("en", "", 0);
        // The entry count is one above the highest ID. IDs not listed have no entry in that chunk,
        // so ID 2 is found only in the fallback chunk.
        preferred.entryCount = 5;
        preferred.entries = {{0, 0x01, 0x7f010001}, {1, 0x01, 0x7f010002}, {3, 0x01, 0x7f010004},
                             {4, 0x01, 0x7f010003}};
        TypeChunk fallback = stringChunk("", "", 0);
        fallback.entryCount = 5;
        fallback.entries = {{2, 0x03, 0}, {3, 0x03, 7}};
        const QByteArray bytes = labelTable({preferred, fallback});
        // Each step searches all chunks again: IDs 0 and 1 come from the English chunk, ID 2 from
        // the default one.
        QCOMPARE(AppLabelResources::resolve(bytes, "@0x7f010000", {"en"}), std::optional<QString>("Default"));
        QCOMPARE(AppLabelResources::resolve(bytes, "@0x7f010003", {"en"}), std::optional<QString>("Fallback"));
        // Upper-case hexadecimal digits are accepted, unlike an upper-case X in the prefix.
        QCOMPARE(AppLabelResources::resolve(bytes, "@0x7F010002", {}), std::optional<QString>("Default"));
    }

    void chainLength_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("found");
        QTest::newRow("15 steps") << 15 << true;
        QTest::newRow("16 steps") << 16 << false;
    }

    void chainLength()
    {
        QFETCH(int, steps);
        QFETCH(bool, found);
        TypeChunk chunk = stringChunk("", "", 0);
        // One more ID than there are steps, because the last holds the string. Fifteen steps visit
        // 16 IDs and succeed; sixteen would need a seventeenth, which is beyond the limit.
        chunk.entryCount = quint16(steps + 1);
        chunk.entries.clear();
        // Entry i refers to i + 1, so the chain begins at the label reference and ends at string
        // 4.
        for (int i = 0; i < steps; ++i)
            chunk.entries << Entry{quint16(i), 0x01, quint32(0x7f010000 + i + 1)};
        chunk.entries << Entry{quint16(steps), 0x03, 4};
        const auto label = AppLabelResources::resolve(labelTable({chunk}), labelReference, {});
        QCOMPARE(label.has_value(), found);
    }

    void passedOverCandidates()
    {
        // Empty strings, indexes beyond the pool, other data types and complex
        // entries are passed over in favour of the next candidate.
        TypeChunk empty = stringChunk("en", "US", 6);
        TypeChunk beyond = stringChunk("en", "", 99);
        TypeChunk integer = stringChunk("en", "", 0);
        integer.entries = {{0, 0x10, 5}};
        TypeChunk complex = stringChunk("en", "", 1);
        complex.entries[0].flags = 0x0001;
        // For en-US the first chunk ranks highest, the next three match by language alone and the
        // default comes last. All four unusable candidates are therefore tried before "Fallback"
        // is reached.
        const QByteArray bytes = labelTable({empty, beyond, integer, complex, stringChunk("", "", 7)});
        QCOMPARE(AppLabelResources::resolve(bytes, labelReference, {"en-US"}), std::optional<QString>("Fallback"));
    }

    void entryLayouts()
    {
        TypeChunk sparse = stringChunk("", "", 0);
        sparse.sparse = true;
        sparse.entries = {{3, 0x03, 4}, {9, 0x03, 5}};
        TypeChunk offsets16 = stringChunk("", "", 0);
        offsets16.offsets16 = true;
        offsets16.entryCount = 12;
        offsets16.entries = {{11, 0x03, 7}};
        // The IDs of the two chunks do not overlap, so each query shows which layout was read: 3
        // and 9 the sparse one, 11 the one with 16-bit offsets. ID 4 has no entry in either.
        const QByteArray bytes = labelTable({sparse, offsets16});
        QCOMPARE(AppLabelResources::resolve(bytes, "@0x7f010009", {}), std::optional<QString>("Français"));
        QCOMPARE(AppLabelResources::resolve(bytes, "@0x7f010003", {}), std::optional<QString>("English"));
        QCOMPARE(AppLabelResources::resolve(bytes, "@0x7f01000b", {}), std::optional<QString>("Fallback"));
        QCOMPARE(AppLabelResources::resolve(bytes, "@0x7f010004", {}), std::nullopt);

        // Sparse slots out of order, one entry named twice: file order still rules.
        TypeChunk unordered = stringChunk("", "", 0);
        unordered.sparse = true;
        // The first entry for ID 9 is the empty string, so the second one supplies the text. ID 3
        // stands after 9, and a search that relied on ascending IDs could miss it.
        unordered.entries = {{9, 0x03, 6}, {3, 0x03, 1}, {9, 0x03, 2}};
        const QByteArray other = labelTable({unordered});
        QCOMPARE(AppLabelResources::resolve(other, "@0x7f010003", {}), std::optional<QString>(labelStrings[1]));
        QCOMPARE(AppLabelResources::resolve(other, "@0x7f010009", {}), std::optional<QString>(labelStrings[2]));
    }

    void packages()
    {
        const QByteArray pool = stringPool(labelStrings, false);
        const QByteArray chunk = typeChunk(stringChunk("", "", 4));
        // A header of 284 to 287 bytes has no type ID offset; below 284 the package is skipped.
        QCOMPARE(AppLabelResources::resolve(table({pool, package(0x7f, {chunk}, 0, 284)}), labelReference, {}),
                 std::optional<QString>("English"));
        // At 280 bytes the package is left out without spoiling the table, and the ID is simply
        // not found.
        QCOMPARE(AppLabelResources::resolve(table({pool, package(0x7f, {chunk}, 0, 280)}), labelReference, {}),
                 std::nullopt);
        // The type ID offset moves the IDs; past 255 the entries are passed over.
        QCOMPARE(AppLabelResources::resolve(table({pool, package(0x7f, {chunk}, 2)}), "@0x7f030000", {}),
                 std::optional<QString>("English"));
        // 255 + 1 = 256 would wrap to type 0 in eight bits. The query for type 0 shows that no
        // such wrapping takes place.
        TypeChunk high = stringChunk("", "", 4);
        high.typeId = 0xFF;
        QCOMPARE(AppLabelResources::resolve(table({pool, package(0x7f, {typeChunk(high)}, 1)}), "@0x7f000000", {}),
                 std::nullopt);
        // A pool placed after the package still serves the lookup.
        QCOMPARE(AppLabelResources::resolve(table({package(0x7f, {chunk}), pool}), labelReference, {}),
                 std::optional<QString>("English"));
    }

    void noResult_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reference");
        const QByteArray valid = labelTable({stringChunk("", "", 0)});
        // Confirms that the table resolves, so the rows that reuse it fail because of their
        // reference or their patch.
        QCOMPARE(AppLabelResources::resolve(valid, labelReference, {}), std::optional<QString>("Default"));
        QTest::newRow("plain label") << valid << "Default";
        QTest::newRow("prefix alone") << valid << "@0x";
        QTest::newRow("not hexadecimal") << valid << "@0x7f01000g";
        // Cut to 32 bits this would be the valid label reference, so it must be refused and not
        // shortened.
        QTest::newRow("beyond 32 bits") << valid << "@0x17f010000";
        QTest::newRow("upper-case X") << valid << "@0X7f010000";
        QTest::newRow("unknown ID") << valid << "@0x7f010001";
        QTest::newRow("empty table") << QByteArray() << labelReference;
        QByteArray wrongType = valid;
        put16(wrongType, 0, 0x0003);
        QTest::newRow("wrong table type") << wrongType << labelReference;
        QByteArray tooLong = valid;
        put32(tooLong, 4, quint32(valid.size() + 4));
        QTest::newRow("size beyond data") << tooLong << labelReference;
        const QByteArray chunk = typeChunk(stringChunk("", "", 0));
        // The local variable hides the builder function of the same name, hence the qualified
        // call. The header comes to 8 + 12 = 20 bytes.
        QTest::newRow("pool header below 28")
            << table({QByteArray(ResourceBytes::chunk(0x0001, QByteArray(12, '\0'), {})), package(0x7f, {chunk})})
            << labelReference;
        QByteArray pool = stringPool(labelStrings, true);
        put32(pool, 20, quint32(pool.size() + 4));
        QTest::newRow("pool strings start beyond its size") << table({pool, package(0x7f, {chunk})}) << labelReference;
        const QByteArray goodPool = stringPool(labelStrings, true);
        QTest::newRow("package ID 0") << table({goodPool, package(0, {chunk})}) << "@0x00010000";
        // 256 would become 0 in eight bits, so this row asks for package 0, as the row before
        // does.
        QTest::newRow("package ID 256") << table({goodPool, package(256, {chunk})}) << "@0x00010000";
        // The chunk's type 1 plus 256 would wrap back to 1 and match the reference.
        QTest::newRow("type ID offset 256") << table({goodPool, package(0x7f, {chunk}, 256)}) << labelReference;

        // A broken entry in any scoring chunk spoils the whole lookup...
        QByteArray broken = typeChunk(stringChunk("en", "", 4));
        put32(broken, 84, 0x1000); // the only slot points past the chunk
        QTest::newRow("broken entry elsewhere")
            << table({goodPool, package(0x7f, {chunk, broken})}) << labelReference;
        QByteArray shortEntry = typeChunk(stringChunk("en", "", 4));
        put16(shortEntry, 88, 4); // entry size below 8
        QTest::newRow("entry size below 8") << table({goodPool, package(0x7f, {shortEntry, chunk})}) << labelReference;
        QByteArray badCount = chunk;
        // Offset 12 holds the entry count. Two are claimed where the chunk has a slot for one.
        put32(badCount, 12, 2);
        QTest::newRow("entry count beyond slots") << table({goodPool, package(0x7f, {badCount})}) << labelReference;
    }

    void noResult()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reference);
        // The "en" preference matters: it makes the damaged English chunks score, and a chunk that
        // does not score would not have its entries read.
        QCOMPARE(AppLabelResources::resolve(bytes, reference, {"en"}), std::nullopt);
    }

    // The damage is the same as in noResult_data, but French scores 0 for an English preference,
    // so the default label is still found.
    void nonScoringChunksAreNotRead()
    {
        // ...but a chunk that does not score is not read beyond its header.
        QByteArray broken = typeChunk(stringChunk("fr", "", 4));
        put32(broken, 84, 0x1000);
        const QByteArray bytes =
            table({stringPool(labelStrings, true), package(0x7f, {typeChunk(stringChunk("", "", 0)), broken})});
        QCOMPARE(AppLabelResources::resolve(bytes, labelReference, {"en"}), std::optional<QString>("Default"));
    }

    void branchingReferencesEndQuickly()
    {
        // Sixteen layers of eight IDs, every ID referring to all eight of the next
        // layer and no string at the end: an unbounded search would never finish.
        const int width = 8;
        const int layers = 16;
        QList<TypeChunk> chunks;
        // Chunk j sends each ID of a layer to ID j of the next layer, so the eight chunks together
        // give each ID eight candidates. For layer 2, n = 5 and j = 3, entry 21 refers to entry
        // 27.
        for (int j = 0; j < width; ++j) {
            TypeChunk chunk;
            chunk.entryCount = quint16(width * layers);
            // Stops before the last layer, whose IDs get no entries. The longest path has 16 IDs,
            // within the limit shown by chainLength, so limiting the depth alone would still leave
            // 8^15 paths.
            for (int layer = 0; layer + 1 < layers; ++layer) {
                for (int n = 0; n < width; ++n)
                    chunk.entries << Entry{quint16(layer * width + n), 0x01,
                                           quint32(0x7f010000 + (layer + 1) * width + j)};
            }
            chunks << chunk;
        }
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(AppLabelResources::resolve(labelTable(chunks), labelReference, {}), std::nullopt);
        // The bound is loose on purpose of telling finished from endless, not of measuring speed.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    void densities()
    {
        const auto densityChunk = [](quint16 density) {
            TypeChunk chunk = stringChunk("", "", 0);
            chunk.density = density;
            return typeChunk(chunk);
        };
        // Densities are collected from a type chunk directly under the table as well as from those
        // inside the package, and the string pools are passed over. The result is sorted, 480
        // appears once and 0 is kept.
        const QByteArray bytes = table({stringPool({"x"}, true), densityChunk(320),
                                        package(0x7f, {densityChunk(0), densityChunk(480), densityChunk(160),
                                                       densityChunk(480), stringPool({"y"}, false)})});
        QCOMPARE(ResourceDensityParser::parse(bytes), (QList<qint64>{0, 160, 320, 480}));
        // A table without chunks is valid and gives an empty list, not an error.
        QCOMPARE(ResourceDensityParser::parse(table({})), QList<qint64>{});
    }

    void densityFaults_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        TypeChunk plain = stringChunk("", "", 0);
        const QByteArray chunk = typeChunk(plain);
        const QByteArray valid = table({package(0x7f, {chunk})});
        QCOMPARE(densityError(valid), "(parsed)");
        // Takes the bytes by value, so the valid table stays unchanged for the next row. A width
        // of 2 writes 16 bits; other widths write 32.
        const auto patched = [](QByteArray bytes, qsizetype offset, quint32 value, int width) {
            if (width == 2)
                put16(bytes, offset, quint16(value));
            else
                put32(bytes, offset, value);
            return bytes;
        };
        // The table header takes 12 bytes and the package header 288. The type chunk therefore
        // starts at 300, and the patches below hit the wrong fields if either size changes.
        const qsizetype packageAt = 12;
        const qsizetype typeAt = packageAt + 288;
        QTest::newRow("fewer than 8 bytes") << valid.left(7);
        QTest::newRow("not a table") << patched(valid, 0, 0x0003, 2);
        QTest::newRow("header below 12") << patched(valid, 2, 8, 2);
        QTest::newRow("size below header") << patched(valid, 4, 10, 4);
        QTest::newRow("size beyond data") << patched(valid, 4, quint32(valid.size() + 1), 4);
        QTest::newRow("chunk header below 8") << patched(valid, packageAt + 2, 4, 2);
        QTest::newRow("chunk size below header") << patched(valid, packageAt + 4, 100, 4);
        // The package starts at 12, so a size equal to the whole table makes it end 12 bytes too
        // far.
        QTest::newRow("chunk past the table") << patched(valid, packageAt + 4, quint32(valid.size()), 4);
        // The type chunk is the last child, so four extra bytes carry it past the end of its
        // package.
        QTest::newRow("child past its package") << patched(valid, typeAt + 4, quint32(chunk.size() + 4), 4);
        QTest::newRow("type header below 36") << table({ResourceBytes::chunk(0x0201, QByteArray(24, '\0'), {})});
        QTest::newRow("configuration size 12") << patched(valid, typeAt + 20, 12, 4);
        // The configuration starts at offset 20 of an 84-byte header, which leaves 64 bytes; 65 is
        // one too many.
        QTest::newRow("configuration size beyond header") << patched(valid, typeAt + 20, 84 - 20 + 1, 4);
        // The inner package is intact; its position alone makes the table invalid.
        QTest::newRow("package inside a package") << table({package(0x7f, {package(0x7f, {chunk})})});
        QTest::newRow("truncated data") << valid.left(valid.size() - 1);
    }

    void densityFaults()
    {
        QFETCH(QByteArray, bytes);
        QCOMPARE(densityError(bytes), invalidMessage);
    }
};

// Needs no display, as it runs without a GUI application. The generated moc code is included last
// because it needs the full class definition.
QTEST_GUILESS_MAIN(ResourceTableTest)
#include "tst_resourcetable.moc"
