/*
 * Checks the texts and verdicts given about an APK and a device: density names, Android release
 * names, screen requirements, whether the APK can be installed, and the densities found in
 * resource paths. Most tests come in pairs: a slot ending in _data fills a table, and Qt Test runs
 * the slot of the same name once for each row. The verdict tests share the preview helper, which
 * builds the object under test from a few varying values. Expected texts are mostly English, so
 * initTestCase fixes the language, and the one test that changes to Chinese sets English again at
 * its end.
 */
#include "APKMetadata.h"
#include "AndroidVersion.h"
#include "AppLanguage.h"
#include "Density.h"
#include "InstallationPreview.h"
#include "ResourceDensityParser.h"
#include "ScreenRequirement.h"
#include "TestSupport.h"

#include <QTest>

namespace {

using OptionalInt = std::optional<qint64>;

// Only the values that decide a verdict are parameters; the URL, package and model stay fixed. An
// absent serial means no connected device, and an absent deviceAPI means a level that was not
// read. The optional error and split come last, so ordinary rows pass three arguments.
InstallationPreview preview(const QString &minimumSDK, std::optional<QString> serial, OptionalInt deviceAPI,
                            std::optional<Message> deviceError = std::nullopt, const QString &split = {})
{
    APKMetadata metadata;
    metadata.package = QStringLiteral("com.example");
    metadata.minimumSDK = minimumSDK;
    metadata.split = split;
    return InstallationPreview(QUrl::fromLocalFile(QStringLiteral("/tmp/a.apk")), metadata, serial,
                               QStringLiteral("Pixel"), deviceAPI, std::nullopt, std::nullopt, deviceError);
}

} // namespace

// Table columns hold these types, and QTest::addColumn needs types that the meta-type system
// knows. The macro specialises a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(OptionalInt)
Q_DECLARE_METATYPE(Message)

class CompatibilityTest : public QObject
{
    Q_OBJECT

private:
    // As a member it exists before the first slot runs and until the test object is destroyed,
    // which spans the language changes in deviceErrorShown.
    IsolatedSettings settings;

private Q_SLOTS:
    void initTestCase()
    {
        // A fixed list takes the place of the preferred languages, so the expected English does
        // not depend on the machine that runs the tests.
        AppLanguage::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("en-US")}; });
    }

    // A bucket name and its number must give the same text, a number without a bucket gives only
    // the DPI, and text that is neither comes back unchanged.
    void densityDisplay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bucket") << "xxhdpi" << "xxhdpi · 480 DPI";
        QTest::newRow("bucket number") << "480" << "xxhdpi · 480 DPI";
        QTest::newRow("hdpi number") << "240" << "hdpi · 240 DPI";
        QTest::newRow("other number") << "420" << "420 DPI";
        QTest::newRow("anydpi name") << "anydpi" << "anydpi (any density)";
        // 65534 and 65535 are codes, not real densities, so they must not come out as "65534 DPI".
        QTest::newRow("anydpi number") << "65534" << "anydpi (any density)";
        QTest::newRow("nodpi") << "65535" << "nodpi (no density scaling)";
        QTest::newRow("zero") << "0" << "Default / scalable resources";
        // The sign is accepted when the number is read and dropped in the result: "+160" becomes
        // 160, which is mdpi.
        QTest::newRow("signed") << "+160" << "mdpi · 160 DPI";
        QTest::newRow("case matters") << "HDPI" << "HDPI";
        // Blanks are not trimmed, so " 160" does not count as a number and is returned with its
        // blank.
        QTest::newRow("blank around") << " 160" << " 160";
        QTest::newRow("word") << "abc" << "abc";
        QTest::newRow("empty") << "" << "";
    }

    void densityDisplay()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Density::display(text), expected);
    }

    // Lines have the form that "wm density" prints. An override beats the physical density
    // wherever it stands, and no readable line gives an empty optional, not 0.
    void deviceDensity_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<OptionalInt>("expected");
        QTest::newRow("physical") << "Physical density: 420\n" << OptionalInt(420);
        QTest::newRow("override wins") << "Physical density: 420\nOverride density: 480\n" << OptionalInt(480);
        QTest::newRow("override before physical") << "Override density: 480\nPhysical density: 420" << OptionalInt(480);
        // "big" is not a number, so the override is ignored and the physical 420 still counts.
        QTest::newRow("unreadable override") << "Physical density: 420\nOverride density: big\n" << OptionalInt(420);
        // Of two lines of the same kind the last one counts, so 440 replaces 420.
        QTest::newRow("later line replaces") << "Physical density: 420\nPhysical density: 440" << OptionalInt(440);
        QTest::newRow("tab trimmed") << "Physical density:\t320\t" << OptionalInt(320);
        // The numbers 34 and 14 have no density label and must not be taken for one.
        QTest::newRow("within installation output") << "34\n14\nPhysical density: 440" << OptionalInt(440);
        // Tabs around the number are dropped but a carriage return is not, so "420\r" fails to
        // read as a number.
        QTest::newRow("carriage return") << "Physical density: 420\r\n" << OptionalInt();
        QTest::newRow("nothing") << "" << OptionalInt();
        // The label has to start the line; one leading blank is enough to have it skipped.
        QTest::newRow("indented line") << " Physical density: 420" << OptionalInt();
    }

    void deviceDensity()
    {
        QFETCH(QString, output);
        QFETCH(OptionalInt, expected);
        QCOMPARE(Density::device(output), expected);
    }

    void versionDescription_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<OptionalInt>("defaultValue");
        QTest::addColumn<QString>("expected");
        QTest::newRow("34") << "34" << OptionalInt() << "Android 14 · API 34";
        // Levels without a release name, such as 36 and 0, still show as a bare API number.
        QTest::newRow("36") << "36" << OptionalInt() << "API 36";
        QTest::newRow("0") << "0" << OptionalInt() << "API 0";
        QTest::newRow("signed") << "+21" << OptionalInt() << "Android 5.0 · API 21";
        QTest::newRow("12L") << "32" << OptionalInt() << "Android 12L · API 32";
        // The default stands in only for an empty value: "" with 1 reads as API 1, while "Q" with
        // 5 two rows below stays "Q".
        QTest::newRow("empty with default") << "" << OptionalInt(1) << "Android 1.0 · API 1";
        QTest::newRow("empty without default") << "" << OptionalInt() << "Not declared";
        QTest::newRow("codename") << "Q" << OptionalInt(5) << "Q (preview or resource reference)";
        QTest::newRow("reference") << "@0x7f0b0001" << OptionalInt() << "@0x7f0b0001 (preview or resource reference)";
    }

    void versionDescription()
    {
        QFETCH(QString, value);
        QFETCH(OptionalInt, defaultValue);
        QFETCH(QString, expected);
        QCOMPARE(AndroidVersion::description(value, defaultValue), expected);
        // Fixes the size of the release table, so a change that adds a release must change this
        // number, and the row for 36 too if that level gets a name.
        QCOMPARE(AndroidVersion::releases().size(), 35);
    }

    // The English description keeps the value as read; the one shown shows
    // its direction controls as markers.
    void versionDescriptionShown()
    {
        const QString value = QStringLiteral("V\u202E1");
        QCOMPARE(AndroidVersion::description(value), value + " (preview or resource reference)");
        QCOMPARE(AndroidVersion::translatedDescription(value), "V<U+202E>1 (preview or resource reference)");
    }

    // Size codes such as 2 and 4 become names, while other sizes stay as written. The density part
    // reads as in densityDisplay: "480" gains its bucket, 560 has none, and "x" stays. The extra
    // parentheses keep the comma inside the braces from splitting the macro's arguments.
    void screenDescription()
    {
        QCOMPARE((ScreenRequirement{"2", "xhdpi"}.description()), "normal · xhdpi · 320 DPI");
        QCOMPARE((ScreenRequirement{"4", "480"}.description()), "xlarge · xxhdpi · 480 DPI");
        QCOMPARE((ScreenRequirement{"300", "560"}.description()), "300 · 560 DPI");
        QCOMPARE((ScreenRequirement{"large", "x"}.description()), "large · x");
    }

    void verdicts_data()
    {
        QTest::addColumn<InstallationPreview>("value");
        QTest::addColumn<OptionalInt>("minimumAPI");
        QTest::addColumn<bool>("tooOld");
        QTest::addColumn<bool>("canInstall");
        QTest::addColumn<QString>("verdict");
        // An empty minimum counts as API 1. With no device level there is nothing to compare, so
        // tooOld is false, yet installing is still refused.
        QTest::newRow("no minimum, no device") << preview("", std::nullopt, std::nullopt) << OptionalInt(1) << false
                                               << false
                                               << "No device connected. Connect one and select the APK again.";
        QTest::newRow("meets") << preview("21", "S1", 34) << OptionalInt(21) << false << true
                               << "The device meets the minimum Android version requirement.";
        // An equal level is enough, and the signed "+34" is read as 34.
        QTest::newRow("equal") << preview("+34", "S1", 34) << OptionalInt(34) << false << true
                               << "The device meets the minimum Android version requirement.";
        QTest::newRow("below") << preview("34", "S1", 33) << OptionalInt(34) << true << false
                               << "The device Android version is below the APK minimum requirement.";
        // A codename gives no numeric minimum. The device is then not called too old, but
        // canInstall is false as well, because the requirement could not be checked.
        QTest::newRow("codename") << preview("Q", "S1", 34) << OptionalInt() << false << false
                                  << "The minimum version is not a numeric API level and cannot be checked "
                                     "automatically.";
        // The version verdict is favourable while canInstall is false: a split APK is refused on
        // its own, so the text alone does not tell whether installing is allowed.
        QTest::newRow("split") << preview("21", "S1", 34, std::nullopt, "config.xhdpi") << OptionalInt(21) << false
                               << false << "The device meets the minimum Android version requirement.";
        QTest::newRow("device error") << preview("21", "S1", std::nullopt, Message::outside("device offline")) << OptionalInt(21)
                                      << false << false << "Could not read device: device offline";
        // The presence of an error decides, not its text; an empty one must not fall through to
        // the "API level" message of the next row.
        QTest::newRow("empty device error") << preview("21", "S1", std::nullopt, Message::outside("")) << OptionalInt(21) << false
                                            << false << "Could not read device: ";
        QTest::newRow("API not read") << preview("21", "S1", std::nullopt) << OptionalInt(21) << false << false
                                      << "Could not read the device API level. Check again.";
        // tooOld compares only the two levels, 21 < 30, whereas the verdict names the missing
        // device first.
        QTest::newRow("no device but old") << preview("30", std::nullopt, 21) << OptionalInt(30) << true << false
                                           << "No device connected. Connect one and select the APK again.";
    }

    void verdicts()
    {
        QFETCH(InstallationPreview, value);
        QFETCH(OptionalInt, minimumAPI);
        QFETCH(bool, tooOld);
        QFETCH(bool, canInstall);
        QFETCH(QString, verdict);
        QCOMPARE(value.minimumAPI(), minimumAPI);
        QCOMPARE(value.tooOld(), tooOld);
        QCOMPARE(value.canInstall(), canInstall);
        QCOMPARE(value.versionResult().english(), verdict);
    }

    // A failed device read in Chinese: our sentence around the error, the error
    // translated when it is ours and shown as it is when it is adb's.
    void deviceErrorShown_data()
    {
        QTest::addColumn<Message>("error");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("adb's words") << Message::outside("error: device offline") << "未能读取设备：error: device offline";
        // This text is also a key of the translation table, but words from outside must not be
        // looked up there.
        QTest::newRow("adb's words that are a key of ours") << Message::outside("Unavailable") << "未能读取设备：Unavailable";
        QTest::newRow("adb's words ending like a status") << Message::outside("report: failed")
                                                          << "未能读取设备：report: failed";
        // The error is put into a sentence that is itself filled in, so braces inside the error
        // must survive as plain text.
        QTest::newRow("a placeholder") << Message::outside("{0}") << "未能读取设备：{0}";
        QTest::newRow("empty") << Message::outside("") << "未能读取设备：";
        // An error of the program's own keeps its template and arguments apart, so the template
        // can be translated first and "15" put in afterwards.
        QTest::newRow("our time-out") << Message::filled("Operation timed out ({0} seconds). Check the device connection.",
                                                         {"15"})
                                      << "未能读取设备：操作超时（15 秒）。请检查设备连接。";
    }

    void deviceErrorShown()
    {
        QFETCH(Message, error);
        QFETCH(QString, chinese);
        const InstallationPreview value = preview("21", "S1", std::nullopt, error);
        QCOMPARE(value.versionResult().english(), "Could not read device: " + error.english());
        QCOMPARE(value.shownVersionResult(), value.versionResult().english());
        // The language changes after the object was built, which shows that the sentence is made
        // when it is asked for and not stored by the constructor.
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QCOMPARE(value.shownVersionResult(), chinese);
        // The settings are shared by all slots, so English must be back before the next row makes
        // its comparison with the English text.
        AppLanguage::setSetting(QStringLiteral("en"));
    }

    // Two previews of the same file with equal data still get different ids, so an id tells one
    // preview from another, not one APK from another.
    void previewIdentity()
    {
        const InstallationPreview first = preview("21", "S1", 34);
        const InstallationPreview second = preview("21", "S1", 34);
        QVERIFY(!first.id.isNull());
        QVERIFY(first.id != second.id);
        QCOMPARE(first.model, std::optional<QString>("Pixel"));
        QCOMPARE(first.url.toLocalFile(), "/tmp/a.apk");
    }

    // One object is changed step by step, and each check depends on the fields set before it. Both
    // results follow the public fields at once, without building a new preview.
    void densityDeclaration()
    {
        InstallationPreview value = preview("21", "S1", 34);
        QCOMPARE(value.densityDeclaration(), "No specific compatible-screen DPI restriction declared");
        QCOMPARE(value.densityComparison(), std::nullopt);
        value.metadata.compatibleScreensDeclared = true;
        QCOMPARE(value.densityDeclaration(), "compatible-screens is declared without valid screen combinations");
        value.density = 480;
        // A known device density is not enough: without listed screens there is nothing to compare
        // it with.
        QCOMPARE(value.densityComparison(), std::nullopt);
        // The entries stand for 320 and 480, so the device's 480 matches the second one, whether
        // the density is written as a name or as a number.
        value.metadata.compatibleScreens = {{"2", "xhdpi"}, {"3", "480"}};
        QCOMPARE(value.densityDeclaration(), "normal · xhdpi · 320 DPI\nlarge · xxhdpi · 480 DPI");
        QCOMPARE(value.densityComparison(),
                 std::optional<QString>("The current DPI is listed. Screen size requirements must also be met."));
        value.density = 420;
        const std::optional<QString> notListed(
            "The current DPI is not listed. This is a store filtering declaration; Android still determines whether "
            "ADB installation succeeds.");
        QCOMPARE(value.densityComparison(), notListed);
        // Unreadable densities match nothing, but the list is not empty, so the answer is "not
        // listed" and not an absent result.
        value.metadata.compatibleScreens = {{"2", "big"}, {"3", ""}};
        QCOMPARE(value.densityComparison(), notListed);
        value.density = std::nullopt;
        QCOMPARE(value.densityComparison(), std::nullopt);
    }

    // Each line is one path, and the density comes from the qualifiers of the folder that directly
    // holds the file. Results are in ascending order without repeats.
    void pathDensities_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QList<qint64>>("expected");
        // The folders give 65534, 480 and 280, sorted to 280, 480, 65534. The path under assets/
        // adds nothing, because "res/" must be at its start.
        QTest::newRow("qualifiers") << "res/mipmap-anydpi-v26/ic.xml\nres/drawable-xxhdpi-v4/a.png\n"
                                       "res/raw-280dpi/b.bin\nassets/res/drawable-hdpi/c.png\n"
                                    << QList<qint64>{280, 480, 65534};
        QTest::newRow("repeats and order") << "res/drawable-xhdpi/a.png\nres/drawable-mdpi/a.png\nres/drawable-xhdpi/b.png"
                                           << QList<qint64>{160, 320};
        QTest::newRow("bare folder entry") << "res/drawable-hdpi/\nres/\n" << QList<qint64>{};
        // The file lies in folder "x", which has no qualifier; the ldpi folder further up does not
        // count.
        QTest::newRow("deep path uses the holding folder") << "res/drawable-ldpi/x/y.png" << QList<qint64>{};
        // Neither an empty number nor "x" can be read, and names are matched in exact case, so
        // none of the three counts.
        QTest::newRow("not numbers") << "res/raw-dpi/a\nres/raw-xdpi/b\nres/raw-HDPI/c" << QList<qint64>{};
        QTest::newRow("signed number") << "res/raw-+300dpi/a" << QList<qint64>{300};
        QTest::newRow("nodpi and tvdpi") << "res/drawable-nodpi/a\nres/drawable-tvdpi/b" << QList<qint64>{213, 65535};
        // The carriage return ends up in the file name, so the folder name before it still reads
        // as hdpi.
        QTest::newRow("carriage returns") << "res/drawable-hdpi/a.png\r\n" << QList<qint64>{240};
        QTest::newRow("empty") << "" << QList<qint64>{};
    }

    void pathDensities()
    {
        QFETCH(QString, listing);
        QFETCH(QList<qint64>, expected);
        QCOMPARE(ResourceDensityParser::fromPaths(listing), expected);
    }
};

// A QCoreApplication is enough here, so the tests need no display. The .moc file is included after
// the class because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(CompatibilityTest)
#include "tst_compatibility.moc"
