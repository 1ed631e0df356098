#include "ADBError.h"
#include "AppModel.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "ScreenParameters.h"
#include "TestSupport.h"

#include <QTest>

namespace {

const QString serial = QStringLiteral("R58M123");
using OptionalText = std::optional<QString>;
using OptionalNumber = std::optional<qint64>;

QStringList shell(const QStringList &words)
{
    return QStringList{"-s", serial, "shell"} + words;
}

} // namespace

// Display size and density: the parser and validators, and changing, resetting
// and reading back over the stand-in's window manager.
class DisplaySettingsTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // Lists two devices although the first is the one under test: selectionChangeMidRun() needs
    // another one to switch to.
    void selectDevice()
    {
        model->setDevices({Device{serial, "device", "Pixel", "USB"}, Device{"EMU", "device", "sdk", "Emulator"}});
        model->setSelected(serial);
    }

    // Callers wrap this in QVERIFY, because a run that is still busy at the limit would otherwise
    // be compared half finished.
    bool waitIdle() { return waitUntil([&] { return !model->busy(); }, 20000); }

    // A device at 1080x2400 and 420 DPI, no overrides.
    void deviceDisplay()
    {
        // The wildcard covers whatever follows shell, so one rule answers the changes as well as
        // the read back. A test that wants its own answer for one command registers that exact
        // rule before it calls deviceDisplay().
        adb->on({"-s", serial, "shell", "**"}).deviceSettings();
        adb->setDeviceValue("physical_size", "1080x2400");
        adb->setDeviceValue("physical_density", "420");
    }

private Q_SLOTS:
    // Qt Test calls this before each data row too, so overrides and recorded calls of one row do
    // not reach the next.
    void init()
    {
        setUpFixture();
        makeModel();
    }

    void cleanup()
    {
        // A teardown that reports a problem fails the row it belongs to instead of passing unseen.
        QVERIFY(tearDownFixture());
    }

    // An expected OptionalText() means that the field is absent, which is not the same as present
    // with empty text.
    void parse_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("density");
        QTest::addColumn<OptionalText>("physicalSize");
        QTest::addColumn<OptionalText>("overrideSize");
        QTest::addColumn<OptionalNumber>("physicalDensity");
        QTest::addColumn<OptionalNumber>("overrideDensity");
        QTest::newRow("physical only") << "Physical size: 1080x2400" << "Physical density: 420"
                                       << OptionalText("1080x2400") << OptionalText() << OptionalNumber(420)
                                       << OptionalNumber();
        QTest::newRow("overrides") << "Physical size: 1080x2400\nOverride size: 720x1600"
                                   << "Physical density: 420\nOverride density: 320" << OptionalText("1080x2400")
                                   << OptionalText("720x1600") << OptionalNumber(420) << OptionalNumber(320);
        // Old devices answer through a terminal.
        QTest::newRow("CRLF") << "Physical size: 1080x2400\r\nOverride size: 720x1600\r\n"
                              << "Physical density: 420\r\nOverride density: 320\r\n" << OptionalText("1080x2400")
                              << OptionalText("720x1600") << OptionalNumber(420) << OptionalNumber(320);
        // A later line with the same label does not replace the earlier one: 1x2 stays and 3x4 is
        // ignored, 160 stays and 240 is ignored. The row also shows that parsing applies no size
        // limits, since 1x2 is far below what a user may type.
        QTest::newRow("doubled labels, the first wins") << "Physical size: 1x2\nPhysical size: 3x4"
                                                        << "Physical density: 160\nPhysical density: 240"
                                                        << OptionalText("1x2") << OptionalText() << OptionalNumber(160)
                                                        << OptionalNumber();
        // A value that is not a number makes just its own field absent; the 420 beside it is still
        // read.
        QTest::newRow("density not a number") << "Physical size: 1080x2400" << "Physical density: 420\nOverride density: abc"
                                              << OptionalText("1080x2400") << OptionalText() << OptionalNumber(420)
                                              << OptionalNumber();
        // The blanks around a value are dropped and the number is read by value, so "\t+0420\t"
        // becomes 420. An override line with nothing but blanks after the colon counts as no
        // override.
        QTest::newRow("blanks and tabs around, empty value absent")
            << "Physical size: \t1080x2400 \nOverride size:   " << "Physical density:\t+0420\t"
            << OptionalText("1080x2400") << OptionalText() << OptionalNumber(420) << OptionalNumber();
        // Labels are matched with their case and in full: "physical size" and a bare "size" give
        // nothing, and neither does an empty text.
        QTest::newRow("missing lines, wrong case") << "physical size: 1080x2400\nsize: 1x1" << ""
                                                   << OptionalText() << OptionalText() << OptionalNumber()
                                                   << OptionalNumber();
        // The colon has to follow the label directly. In "Physical sizes: 1x1" an s comes between
        // them, and the other lines have no colon at all.
        QTest::newRow("label needs its colon") << "Physical sizes: 1x1\nPhysical size 2x2" << "Physical density 420"
                                               << OptionalText() << OptionalText() << OptionalNumber()
                                               << OptionalNumber();
    }

    void parse()
    {
        QFETCH(QString, size);
        QFETCH(QString, density);
        // The size text comes first and the density text second; both are plain strings, so the
        // compiler would not notice them swapped.
        const ScreenParameters screen(size, density);
        QTEST(screen.physicalSize, "physicalSize");
        QTEST(screen.overrideSize, "overrideSize");
        QTEST(screen.physicalDensity, "physicalDensity");
        QTEST(screen.overrideDensity, "overrideDensity");
    }

    // One text as a DPI and as a width: the same rules, different bounds.
    void validate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("dpi");    // empty: refused
        QTest::addColumn<QString>("width");  // likewise
        // The rows sit on and just outside each bound: 72 and 1000 for a DPI, 100 and 7680 for a
        // side. A number between the lower bounds, such as 99, is a valid DPI but too small for a
        // side.
        QTest::newRow("72") << "72" << "72" << "";
        QTest::newRow("100") << "100" << "100" << "100";
        QTest::newRow("1000") << "1000" << "1000" << "1000";
        // Accepted text comes back in plain form, without the sign and the leading zero.
        QTest::newRow("+0320") << "+0320" << "320" << "320";
        QTest::newRow("71") << "71" << "" << "";
        QTest::newRow("99") << "99" << "99" << "";
        QTest::newRow("1001") << "1001" << "" << "1001";
        QTest::newRow("7680") << "7680" << "" << "7680";
        QTest::newRow("7681") << "7681" << "" << "";
        // 1001 would be a valid side, so this row fails if the number is ever read with group
        // separators allowed.
        QTest::newRow("1,001") << "1,001" << "" << "";
        QTest::newRow("7,681") << "7,681" << "" << "";
        QTest::newRow("empty") << "" << "" << "";
        // Blanks are refused here, while the parser above drops them around a device's values.
        QTest::newRow("leading blank") << " 320" << "" << "";
        QTest::newRow("trailing blank") << "320 " << "" << "";
        QTest::newRow("320.0") << "320.0" << "" << "";
        // Unicode counts these characters as digits, so a check by character class alone would let
        // them through. Only ASCII digits are accepted.
        QTest::newRow("full-width digits") << "３２０" << "" << "";
        QTest::newRow("Arabic-Indic digits") << "٣٢٠" << "" << "";
        // The number does not fit the integer type and has to be refused, not wrapped or cut to
        // something in range.
        QTest::newRow("beyond 64 bits") << "99999999999999999999999" << "" << "";
    }

    void validate()
    {
        QFETCH(QString, text);
        QFETCH(QString, dpi);
        QFETCH(QString, width);
        // Both outcomes are checked. A value that should be refused but is returned differs from
        // the empty expectation, and a value that should pass but throws fails on dpi.isEmpty().
        try {
            QCOMPARE(ScreenParameters::dpi(text), dpi);
        } catch (const ADBError &error) {
            QVERIFY(dpi.isEmpty());
            QCOMPARE(error.message(), QStringLiteral("Enter a whole-number DPI from 72 to 1000."));
        }
        // The text is tried as the width and then as the height. The other side is fixed at 100,
        // which is valid, so a refusal can come only from the text under test. With "+0320" the
        // results are 320x100 and 100x320.
        for (const bool asHeight : {false, true}) {
            try {
                const QString result = asHeight ? ScreenParameters::resolution(QStringLiteral("100"), text)
                                                : ScreenParameters::resolution(text, QStringLiteral("100"));
                QCOMPARE(result, asHeight ? QStringLiteral("100x") + width : width + QStringLiteral("x100"));
            } catch (const ADBError &error) {
                QVERIFY(width.isEmpty());
                QCOMPARE(error.message(),
                         QStringLiteral("Width and height must be whole numbers from 100 to 7680 pixels."));
            }
        }
    }

    void load()
    {
        deviceDisplay();
        adb->setDeviceValue("override_density", "320");
        adb->setDeviceValue("crlf", "");
        selectDevice();
        model->loadScreen();
        QVERIFY(waitIdle());
        QCOMPARE(model->status(), QStringLiteral("Read Display Settings: done"));
        QVERIFY(model->screen());
        // Without a size override size() gives the physical size, while density() prefers the
        // override: 320 is in force and 420 remains readable as the physical value.
        QCOMPARE(model->screen()->size(), OptionalText("1080x2400"));
        QCOMPARE(model->screen()->density(), OptionalNumber(320));
        QCOMPARE(model->screen()->physicalDensity, OptionalNumber(420));

        // No density in force: not valid display settings.
        adb->removeDeviceValue("physical_density");
        // Both values have to go. With the physical density left, 420 would be in force and the
        // load would succeed.
        adb->removeDeviceValue("override_density");
        model->loadScreen();
        QVERIFY(waitIdle());
        QCOMPARE(model->status(), QStringLiteral("Read Display Settings: failed"));
        QCOMPARE(model->error(), OptionalText("The device did not return valid display settings."));
    }

    // The commands run in the one order, only those asked for, and the display
    // is read back after them; a reset wins over a value of its own.
    void commandOrder_data()
    {
        QTest::addColumn<OptionalText>("dpi");
        QTest::addColumn<OptionalText>("width");
        QTest::addColumn<bool>("resetDPI");
        QTest::addColumn<bool>("resetSize");
        QTest::addColumn<QList<QStringList>>("commands");
        QTest::addColumn<QString>("status");
        const QStringList density{"wm", "density"};
        const QStringList size{"wm", "size"};
        // The device gets the validated form of the number, so a typed "+0320" is sent as 320.
        QTest::newRow("DPI") << OptionalText("+0320") << OptionalText() << false << false
                             << QList<QStringList>{density + QStringList{"320"}} << "done";
        QTest::newRow("size") << OptionalText() << OptionalText("720") << false << false
                              << QList<QStringList>{size + QStringList{"720x1600"}} << "done";
        // Density is changed before size, whichever way the values were entered.
        QTest::newRow("DPI and size") << OptionalText("320") << OptionalText("720") << false << false
                                      << QList<QStringList>{density + QStringList{"320"}, size + QStringList{"720x1600"}}
                                      << "done";
        QTest::newRow("both resets, density first") << OptionalText() << OptionalText() << true << true
                                                    << QList<QStringList>{density + QStringList{"reset"},
                                                                          size + QStringList{"reset"}}
                                                    << "done";
        QTest::newRow("DPI with its reset: the reset wins") << OptionalText("320") << OptionalText() << true << false
                                                            << QList<QStringList>{density + QStringList{"reset"}}
                                                            << "done";
        // With nothing to change, the expected list holds just the two reads that commandOrder()
        // appends.
        QTest::newRow("nothing asked: read back only") << OptionalText() << OptionalText() << false << false
                                                       << QList<QStringList>{} << "done";
    }

    void commandOrder()
    {
        QFETCH(OptionalText, dpi);
        QFETCH(OptionalText, width);
        QFETCH(bool, resetDPI);
        QFETCH(bool, resetSize);
        QFETCH(QList<QStringList>, commands);
        QFETCH(QString, status);
        deviceDisplay();
        // The starting overrides differ from the requested 320 and 720x1600, so a change or a
        // reset that had no effect would show in the read back.
        adb->setDeviceValue("override_size", "900x2000");
        adb->setDeviceValue("override_density", "300");
        selectDevice();
        // The height goes along only when there is a width, because one side without the other is
        // refused before anything runs.
        model->updateScreen(dpi, width, width ? OptionalText("1600") : OptionalText(), resetDPI, resetSize);
        QVERIFY(waitIdle());
        QList<QStringList> expected;
        for (const QStringList &command : commands)
            expected << shell(command);
        // The read back asks for size first, the reverse of the order of the changes. For "DPI and
        // size" the whole list is density 320, size 720x1600, size, density.
        expected << shell({"wm", "size"}) << shell({"wm", "density"});
        QCOMPARE(adb->argumentLists(), expected);
        QCOMPARE(model->status(), QStringLiteral("Change Display Settings: ") + status);
        QCOMPARE(model->screen(), std::optional(ScreenParameters(
                                      QStringLiteral("Physical size: 1080x2400\nOverride size: ")
                                          + adb->deviceValue("override_size").value_or(QString()),
                                      QStringLiteral("Physical density: 420\nOverride density: ")
                                          + adb->deviceValue("override_density").value_or(QString()))));
    }

    // The device keeps its override after a reset: the request failed, and the
    // page already shows what the device reports.
    void overrideKeptAfterReset()
    {
        deviceDisplay();
        adb->setDeviceValue("override_density", "300");
        adb->setDeviceValue("nostick.density", "");
        selectDevice();
        model->updateScreen(std::nullopt, std::nullopt, std::nullopt, true, false);
        QVERIFY(waitIdle());
        QCOMPARE(model->status(), QStringLiteral("Change Display Settings: failed"));
        // The message comes from comparing the read back with the request: a reset asks for no
        // override, but 300 is still reported.
        QCOMPARE(model->error(),
                 OptionalText("The reported display settings differ from the request. Check the current values."));
        QVERIFY(model->screen());
        QCOMPARE(model->screen()->overrideDensity, OptionalNumber(300));
    }

    void failingCommandStopsTheRest()
    {
        // Registered ahead of the wildcard in deviceDisplay(), so this exact command fails while
        // others would still be answered.
        adb->on(shell({"wm", "density", "320"})).err("Security exception: no permission\n").exit(255);
        deviceDisplay();
        selectDevice();
        model->setOutput(QStringLiteral("kept"));
        model->updateScreen(QStringLiteral("320"), QStringLiteral("720"), QStringLiteral("1600"), false, false);
        QVERIFY(waitIdle());
        // One call is all there is: neither the size change nor the read back follows a failed
        // command. That is also why no screen is set below.
        QCOMPARE(adb->argumentLists(), QList<QStringList>{shell({"wm", "density", "320"})});
        QCOMPARE(model->status(), QStringLiteral("Change Display Settings: failed"));
        QCOMPARE(model->error(), OptionalText("Security exception: no permission\n"));
        QCOMPARE(model->output(), QStringLiteral("kept"));
        QVERIFY(!model->screen());
    }

    // Typed values are refused before anything runs, in the error alert only.
    void validationRunsNothing()
    {
        deviceDisplay();
        selectDevice();
        model->setStatus(QStringLiteral("Other: done"));
        model->updateScreen(QStringLiteral(" 320"), std::nullopt, std::nullopt, false, false);
        QCOMPARE(model->error(), OptionalText("Enter a whole-number DPI from 72 to 1000."));
        // Cleared so that the next comparison can be met only by the second call's own error.
        model->setError(std::nullopt);
        // A width without a height gets the same message as a number out of range.
        model->updateScreen(std::nullopt, QStringLiteral("720"), std::nullopt, false, false);
        QCOMPARE(model->error(), OptionalText("Width and height must be whole numbers from 100 to 7680 pixels."));
        QCOMPARE(model->status(), QStringLiteral("Other: done"));
        QVERIFY(!model->busy());
        model->loadScreen();  // a marker: the first command the stand-in sees
        QVERIFY(waitIdle());
        // Had a refused update sent anything, that command would come first in the list and not
        // the size read of loadScreen().
        QCOMPARE(adb->argumentLists().first(), shell({"wm", "size"}));
    }

    // A change that ends after the user picked another device publishes nothing
    // for that device; its checks still run.
    void selectionChangeMidRun()
    {
        // The delay keeps the command running long enough for the selection to change under it.
        adb->on(shell({"wm", "density", "320"})).out("applied\n").delayMs(300);
        deviceDisplay();
        selectDevice();
        model->updateScreen(QStringLiteral("320"), std::nullopt, std::nullopt, false, false);
        // The command must have started before the switch; otherwise the test would not cover a
        // change in the middle of a run.
        QVERIFY(waitUntil([&] { return !adb->calls().isEmpty(); }));
        model->setSelected(QStringLiteral("EMU"));
        model->setOutput(QStringLiteral("other device"));
        QVERIFY(waitIdle());
        QVERIFY(!model->screen());
        QCOMPARE(model->output(), QStringLiteral("other device"));
        // The stand-in's answer left the density where it was.
        QCOMPARE(model->status(), QStringLiteral("Change Display Settings: failed"));
        // The word after -s is checked for every call, the read back included: the run stays with
        // the device it began on.
        for (const QStringList &arguments : adb->argumentLists())
            QCOMPARE(arguments.at(1), serial);
    }

    void outputOfTheCommands()
    {
        // This rule prints text for the density reset, while the size reset falls to the wildcard.
        // No override was set, so the read back finds none and the operation ends as done.
        adb->on(shell({"wm", "density", "reset"})).out("density reset\n");
        deviceDisplay();
        selectDevice();
        model->updateScreen(std::nullopt, std::nullopt, std::nullopt, true, true);
        QVERIFY(waitIdle());
        QCOMPARE(model->status(), QStringLiteral("Change Display Settings: done"));
        // Empty outputs are left out.
        QCOMPARE(model->output(), QStringLiteral("density reset"));
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included after it.
QTEST_GUILESS_MAIN(DisplaySettingsTest)
#include "tst_displaysettings.moc"
