/*
 * Builds binary and text manifests in memory, runs them through the parser and compares the
 * resulting fields, or the error message, with exact expectations. Binary input is assembled from
 * a string pool and element chunks that name strings by index, so the order of a string list and
 * the numbers passed to elementStart must change together. Valid input ends in field comparisons,
 * while broken input goes through errorOf, which turns a thrown error into text. Many broken
 * inputs are one-field patches of a manifest first shown to parse, which ties the rejection to
 * that field.
 */
#include "ADBError.h"
#include "APKParser.h"
#include "ResourceBytes.h"

#include <QTest>

using namespace ResourceBytes;

namespace {

using Attributes = QList<std::pair<QString, QString>>;
using Element = std::pair<QString, Attributes>;

// Compared as a whole string, so a change of wording in the parser must be repeated here.
// Structural faults and an absent package share this text; a malformed package ID has its own.
const QString invalidMessage = QStringLiteral("Could not parse AndroidManifest.xml. Choose a valid APK file.");

// Gives a test one string for both outcomes. The bracketed marker differs from the messages
// expected below, so input that wrongly parses fails the comparison and shows up as parsed in the
// output. Exceptions of other types are not caught here.
QString errorOf(const QByteArray &data)
{
    try {
        APKParser::parseManifest(data);
    } catch (const ADBError &error) {
        return error.message();
    }
    return QStringLiteral("(parsed)");
}

// A small valid manifest: string pool, then elements, built by index.
// Strings: 0 manifest, 1 package, 2 com.example, 3 application, 4 label, 5 uses-permission, 6 name
QByteArray minimal()
{
    // malformed_data patches these bytes by offset and relies on the pool being the first chunk.
    // The element reads as name 0, attribute name 1, attribute value 2: a manifest whose package
    // is com.example.
    const QStringList strings{"manifest", "package", "com.example", "application", "label", "uses-permission", "name"};
    return xmlFile({stringPool(strings, true), elementStart(0, {{1, 2}})});
}

} // namespace

// Qt Test runs the private slots one after another. A slot ending in _data fills a table, and the
// slot of the same name without that ending then runs once per row, taking its values with QFETCH.
class ManifestTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Elements are applied in file order, so their position is part of the input: moving
    // compatible-screens to the top, for instance, would let the first screen into the expected
    // list.
    void binaryManifestFields()
    {
        const QByteArray data = manifest(
            {},
            {
                Element{"manifest",
                        {{"package", "com.nerav.sample"}, {"versionCode", "12"}, {"versionName", "1.2"},
                         {"split", "config.xhdpi"}}},
                Element{"uses-sdk", {{"minSdkVersion", "21"}, {"targetSdkVersion", "34"}}},
                Element{"screen", {{"screenSize", "1"}, {"screenDensity", "120"}}}, // before the declaration
                Element{"compatible-screens", {}},
                Element{"screen", {{"screenSize", "2"}, {"screenDensity", "xhdpi"}}},
                Element{"screen", {{"screenSize", "3"}}},                            // density missing
                Element{"screen", {{"screenSize", ""}, {"screenDensity", ""}}},      // present, empty
                Element{"supports-screens", {{"requiresSmallestWidthDp", "600"}}},
                Element{"uses-permission", {{"name", "android.permission.INTERNET"}}},
                Element{"uses-permission", {{"name", ""}}},
                Element{"uses-permission-sdk-23", {{"name", "android.permission.CAMERA"}}},
                Element{"uses-permission", {{"name", "android.permission.INTERNET"}}},
                Element{"Application", {{"label", "ignored: names are case-sensitive"}}},
                Element{"application", {{"label", "Sample"}}},
            });
        const APKMetadata metadata = APKParser::parseManifest(data);
        QCOMPARE(metadata.package, "com.nerav.sample");
        QCOMPARE(metadata.versionCode, "12");
        QCOMPARE(metadata.versionName, "1.2");
        QCOMPARE(metadata.split, "config.xhdpi");
        QCOMPARE(metadata.minimumSDK, "21");
        QCOMPARE(metadata.targetSDK, "34");
        QVERIFY(metadata.compatibleScreensDeclared);
        // Two of the four screens remain. Size 1 comes before compatible-screens and size 3 has no
        // density attribute, while the last one has both attributes and is kept although their
        // values are empty.
        QCOMPARE(metadata.compatibleScreens,
                 (QList<ScreenRequirement>{{"2", "xhdpi"}, {"", ""}}));
        QCOMPARE(metadata.minimumWidthDP, "600");
        // Four permission elements give two entries: the empty name is dropped and the second
        // INTERNET is a duplicate. Both element kinds feed one list, in order of first appearance.
        QCOMPARE(metadata.permissions, (QStringList{"android.permission.INTERNET", "android.permission.CAMERA"}));
        QCOMPARE(metadata.label, "Sample");
        // Densities come from the resource table, not the manifest, so this parse must leave the
        // list empty and the flag unset.
        QVERIFY(metadata.resourceDensities.isEmpty());
        QVERIFY(!metadata.resourceDensityRead);
    }

    // A later manifest element replaces the earlier one as a whole. Attributes it lacks become
    // empty instead of keeping their old value, so split "s" and versionCode "1" do not survive.
    void secondManifestElementOverwrites()
    {
        const QByteArray data = manifest({}, {Element{"manifest", {{"package", "a.b"}, {"split", "s"}, {"versionCode", "1"}}},
                                              Element{"manifest", {{"package", "c.d"}}}});
        const APKMetadata metadata = APKParser::parseManifest(data);
        QCOMPARE(metadata.package, "c.d");
        QCOMPARE(metadata.split, "");
        QCOMPARE(metadata.versionCode, "");
    }

    void typedValues_data()
    {
        // The first three columns are the raw string index, value type and data of one attribute.
        // A raw index of 0xFFFFFFFF means there is no raw string, which leaves the text to be
        // formed from type and data.
        QTest::addColumn<quint32>("raw");
        QTest::addColumn<quint8>("type");
        QTest::addColumn<quint32>("data");
        QTest::addColumn<QString>("expected");
        // Strings: 0 manifest, 1 package, 2 com.example, 3 application, 4 label, ...
        QTest::newRow("raw string wins") << 2u << quint8(0x10) << 5u << "com.example";
        QTest::newRow("reference") << 0xFFFFFFFFu << quint8(0x01) << 0x7f0a00bcu << "@0x7f0a00bc";
        // References are padded to eight hexadecimal digits, so 0xabc gains five zeros.
        QTest::newRow("reference keeps leading zeros") << 0xFFFFFFFFu << quint8(0x01) << 0xabcu << "@0x00000abc";
        QTest::newRow("typed string") << 0xFFFFFFFFu << quint8(0x03) << 3u << "application";
        QTest::newRow("typed string beyond table") << 0xFFFFFFFFu << quint8(0x03) << 99u << "";
        // Index 99 is not the marker for "no raw string", so the parser does not fall back to the
        // data. The result is empty, not "5", and the parse still succeeds.
        QTest::newRow("raw index beyond table") << 99u << quint8(0x10) << 5u << "";
        QTest::newRow("boolean true") << 0xFFFFFFFFu << quint8(0x12) << 0xFFFFFFFFu << "4294967295";
        // Data is printed as an unsigned 32-bit number: -2 becomes 4294967296 - 2 = 4294967294.
        QTest::newRow("negative integer") << 0xFFFFFFFFu << quint8(0x10) << quint32(-2) << "4294967294";
        QTest::newRow("decimal") << 0xFFFFFFFFu << quint8(0x10) << 42u << "42";
    }

    void typedValues()
    {
        QFETCH(quint32, raw);
        QFETCH(quint8, type);
        QFETCH(quint32, data);
        QFETCH(QString, expected);
        const QStringList strings{"manifest", "package", "com.example", "application", "label"};
        // The manifest element is there because a file without a package is rejected before the
        // label could be compared. The second element is string 3, application, with attribute 4,
        // label, carrying the value under test.
        const QByteArray bytes = xmlFile({stringPool(strings, false), elementStart(0, {{1, 2}}),
                                          elementStart(3, {{4, raw, type, data}})});
        QCOMPARE(APKParser::parseManifest(bytes).label, expected);
    }

    void stringTables()
    {
        // An element before any pool has the name "" and changes nothing; with two
        // pools, later elements resolve through the second only.
        const QByteArray first = stringPool({"manifest", "package", "first.pool"}, true);
        // The first two names are swapped, so the last element must use 1 for manifest and 0 for
        // package. Looked up in the first pool it would be an element called "package", and the
        // result would stay "first.pool".
        const QByteArray second = stringPool({"package", "manifest", "second.pool"}, false);
        const QByteArray data =
            xmlFile({elementStart(0, {{1, 2}}), first, elementStart(0, {{1, 2}}), second, elementStart(1, {{0, 2}})});
        QCOMPARE(APKParser::parseManifest(data).package, "second.pool");

        // A pool whose strings start at its end, with no strings, empties the table.
        QByteArray empty = stringPool({}, true);
        // Offset 20 of a pool chunk holds the start of its string data. Setting it to the chunk
        // size is accepted here because the pool has no strings.
        put32(empty, 20, quint32(empty.size()));
        // Had the first pool stayed in force, the last element would read as manifest with package
        // set to "package" and overwrite the result.
        const QByteArray emptied = xmlFile({first, elementStart(0, {{1, 2}}), empty, elementStart(0, {{1, 1}})});
        QCOMPARE(APKParser::parseManifest(emptied).package, "first.pool");

        // Long strings use two-byte lengths in both encodings.
        const QString longName = QStringLiteral("a.") + QString(300, u'b');
        // The name has 302 characters. That exceeds 127, the most a one-byte UTF-8 length can
        // express, so the longer form is needed.
        for (const bool utf8 : {true, false}) {
            const QByteArray bytes = xmlFile({stringPool({"manifest", "package", longName}, utf8),
                                              elementStart(0, {{1, 2}})});
            QCOMPARE(APKParser::parseManifest(bytes).package, longName);
        }
    }

    // These manifests are well formed and fail later, on the characters of the ID, hence the
    // separate message. The hyphen arrives in binary form and the space in text form, showing that
    // both formats apply the check.
    void invalidPackageID()
    {
        const QByteArray data = manifest({}, {Element{"manifest", {{"package", "com.example-app"}}}});
        QCOMPARE(errorOf(data), "Invalid package ID.");
        QCOMPARE(errorOf("<manifest package=\"com.example app\"/>"), "Invalid package ID.");
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Each patch helper works on a copy of these bytes, so rows stay independent and differ
        // from the valid file in one field.
        const QByteArray valid = minimal();
        const auto patched16 = [&valid](qsizetype offset, quint16 value) {
            QByteArray bytes = valid;
            put16(bytes, offset, value);
            return bytes;
        };
        const auto patched32 = [&valid](qsizetype offset, quint32 value) {
            QByteArray bytes = valid;
            put32(bytes, offset, value);
            return bytes;
        };
        // The pool follows the 8-byte file header. Offsets added to this count from the start of
        // the pool chunk: 2 is its header size, 4 its size, 8 its string count, 20 the start of
        // its strings.
        const qsizetype pool = 8;
        // The rows below prove something only if the unpatched file parses.
        QCOMPARE(APKParser::parseManifest(valid).package, "com.example");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("\x03", 1);
        QTest::newRow("wrong file type") << patched16(0, 0x0002);
        QTest::newRow("shorter than a header") << valid.left(6);
        QTest::newRow("file size beyond data") << patched32(4, quint32(valid.size() + 1));
        QTest::newRow("file size below 8") << patched32(4, 7);
        // A header as long as the whole file leaves no room for chunks.
        QTest::newRow("header size not below file size") << patched16(2, quint16(valid.size()));
        QTest::newRow("no chunks") << xmlFile({});
        QTest::newRow("chunk header size below 8") << patched16(pool + 2, 7);
        QTest::newRow("chunk size below its header") << patched32(pool + 4, 20);
        // The pool starts at 8, so a size equal to the whole file makes it end 8 bytes too far.
        QTest::newRow("chunk past the file size") << patched32(pool + 4, quint32(valid.size()));
        // Eight common header bytes plus 12 give a header of 20, short of the 28 a pool needs.
        QTest::newRow("pool header below 28") << xmlFile({chunk(0x0001, QByteArray(12, '\0'), {})});
        QTest::newRow("pool count beyond its size") << patched32(pool + 8, 1000);
        QTest::newRow("pool strings start inside header") << patched32(pool + 20, 20);
        QTest::newRow("pool strings start at end with strings") << patched32(pool + 20, 0x7FFFFFF0);
        // Offset 28 is the first slot after the pool header, the one that locates string 0.
        QTest::newRow("pool string offset past chunk") << patched32(pool + 28, 0x10000);

        QByteArray noTerminator = poolString("manifest", true);
        noTerminator.back() = 'x';
        QTest::newRow("utf8 without terminator")
            << xmlFile({rawStringPool({noTerminator, poolString("package", true)}, true)});
        QByteArray noTerminator16 = poolString("manifest", false);
        // The UTF-16 terminator takes two bytes, and this changes the low one. A second string
        // follows in the pool, so the fault is the terminator's value and not the end of the
        // chunk.
        noTerminator16[noTerminator16.size() - 2] = 'x';
        QTest::newRow("utf16 without terminator")
            << xmlFile({rawStringPool({noTerminator16, poolString("package", false)}, false)});
        // The second length byte claims 127 bytes where three and a terminator follow. "abc" is a
        // separate literal because its letters are hexadecimal digits and would otherwise be read
        // as part of the \x7f escape.
        QTest::newRow("utf8 length past chunk")
            << xmlFile({rawStringPool({QByteArray("\x05\x7f", 2) + "abc" + QByteArray(1, '\0')}, true)});
        // 0x7FFF is the largest length that fits in one unit, as the top bit is still clear.
        QTest::newRow("utf16 length past chunk")
            << xmlFile({rawStringPool({u16(0x7FFF) + u16('a') + u16(0)}, false)});
        // With the top bit set, two units combine into one length: 0x7FFF and 0xFFFF give
        // 0x7FFFFFFF. Doubling that to get bytes exceeds a signed 32-bit number.
        QTest::newRow("utf16 long length past chunk")
            << xmlFile({rawStringPool({u16(0xFFFF) + u16(0xFFFF) + u16(0)}, false)});

        const QByteArray strings = stringPool({"manifest", "package", "a.b"}, true);
        QByteArray element = elementStart(0, {{1, 2}});
        QCOMPARE(APKParser::parseManifest(xmlFile({strings, element})).package, "a.b");
        // Offsets count from the start of the element chunk. Its body begins at 16, with the
        // attribute start at body offset 8, the attribute size at 10 and the attribute count at
        // 12.
        const auto brokenElement = [&](qsizetype offset, quint16 value) {
            QByteArray copy = element;
            put16(copy, offset, value);
            return xmlFile({strings, copy});
        };
        QTest::newRow("element header below 16") << brokenElement(2, 12);
        QTest::newRow("element body too short") << xmlFile({strings, chunk(0x0102, QByteArray(8, '\0'), QByteArray(19, '\0'))});
        QTest::newRow("attribute start below 20") << brokenElement(16 + 8, 19);
        QTest::newRow("attribute size below 20") << brokenElement(16 + 10, 19);
        // The element holds one attribute, so a count of 2 reaches beyond its chunk.
        QTest::newRow("attribute count beyond chunk") << brokenElement(16 + 12, 2);
        QTest::newRow("attribute start beyond chunk") << brokenElement(16 + 8, 200);
        QTest::newRow("no package") << xmlFile({strings, elementStart(0, {})});

        // Text must begin directly with "<": neither a byte order mark nor a blank may come first.
        QTest::newRow("text with BOM") << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?><manifest package=\"a\"/>");
        QTest::newRow("text with leading blank") << QByteArray(" <manifest package=\"a\"/>");
        QTest::newRow("text not well formed") << QByteArray("<manifest package=\"a\">");
        QTest::newRow("text without package") << QByteArray("<manifest><application/></manifest>");
        QTest::newRow("text with a:b:c attribute") << QByteArray("<manifest package=\"a\" a:b:c=\"1\"/>");
    }

    void malformed()
    {
        QFETCH(QByteArray, data);
        QCOMPARE(errorOf(data), invalidMessage);
    }

    // A cut file may either parse or give the standard message; another error text fails the test,
    // and so does an exception of another type.
    void everyTruncationFailsCleanly()
    {
        const QByteArray data = manifest({}, {Element{"manifest", {{"package", "com.nerav.sample"}}},
                                              Element{"application", {{"label", "Sample"}}}});
        QVERIFY(!APKParser::parseManifest(data).package.isEmpty());
        for (qsizetype length = 0; length < data.size(); ++length) {
            QByteArray cut = data.left(length);
            // The size field occupies bytes 4 to 7, so shorter cuts have nowhere to write it. Left
            // unpatched, longer cuts would be turned away by the file size check and never reach
            // the chunk reading.
            if (cut.size() >= 8)
                put32(cut, 4, quint32(cut.size())); // keep the declared size consistent
            const QString message = errorOf(cut);
            // Parsing is a legitimate result when the cut falls right after the manifest element,
            // as the package is known by then.
            QVERIFY2(message == invalidMessage || message == QLatin1String("(parsed)"),
                     qPrintable(QStringLiteral("length %1: %2").arg(length).arg(message)));
        }
    }

    void textManifests_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("package");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("permissions");
        QTest::newRow("xml declaration")
            << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" "
                          "package=\"com.nerav.text\" android:versionCode=\"5\">"
                          "<application android:label=\"Text App\"/>"
                          "<uses-permission android:name=\"android.permission.CAMERA\"/></manifest>")
            << "com.nerav.text" << "Text App" << QStringList{"android.permission.CAMERA"};
        // Neither prefix is declared, yet both attributes are read by the part after the colon, so
        // tools:name counts as name. The label reference stays text at this stage.
        QTest::newRow("manifest first, undeclared prefix")
            << QByteArray("<manifest package=\"a.b\"><application android:label=\"@0x7f010000\"/>"
                          "<uses-permission-sdk-23 tools:name=\"p.Q\"/></manifest>")
            << "a.b" << "@0x7f010000" << QStringList{"p.Q"};
        QTest::newRow("unprefixed keys") << QByteArray("<manifest package=\"x\"><application label=\"L\"/></manifest>")
                                         << "x" << "L" << QStringList{};
    }

    void textManifests()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, package);
        QFETCH(QString, label);
        QFETCH(QStringList, permissions);
        const APKMetadata metadata = APKParser::parseManifest(data);
        QCOMPARE(metadata.package, package);
        QCOMPARE(metadata.label, label);
        QCOMPARE(metadata.permissions, permissions);
    }

    void applyDirectly()
    {
        // What must be remembered between elements lives in this record, so the calls build on
        // each other. compatible-screens has to come before screen, or the screen would be
        // ignored.
        APKMetadata record;
        APKParser::apply("uses-permission", {{"name", "a.B"}}, record);
        APKParser::apply("uses-permission", {{"name", "a.B"}}, record);
        APKParser::apply("uses-permission-sdk-23", {{"name", "c.D"}}, record);
        APKParser::apply("compatible-screens", {}, record);
        APKParser::apply("screen", {{"screenSize", "4"}, {"screenDensity", "640"}}, record);
        // A known attribute on an unknown element changes nothing.
        APKParser::apply("unknown", {{"package", "x"}}, record);
        QCOMPARE(record.permissions, (QStringList{"a.B", "c.D"}));
        QCOMPARE(record.compatibleScreens, (QList<ScreenRequirement>{{"4", "640"}}));
        QCOMPARE(record.package, "");
    }
};

// Runs without a GUI application, so no display is needed. The moc include has to follow the class
// because Q_OBJECT is used inside a source file.
QTEST_GUILESS_MAIN(ManifestTest)
#include "tst_manifest.moc"
