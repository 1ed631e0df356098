/*
 * Exercises wireless pairing, connecting and disconnecting at two levels: the commands built from
 * typed text, then the sheet's widgets driving the model against a fake adb. A sheet test scripts
 * adb's answer, fills the fields, clicks a button and waits until the model is no longer busy. It
 * then reads the model's status, output and error beside the calls the fake recorded. Field text
 * is kept in a ContentState that outlives the sheet, so a second sheet built over it shows what
 * was kept. An answer has to be scripted before the click that needs it.
 */
#include "ADBEngine.h"
#include "ADBError.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "CommandAuditor.h"
#include "ContentState.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "TestSupport.h"
#include "WirelessSheet.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using OptionalText = std::optional<QString>;

namespace {
// Compared word for word with the thrown message, the model's error and the sheet's label, so a
// change of wording has to be made here too.
const QString codeMessage = QStringLiteral("Enter a six-digit pairing code.");
// Must itself be a valid code, or the pairing test would be refused before adb runs.
const QString secret = QStringLiteral("482913");
}

class WirelessTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // Sheets get its address, so it has to outlive them. They are gone before init() assigns a
    // fresh value for the next test.
    ContentState state;

    // An idle model satisfies this at once, even if nothing was ever started, so call it after the
    // action under test.
    bool waitIdle() { return waitUntil([&] { return !model->busy(); }); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the model or field text of the one before.
    void init()
    {
        setUpFixture();
        makeModel();
        state = ContentState();
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    // --- The commands, without widgets ---------------------------------------

    void commands_data()
    {
        // A row with an empty error lists the command it expects. A row with a message holds
        // fillers for arguments, input and timeout, which are not compared because the throw skips
        // them.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("arguments");
        // Optional, so that a row can tell no standard input at all from some text.
        QTest::addColumn<OptionalText>("input");
        QTest::addColumn<double>("timeout");
        QTest::addColumn<QString>("error");

        const QString endpointMessage = ADBEngine::invalidEndpointMessage();
        // The code goes into the input with a newline, "123456" becoming "123456\n", and stays out
        // of the arguments.
        QTest::newRow("pair") << "pair" << "192.168.1.10:37123" << "123456"
                              << QStringList{"pair", "192.168.1.10:37123"} << OptionalText("123456\n") << 60.0 << "";
        // h:1 passes the address check, so the rows that use it can fail on the code alone.
        QTest::newRow("pair, five digits") << "pair" << "h:1" << "12345" << QStringList() << OptionalText() << 0.0
                                           << codeMessage;
        QTest::newRow("pair, seven digits") << "pair" << "h:1" << "1234567" << QStringList() << OptionalText() << 0.0
                                            << codeMessage;
        // Seven characters with six digits among them: counting only the digits would accept this.
        QTest::newRow("pair, blank among digits") << "pair" << "h:1" << "123 456" << QStringList() << OptionalText()
                                                  << 0.0 << codeMessage;
        // Six characters but five digits: checking only the length would accept this.
        QTest::newRow("pair, six with a blank") << "pair" << "h:1" << "12 456" << QStringList() << OptionalText()
                                                << 0.0 << codeMessage;
        // QChar::isDigit() is true for these and for the Arabic-Indic digits below, so the check
        // has to ask for ASCII 0 to 9.
        QTest::newRow("pair, full-width digits") << "pair" << "h:1" << "１２３４５６" << QStringList() << OptionalText()
                                                 << 0.0 << codeMessage;
        QTest::newRow("pair, Arabic-Indic digits") << "pair" << "h:1" << "١٢٣٤٥٦" << QStringList() << OptionalText()
                                                   << 0.0 << codeMessage;
        QTest::newRow("pair, empty code") << "pair" << "h:1" << "" << QStringList() << OptionalText() << 0.0
                                          << codeMessage;
        // An empty form gives ":" as its address. The code "12" is wrong as well, so the message
        // shows which check comes first.
        QTest::newRow("pair, both wrong: the address is reported")
            << "pair" << ":" << "12" << QStringList() << OptionalText() << 0.0 << endpointMessage;
        QTest::newRow("pair, no port") << "pair" << "192.168.1.10:" << "123456" << QStringList() << OptionalText()
                                       << 0.0 << endpointMessage;
        QTest::newRow("connect trims") << "connect" << "  10.0.0.5:5555 \n" << ""
                                       << QStringList{"connect", "10.0.0.5:5555"} << OptionalText() << 30.0 << "";
        QTest::newRow("connect, no port") << "connect" << "10.0.0.5" << "" << QStringList() << OptionalText() << 0.0
                                          << endpointMessage;
        // Has a port, but adb could take the leading dash for an option.
        QTest::newRow("connect, option-like") << "connect" << "-a:5555" << "" << QStringList() << OptionalText()
                                              << 0.0 << endpointMessage;
        QTest::newRow("disconnect") << "disconnect" << "10.0.0.5:5555" << ""
                                    << QStringList{"disconnect", "10.0.0.5:5555"} << OptionalText() << 30.0 << "";
    }

    void commands()
    {
        QFETCH(QString, kind);
        QFETCH(QString, address);
        QFETCH(QString, code);
        QFETCH(QString, error);
        try {
            // Any kind other than "pair" and "connect" ends up as disconnect, so a misspelt kind
            // in a new row would test the wrong command.
            const WirelessCommand command = kind == "pair"      ? WirelessCommand::pair(address, code)
                                            : kind == "connect" ? WirelessCommand::connect(address)
                                                                : WirelessCommand::disconnect(address);
            // Reached only when nothing was thrown. It returns on failure, so a missing error is
            // reported as such and not as a mismatch with the fillers.
            QVERIFY2(error.isEmpty(), "expected an error");
            // QTEST looks up the expected value in the row's column of that name, which is why
            // these three are not fetched above.
            QTEST(command.arguments, "arguments");
            QTEST(command.input, "input");
            QTEST(command.timeout, "timeout");
        } catch (const ADBError &thrown) {
            // A valid row that throws is caught here as well, its message being compared with an
            // empty string.
            QCOMPARE(thrown.message(), error);
        }
    }

    void pairAddressTrimsBothParts()
    {
        // Each part is trimmed before the two are joined; trimming the joined text would leave the
        // tab in front of the colon.
        QCOMPARE(WirelessCommand::pairAddress(" 192.168.1.10\t", "37123\n"), QStringLiteral("192.168.1.10:37123"));
        QCOMPARE(WirelessCommand::pairAddress("", ""), QStringLiteral(":"));
    }

    // --- The sheet with the stand-in adb ---------------------------------------

    void pairSendsTheCodeOnStandardInputOnly()
    {
        adb->on({"pair", "192.168.1.10:37123"}).readStdin().out("Successfully paired to 192.168.1.10:37123 [guid=x]");
        WirelessSheet sheet(model.get(), &state);
        sheet.hostField()->setText("  192.168.1.10 ");
        sheet.portField()->setText(" 37123");
        // Typed key by key, and the state already holds the code before any button is pressed.
        QTest::keyClicks(sheet.codeField(), secret);
        QCOMPARE(state.pairCode, secret);
        QCOMPARE(sheet.codeField()->echoMode(), QLineEdit::Password);

        sheet.pairButton()->click();
        // Checked before waiting for adb: the code leaves the field and the state during the
        // click, not when pairing ends.
        QVERIFY(sheet.codeField()->text().isEmpty());
        QVERIFY(state.pairCode.isEmpty());
        QVERIFY(waitIdle());

        const auto calls = adb->calls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().args, (QStringList{"pair", "192.168.1.10:37123"}));
        QCOMPARE(calls.first().stdinText, secret + "\n");
        QCOMPARE(model->status(), QStringLiteral("Wireless Pairing: done"));
        QCOMPARE(model->output(), QStringLiteral("Successfully paired to 192.168.1.10:37123 [guid=x]"));
        QVERIFY(!model->error());
        // Host and port keep their text.
        QCOMPARE(sheet.hostField()->text(), QStringLiteral("  192.168.1.10 "));
        // The leading blank is still there; only the address handed to adb was trimmed.
        QCOMPARE(state.pairPort, QStringLiteral(" 37123"));

        // The code is nowhere but in what adb read.
        QCOMPARE(model->auditor()->entries().size(), 1);
        QCOMPARE(model->auditor()->entries().first().command, QStringLiteral("pair 192.168.1.10:37123"));
        QVERIFY(!model->auditor()->exportText().contains(secret));
        QVERIFY(!model->output().contains(secret));
        QVERIFY(!model->status().contains(secret));
        // Writes pending settings to disk. Without it, a code still held in memory would be
        // missing from the file and the search below would pass wrongly.
        AppSettings::store().sync();
        QFile stored(settings->path());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(!stored.readAll().contains(secret.toUtf8()));
    }

    void malformedCodesRunNothing_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("five digits") << "12345";
        QTest::newRow("blank among six digits") << "123 456";
        QTest::newRow("full-width digits") << "１２３４５６";
        QTest::newRow("letters") << "12345a";
    }

    void malformedCodesRunNothing()
    {
        QFETCH(QString, code);
        // A known text shows that a refused pairing leaves the output alone, which an empty output
        // could not show.
        model->setOutput("previous output");
        WirelessSheet sheet(model.get(), &state);
        // The address is checked first, so it has to be valid here for the code's message to
        // appear.
        sheet.hostField()->setText("192.168.1.10");
        sheet.portField()->setText("37123");
        sheet.codeField()->setText(code);
        sheet.pairButton()->click();
        QVERIFY(sheet.codeField()->text().isEmpty());
        QVERIFY(waitIdle());
        QCOMPARE(model->error(), OptionalText(codeMessage));
        QCOMPARE(model->status(), QStringLiteral("Wireless Pairing: failed"));
        QVERIFY(adb->calls().isEmpty());
        QCOMPARE(model->output(), QStringLiteral("previous output"));
        // The sheet is never shown in this test, so isVisible() would be false for the label in
        // any case; isHidden() tells whether the label itself was hidden.
        QVERIFY(!sheet.errorLabel()->isHidden());
        QCOMPARE(sheet.errorLabel()->text(), codeMessage);
        QVERIFY(state.pairCode.isEmpty());
    }

    void addressIsCheckedBeforeTheCode()
    {
        WirelessSheet sheet(model.get(), &state);
        sheet.codeField()->setText("1");
        sheet.pairButton()->click();
        QVERIFY(waitIdle());
        QCOMPARE(model->error(), OptionalText(ADBEngine::invalidEndpointMessage()));
        QVERIFY(adb->calls().isEmpty());
    }

    void connectReportingFailureWithExitZeroShowsTheError()
    {
        // Only output is scripted and no failing exit code, so the failure has to be recognised
        // from adb's text.
        adb->on({"connect", "10.0.0.5:5555"}).out("failed to connect to '10.0.0.5:5555': Connection refused");
        model->setOutput("previous output");
        WirelessSheet sheet(model.get(), &state);
        QVERIFY(sheet.errorLabel()->isHidden());
        sheet.endpointField()->setText("10.0.0.5:5555");
        sheet.connectButton()->click();
        QVERIFY(waitIdle());
        QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"connect", "10.0.0.5:5555"}}));
        QVERIFY(model->error());
        QVERIFY(model->error()->contains("failed to connect to '10.0.0.5:5555'"));
        QCOMPARE(model->status(), QStringLiteral("Connect: failed"));
        QVERIFY(!sheet.errorLabel()->isHidden());
        QCOMPARE(sheet.errorLabel()->text(), model->errorText().shown());
        QCOMPARE(model->output(), QStringLiteral("previous output"));
        QCOMPARE(sheet.endpointField()->text(), QStringLiteral("10.0.0.5:5555"));

        // Clearing the error in the model is enough to hide the label; the sheet follows the model
        // without being told.
        model->setError(std::nullopt);
        QVERIFY(sheet.errorLabel()->isHidden());
    }

    void connectAndDisconnect()
    {
        adb->on({"connect", "10.0.0.5:5555"}).out("connected to 10.0.0.5:5555");
        adb->on({"disconnect", "10.0.0.5:5555"}).out("disconnected 10.0.0.5:5555");
        WirelessSheet sheet(model.get(), &state);
        sheet.endpointField()->setText(" 10.0.0.5:5555 ");
        sheet.connectButton()->click();
        QVERIFY(waitIdle());
        QCOMPARE(model->status(), QStringLiteral("Connect: done"));
        QCOMPARE(model->output(), QStringLiteral("connected to 10.0.0.5:5555"));
        QCOMPARE(sheet.endpointField()->text(), QStringLiteral(" 10.0.0.5:5555 "));

        sheet.disconnectButton()->click();
        QVERIFY(waitIdle());
        QCOMPARE(model->status(), QStringLiteral("Disconnect: done"));
        QCOMPARE(adb->argumentLists(),
                 (QList<QStringList>{{"connect", "10.0.0.5:5555"}, {"disconnect", "10.0.0.5:5555"}}));
    }

    void buttonsAreDisabledWhileBusy()
    {
        WirelessSheet sheet(model.get(), &state);
        model->setBusy(true);
        QVERIFY(!sheet.pairButton()->isEnabled());
        QVERIFY(!sheet.connectButton()->isEnabled());
        QVERIFY(!sheet.disconnectButton()->isEnabled());
        // Editing and closing stay possible during an operation, which
        // closingWhileRunningLetsTheOperationFinish() relies on.
        QVERIFY(sheet.hostField()->isEnabled());
        QVERIFY(sheet.doneButton()->isEnabled());
        model->setBusy(false);
        QVERIFY(sheet.pairButton()->isEnabled());
        QVERIFY(sheet.connectButton()->isEnabled());
    }

    void returnInAFieldPressesNothing()
    {
        WirelessSheet sheet(model.get(), &state);
        sheet.endpointField()->setText("10.0.0.5:5555");
        // A QDialog normally passes Return on to its default button, so an open sheet is where a
        // stray press would show.
        sheet.open();
        QTest::keyClick(sheet.endpointField(), Qt::Key_Return);
        QVERIFY(sheet.isVisible());
        // A command run now is the first to reach adb: a connect started by the
        // key would come before it (or keep the runner busy and refuse it).
        adb->on({"-s", "MARK", "marker"}).out("marked");
        model->setSelected(QStringLiteral("MARK"));  // the marker runs on a selected device
        QSignalSpy finished(model.get(), &AppModel::operationFinished);
        model->command(QStringLiteral("Marker"), {QStringLiteral("marker")});
        QVERIFY(waitUntil([&] { return !finished.isEmpty(); }));
        QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"-s", "MARK", "marker"}}));
        QVERIFY(sheet.isVisible());
    }

    void closingWhileRunningLetsTheOperationFinish()
    {
        adb->on({"connect", "10.0.0.5:5555"}).delayMs(300).out("connected to 10.0.0.5:5555");
        QWidget window;
        // On the heap because WA_DeleteOnClose deletes it. The QPointer turns null when that
        // happens, and the wait below looks for this.
        QPointer<WirelessSheet> sheet = new WirelessSheet(model.get(), &state, &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
        sheet->endpointField()->setText("10.0.0.5:5555");
        sheet->connectButton()->click();
        QVERIFY(waitUntil([&] { return model->busy(); }));
        sheet->doneButton()->click();
        QTRY_VERIFY(!sheet);
        QVERIFY(waitIdle());
        // The result reaches the model although the sheet that asked for it is gone.
        QCOMPARE(model->output(), QStringLiteral("connected to 10.0.0.5:5555"));
        QCOMPARE(model->status(), QStringLiteral("Connect: done"));

        // A new sheet shows the kept address.
        WirelessSheet again(model.get(), &state);
        QCOMPARE(again.endpointField()->text(), QStringLiteral("10.0.0.5:5555"));
    }

    void escapeClosesTheSheet()
    {
        QWidget window;
        WirelessSheet sheet(model.get(), &state, &window);
        sheet.hostField()->setText("192.168.1.10");
        sheet.open();
        // Closing with Escape does not undo typing: the host is still in the state for the next
        // sheet.
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
        WirelessSheet again(model.get(), &state, &window);
        QCOMPARE(again.hostField()->text(), QStringLiteral("192.168.1.10"));
    }
};

// Creates the QApplication that widgets need. The moc output follows because the Q_OBJECT class is
// declared in this source file.
QTEST_MAIN(WirelessTest)
#include "tst_wireless.moc"
