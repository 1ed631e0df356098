/*
 * Drives the restart, TCP/IP, shell and screenshot widgets through an AppModel whose adb is a
 * scripted fake. A test builds a widget on the model, clicks, waits until the model is idle, then
 * compares the argument lists the fake received with the model's status, error or output. The
 * chosen restart mode and the shell text are kept in a ContentState outside the widgets, so tests
 * can read them there. Qt Test calls init() and cleanup() around each test and data row, so no row
 * depends on the one before it.
 */
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "ContentState.h"
#include "FakeAdb.h"
#include "RestartControls.h"
#include "ScreenshotBlock.h"
#include "ShellBlock.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
// The two serials must differ: the restart tests tell the device asked for from the one selected
// later by serial.
const QString serial = QStringLiteral("R58M123");
const QString other = QStringLiteral("EMU5554");
}

class DeviceControlsTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // The widgets get its address, so it must outlive them. init() replaces its contents, which
    // keeps a pending restart or edited shell text out of the next row.
    ContentState state;

    // deviceState applies to the selected device alone; the other one stays ready. With "offline",
    // for example, a ready device is listed but is not the selected one.
    void selectDevice(const QString &deviceState = QStringLiteral("device"))
    {
        model->setDevices({Device{serial, deviceState, "Pixel 7", "USB"}, Device{other, "device", "sdk", "Emulator"}});
        model->setSelected(serial);
    }

    // Also true when nothing was started, so it does not prove that a command ran; the argument
    // lists do that. Callers wrap it in QVERIFY so that a wait without success fails the test.
    bool waitIdle() { return waitUntil([&] { return !model->busy(); }); }

private Q_SLOTS:
    void init()
    {
        setUpFixture();
        // Answers the commands sent to a device with "ok", whatever follows the serial;
        // tcpipButtons() reads this text back as the model's output. "devices -l" carries no -s,
        // so the test that polls adds its own rule.
        adb->on({"-s", "*", "**"}).out("ok");
        state = ContentState();
        makeModel();
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    void restartModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("arguments");
        // "system" is the one mode that is not passed on: adb reboot without a further word starts
        // the system normally. The other three modes become the last argument as written.
        QTest::newRow("system") << "system" << QStringList{"-s", serial, "reboot"};
        QTest::newRow("recovery") << "recovery" << QStringList{"-s", serial, "reboot", "recovery"};
        QTest::newRow("bootloader") << "bootloader" << QStringList{"-s", serial, "reboot", "bootloader"};
        QTest::newRow("fastboot") << "fastboot" << QStringList{"-s", serial, "reboot", "fastboot"};
    }

    // Restarting takes two clicks. The mode button only stores the mode and opens the
    // confirmation; the command goes out after the confirm button.
    void restartModes()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, arguments);
        selectDevice();
        RestartControls controls(model.get(), &state);
        controls.modeButton(mode)->click();
        QCOMPARE(state.reboot, std::optional<QString>(mode));
        QVERIFY(controls.confirmation());
        // Checked before confirming, because the final list alone could not tell whether the
        // command was sent one click too early.
        QVERIFY(adb->calls().isEmpty());
        controls.confirmButton()->click();
        // Checked without waiting: the stored mode must be cleared within the click itself, not
        // when the command ends.
        QVERIFY(!state.reboot);
        QVERIFY(waitIdle());
        QCOMPARE(adb->argumentLists(), QList<QStringList>{arguments});
        QCOMPARE(model->status(), QStringLiteral("Restart: done"));
        // The box may go away only after the event loop has run, so this polls instead of checking
        // once.
        QTRY_VERIFY(!controls.confirmation());
    }

    void cancellingRunsNothingAndAsksAfresh()
    {
        selectDevice();
        RestartControls controls(model.get(), &state);
        controls.modeButton("recovery")->click();
        controls.confirmation()->reject();
        QVERIFY(!state.reboot);
        // A command run now is the first to reach adb: a restart started by the
        // cancel would come before it (or keep the runner busy and refuse it).
        QSignalSpy finished(model.get(), &AppModel::operationFinished);
        model->command(QStringLiteral("Marker"), {QStringLiteral("marker")});
        // Waits for the signal because an idle model could also mean that no operation had begun.
        // Should a restart have ended first, the comparison of the argument lists fails.
        QVERIFY(waitUntil([&] { return !finished.isEmpty(); }));
        // The parentheses around the list are needed: the preprocessor would otherwise split the
        // macro's arguments at the commas inside the braces.
        QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"-s", serial, "marker"}}));
        QVERIFY(!model->busy());

        // The rejected box must be gone first, so that the confirmation checked below can only be
        // the new one.
        QTRY_VERIFY(!controls.confirmation());
        controls.modeButton("bootloader")->click();
        QVERIFY(controls.confirmation());
        QCOMPARE(state.reboot, std::optional<QString>("bootloader"));
        QVERIFY(controls.confirmation()->text().contains("bootloader"));
    }

    // The restart is for the device the user saw when the confirmation opened:
    // when that device is no longer selected and ready at confirmation, nothing
    // is restarted and the refusal is shown.
    void restartActsOnlyOnTheDeviceAskedFor_data()
    {
        // "change" picks what happens while the confirmation is open; "restarts" says whether
        // confirming may still send the reboot.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("restarts");
        QTest::newRow("nothing changed") << "none" << true;
        QTest::newRow("selection moved") << "moved" << false;
        QTest::newRow("device gone, polling selects another") << "gone" << false;
        QTest::newRow("device went offline") << "offline" << false;
        QTest::newRow("selection cleared") << "cleared" << false;
    }

    void restartActsOnlyOnTheDeviceAskedFor()
    {
        QFETCH(QString, change);
        QFETCH(bool, restarts);
        // Lists only the other device, so a refresh drops the one the restart was asked for. Only
        // the "gone" row polls.
        adb->on({"devices", "-l"}).out(deviceListText({other + " device product:sdk model:sdk device:emu"}));
        selectDevice();
        RestartControls controls(model.get(), &state);
        controls.modeButton("system")->click();
        QVERIFY(controls.confirmation());

        if (change == "moved") {
            model->setSelected(other);
        } else if (change == "gone") {
            // The 5-second poll no longer lists the device and selects the other one.
            runTask(model->refresh(false));
            // The new selection is a ready device, so a check for readiness alone would let the
            // restart through to the wrong device. The refusal has to come from comparing the
            // devices.
            QCOMPARE(model->selected(), std::optional<QString>(other));
            QVERIFY(model->deviceReady());
            // Reading the new device's information (the stand-in's answer is not
            // one) ends before the user confirms.
            QVERIFY(waitIdle());
            // Clears what reading the information may have left, so the error compared below can
            // only come from the confirm click.
            model->setError(std::nullopt);
        } else if (change == "offline") {
            // Here the selected serial stays the same and only its state changes, so comparing
            // serials alone would not be enough to refuse.
            model->setDevices({Device{serial, "offline", "Pixel 7", "USB"}, Device{other, "device", "sdk", "Emulator"}});
        } else if (change == "cleared") {
            model->setSelected(std::nullopt);
        }
        controls.confirmButton()->click();
        // The stored mode is cleared on a refusal too, so the user has to choose again.
        QVERIFY(!state.reboot);
        QVERIFY(waitIdle());

        // Other calls are left out because the "gone" row also polls the device list and reads
        // device information.
        QList<QStringList> reboots;
        for (const QStringList &call : adb->argumentLists()) {
            if (call.contains("reboot"))
                reboots << call;
        }
        if (restarts) {
            QCOMPARE(reboots, (QList<QStringList>{{"-s", serial, "reboot"}}));
            QVERIFY(!model->error());
        } else {
            // value(0) gives an empty list when there is no reboot, so building the message is
            // valid in the passing case as well.
            QVERIFY2(reboots.isEmpty(), qPrintable(reboots.value(0).join(' ')));
            QCOMPARE(model->error(), std::optional<QString>(RestartControls::deviceChangedMessage()));
            QCOMPARE(RestartControls::deviceChangedMessage(),
                     QStringLiteral("The selected device changed. Choose the restart mode again."));
            // The model keeps the error in English, and the translation is looked up from that
            // text. Changing the English wording therefore means changing its translation key too.
            QCOMPARE(AppLanguage::text(*model->error(), QStringLiteral("zh-Hans")),
                     QStringLiteral("所选设备已变化。请重新选择重启模式。"));
        }
        // The next confirmation asks afresh for the device selected then.
        QTRY_VERIFY(!controls.confirmation());
    }

    // The window title is short enough for a title bar; the question is the
    // body, with the mode word as written in either language.
    void confirmationTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("confirm");
        QTest::newRow("English") << "en" << "Restart Device" << "Restart the current device into fastboot?"
                                 << "Restart";
        QTest::newRow("Chinese") << "zh-Hans" << "重启设备" << "将当前设备重启到 fastboot，是否继续？" << "重启";
    }

    void confirmationTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, question);
        QFETCH(QString, confirm);
        // Set before the controls are built, so their texts are checked as first created rather
        // than after a switch.
        AppLanguage::setSetting(language);
        selectDevice();
        RestartControls controls(model.get(), &state);
        // The mode words stay the same in both languages, since they are also what goes to adb.
        for (const QString &mode : RestartControls::modes())
            QCOMPARE(controls.modeButton(mode)->text(), mode);
        controls.modeButton("fastboot")->click();
        QCOMPARE(controls.confirmation()->windowTitle(), title);
        QCOMPARE(controls.confirmation()->text(), question);
        QCOMPARE(controls.confirmButton()->text(), confirm);
        controls.confirmation()->reject();
    }

    void tcpipButtons_data()
    {
        QTest::addColumn<bool>("enable");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("status");
        // 5555 is the port on which adb on the device is told to listen; returning to USB takes no
        // argument.
        QTest::newRow("enable") << true << QStringList{"-s", serial, "tcpip", "5555"} << "Enable TCP/IP: done";
        QTest::newRow("usb") << false << QStringList{"-s", serial, "usb"} << "Return to USB: done";
    }

    void tcpipButtons()
    {
        QFETCH(bool, enable);
        selectDevice();
        RestartControls controls(model.get(), &state);
        (enable ? controls.enableTcpipButton() : controls.usbButton())->click();
        QVERIFY(waitIdle());
        // QTEST compares with the named column of the current row, so "arguments" and "status"
        // need no QFETCH. value(0) turns a missing call into a mismatch instead of an out-of-range
        // access.
        QTEST(adb->argumentLists().value(0), "arguments");
        QTEST(model->status(), "status");
        QCOMPARE(model->output(), QStringLiteral("ok"));
    }

    void enabledStates_data()
    {
        QTest::addColumn<QString>("deviceState");  // empty: no device
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("acknowledged");
        // One expectation for both the restart and the TCP/IP group, which must switch together.
        QTest::addColumn<bool>("groups");
        QTest::addColumn<bool>("run");
        QTest::addColumn<bool>("capture");
        QTest::newRow("ready") << "device" << false << true << true << true << true;
        QTest::newRow("no device") << "" << false << true << false << false << false;
        QTest::newRow("unauthorized") << "unauthorized" << false << true << false << false << false;
        QTest::newRow("offline") << "offline" << false << true << false << false << false;
        QTest::newRow("busy") << "device" << true << true << false << false << false;
        // Without the acknowledgement only the shell's run button is off; restarting, TCP/IP and
        // capturing stay available.
        QTest::newRow("risks not acknowledged") << "device" << false << false << true << false << true;
    }

    void enabledStates()
    {
        QFETCH(QString, deviceState);
        QFETCH(bool, busy);
        QFETCH(bool, acknowledged);
        // Replaces the model made by init(). This has to come before the widgets, which are handed
        // a plain pointer to the model.
        makeModel(acknowledged);
        RestartControls controls(model.get(), &state);
        ShellBlock shell(model.get(), &state);
        ScreenshotBlock screenshot(model.get());
        // Everything starts disabled without a device and follows the model.
        QVERIFY(!controls.restartGroup()->isEnabled());
        QVERIFY(!shell.runButton()->isEnabled());
        if (!deviceState.isEmpty())
            selectDevice(deviceState);
        // Sets the flag directly, so the busy state holds still for the checks without a running
        // command.
        model->setBusy(busy);
        QTEST(controls.restartGroup()->isEnabled(), "groups");
        QTEST(controls.tcpipGroup()->isEnabled(), "groups");
        QTEST(shell.runButton()->isEnabled(), "run");
        QTEST(screenshot.captureButton()->isEnabled(), "capture");
        // Once idle, the group depends on the device state alone. The "busy" row goes from
        // disabled to enabled here, while "offline" stays disabled.
        model->setBusy(false);
        QCOMPARE(controls.restartGroup()->isEnabled(), deviceState == "device");
    }

    void shellEditor()
    {
        selectDevice();
        ShellBlock shell(model.get(), &state);
        QCOMPARE(shell.editor()->toPlainText(), QStringLiteral("getprop ro.product.model"));
        QVERIFY(shell.runButton()->isEnabled());

        // Only empty text disables the button. Three spaces enable it again, so the text is not
        // trimmed before the check.
        shell.editor()->setPlainText(QString());
        QVERIFY(!shell.runButton()->isEnabled());
        shell.editor()->setPlainText("   ");
        QVERIFY(shell.runButton()->isEnabled());

        // The outer spaces and the pipe are deliberate. The whole line must reach adb as one
        // argument after "shell", unsplit and untrimmed, which leaves the pipe to the device's
        // shell.
        const QString line = QStringLiteral("  ls -l /sdcard | head -3 ");
        shell.editor()->setPlainText(line);
        // The state follows the editor as the text changes, before anything is run.
        QCOMPARE(state.shell, line);
        shell.runButton()->click();
        QVERIFY(waitIdle());
        QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"-s", serial, "shell", line}}));
        QCOMPARE(model->status(), QStringLiteral("Shell: done"));
        QCOMPARE(shell.editor()->toPlainText(), line);

        // A new block starts from the kept text.
        ShellBlock again(model.get(), &state);
        QCOMPARE(again.editor()->toPlainText(), line);
    }

    void shellFailureKeepsTheEditorText()
    {
        // Starts without the "ok" rule from init(), which would match this command too and hide
        // the failure.
        adb->reset();
        adb->on({"-s", serial, "shell", "false"}).exit(1).err("boom");
        selectDevice();
        ShellBlock shell(model.get(), &state);
        shell.editor()->setPlainText("false");
        shell.runButton()->click();
        QVERIFY(waitIdle());
        QCOMPARE(model->status(), QStringLiteral("Shell: failed"));
        QVERIFY(model->error());
        QCOMPARE(shell.editor()->toPlainText(), QStringLiteral("false"));
    }

    // Needs the model's screenshot operation.
    void captureCallsTheModel()
    {
        QTemporaryDir folder;
        const QString target = folder.filePath("shot.png");
        // Answers with the path at once, so no file dialog opens and waits for a user.
        model->setSavePanel([&](const QString &, const QString &, const AppModel::SaveAnswer &answer) { answer(target); });
        selectDevice();
        ScreenshotBlock screenshot(model.get());
        screenshot.captureButton()->click();
        // An idle check alone could pass before the capture has begun, so the first call is
        // awaited. It also makes first() below valid.
        QVERIFY(waitUntil([&] { return !adb->calls().isEmpty(); }));
        QVERIFY(waitIdle());
        // The fake replies "ok" rather than an image, so the test checks the command and not the
        // saved file.
        QCOMPARE(adb->argumentLists().first(), (QStringList{"-s", serial, "exec-out", "screencap", "-p"}));
    }
};

// Supplies main() with the application object that widgets need. The .moc include below it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(DeviceControlsTest)
#include "tst_devicecontrols.moc"
