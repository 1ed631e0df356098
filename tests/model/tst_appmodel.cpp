/*
 * Checks what AppModel tells its observers and what it forgets when the selection moves. The tests
 * drive the model through its setters, count the change signals with QSignalSpy and read the
 * getters back. Qt Test runs init before a test function and cleanup after it, so the fixture is
 * set up anew and state does not carry over. The adb path test works through the stored setting
 * and the fake adb, while the others put values straight into the model without asking a device.
 */
#include "ADBError.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
const QString serial = QStringLiteral("R58M123");
}

// AppModel itself: its observable fields, the selection and the adb path. Each
// concern has its own test (tst_commandrunner, tst_devicemonitor, ...).
class AppModelTest : public QObject, public AdbFixture
{
    Q_OBJECT

private:
    // A model with one listed device in the given state, selected.
    std::unique_ptr<AppModel> modelWithDevice(const QString &state = QStringLiteral("device"))
    {
        auto model = newModel();
        // The list goes in before the selection, because device() finds a device only when the
        // selected serial is listed.
        model->setDevices({Device{serial, state, QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
        model->setSelected(serial);
        return model;
    }

private Q_SLOTS:
    void init()
    {
        setUpFixture();
    }

    void cleanup()
    {
        // A false result from the teardown fails the test that just ran, even if its own checks
        // passed.
        QVERIFY(tearDownFixture());
    }

    void emptyOverrideIgnoresTheSetting()
    {
        // The setting must be stored before the two models are built. QString() counts as a given
        // but empty override, std::nullopt as no override, and only the latter falls back to the
        // setting.
        AppSettings::store().setValue(QStringLiteral("adbPath"), adb->path());
        AppModel overridden(QString(), false);
        AppModel configured(std::nullopt, false);
        QCOMPARE(configured.adbPath(), adb->path());
        // With an empty override the usual places are searched instead of the setting.
        try {
            // Finding no adb at all also shows that the setting was ignored, so an ADBError passes
            // as well as a different path.
            QVERIFY(overridden.adbPath() != adb->path());
        } catch (const ADBError &) {
        }
    }

    // Observers hear of a field only when its value changes: a poll that reads the
    // same device list again must not rebuild the menu and the home page.
    void fieldsNotifyOnlyOnChange()
    {
        auto model = newModel();
        QSignalSpy devices(model.get(), &AppModel::devicesChanged);
        QSignalSpy memory(model.get(), &AppModel::memoryChanged);
        QSignalSpy busy(model.get(), &AppModel::busyChanged);
        QSignalSpy watches(model.get(), &AppModel::watchIDsChanged);
        const DeviceList list = {Device{serial, "device", QStringLiteral("Pixel 7"), QStringLiteral("USB")}};
        // Only the first round changes anything: the device list and memory go from empty to
        // filled, one signal each. Not busy and no watched IDs are already the initial values, so
        // those two counts stay at 0.
        for (int i = 0; i < 3; ++i) {
            model->setDevices(list);
            model->setMemory(Capacity{100, 50});
            model->setBusy(false);
            model->setWatchIDs({});
        }
        QCOMPARE(devices.count(), 1);
        QCOMPARE(memory.count(), 1);
        QCOMPARE(busy.count(), 0);
        QCOMPARE(watches.count(), 0);
        DeviceList offline = list;
        // Only the state differs from the list already set, and that must be enough to count as a
        // change.
        offline.first().state = QStringLiteral("offline");
        model->setDevices(offline);
        model->setMemory(Capacity{100, 49});
        // Clearing is a change too: 100/50, then 100/49, then no value makes three memory signals.
        model->setMemory(std::nullopt);
        QCOMPARE(devices.count(), 2);
        QCOMPARE(memory.count(), 3);
    }

    void messagesNotifyOnTextOrOriginChange()
    {
        auto model = newModel();
        QSignalSpy status(model.get(), &AppModel::statusChanged);
        model->setStatus(QStringLiteral("error: closed"), TextOrigin::Outside);
        model->setStatus(QStringLiteral("error: closed"), TextOrigin::Outside);
        QCOMPARE(status.count(), 1);
        QVERIFY(model->statusIsOutside());
        // Our own text by default: the same words written by us are a change.
        model->setStatus(QStringLiteral("error: closed"));
        QCOMPARE(status.count(), 2);
        QVERIFY(!model->statusIsOutside());
        model->setError(QStringLiteral("x"), TextOrigin::Outside);
        // Clearing the error must also drop its origin, or the next reader would take an absent
        // message for outside text.
        model->setError(std::nullopt);
        QVERIFY(!model->error() && !model->errorIsOutside());
    }

    void selectionChangeResets()
    {
        auto model = modelWithDevice();
        // Gives every field checked below a value that differs from its reset state, so a
        // forgotten reset shows. It is called again in the loop because the previous round has
        // emptied the model. The last four setters fill the fields that must survive a selection
        // change.
        const auto fill = [&model] {
            model->setInfo({{"Model", "Pixel"}});
            model->setMemory(Capacity{10, 5});
            model->setStorage(Capacity{10, 5});
            model->setBattery(DeviceBattery{50, "Charging", 30.0, 3000});
            model->setCpu(DeviceCPU{0.5, 1, 2, 3});
            model->setPackages({"a.b"});
            model->setAppNames({{"a.b", "App"}});
            model->setSystemPackages({"a.b"});
            model->setFrozenPackages({"a.b"});
            model->setPackageUserID(10);
            model->setFiles({DeviceFile{"/sdcard/x", 1, {}, false, false}});
            model->setFilesPath(QStringLiteral("/sdcard/DCIM"));
            model->setDiagnostics(QStringLiteral("diag"));
            model->setOutput(QStringLiteral("out"));
            model->setScreen(ScreenParameters{});
            model->setError(QStringLiteral("kept error"));
            model->setStatus(QStringLiteral("kept status"));
            model->setBatchReport(QStringLiteral("kept report"));
            model->setWatchIDs({serial});
        };
        fill();
        // Created after the helper has selected the device, so that first change is not counted.
        QSignalSpy selectedSpy(model.get(), &AppModel::selectedChanged);

        // The same serial again: nobody is told, nothing is reset.
        model->setSelected(serial);
        QCOMPARE(selectedSpy.count(), 0);
        QCOMPARE(model->output(), QStringLiteral("out"));
        QCOMPARE(model->filesPath(), QStringLiteral("/sdcard/DCIM"));

        // Observers of the selection find the previous device's readings gone.
        bool clearedWhenTold = false;
        // The lambda runs inside setSelected, as sender and receiver share a thread. It therefore
        // sees the model at the moment of the signal, which fails if the fields are cleared only
        // after it is emitted.
        connect(model.get(), &AppModel::selectedChanged, this, [&] {
            clearedWhenTold = model->info().isEmpty() && !model->memory() && model->output().isEmpty();
        });
        int expectedSignals = 0;
        // Goes from the serial to another one, then to none, with one signal per step. "other" is
        // not in the device list, so the reset depends on the selection alone.
        for (const OptionalString &next : {OptionalString(QStringLiteral("other")), OptionalString()}) {
            fill();
            clearedWhenTold = false;
            model->setSelected(next);
            QCOMPARE(selectedSpy.count(), ++expectedSignals);
            QVERIFY(clearedWhenTold);
            QVERIFY(model->info().isEmpty());
            QVERIFY(!model->memory() && !model->storage() && !model->battery() && !model->cpu());
            QVERIFY(model->packages().isEmpty() && model->appNames().isEmpty());
            QVERIFY(model->systemPackages().isEmpty() && model->frozenPackages().isEmpty());
            QVERIFY(!model->packageUserID());
            QVERIFY(model->files().isEmpty());
            // The path returns to its starting folder, not to an empty string.
            QCOMPARE(model->filesPath(), QStringLiteral("/sdcard"));
            QVERIFY(model->diagnostics().isEmpty() && model->output().isEmpty());
            QVERIFY(!model->screen());
            // Messages, the batch report and the watched IDs are not readings of the selected
            // device, so they stay.
            QCOMPARE(model->error(), OptionalString(QStringLiteral("kept error")));
            QCOMPARE(model->status(), QStringLiteral("kept status"));
            QCOMPARE(model->batchReport(), QStringLiteral("kept report"));
            QCOMPARE(model->watchIDs(), StringSet{serial});
        }
    }

    void deviceNeedsAListedSelection()
    {
        auto model = modelWithDevice();
        QVERIFY(model->device());
        QVERIFY(model->deviceReady());
        // Emptying the list does not touch the selection: the serial is still remembered, but
        // device() has nothing to return and deviceReady() turns false.
        model->setDevices({});
        QVERIFY(!model->device());
        QVERIFY(!model->deviceReady());
        QCOMPARE(model->selected(), OptionalString(serial));
    }
};

// Runs without a GUI application, which these checks do not need. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(AppModelTest)
#include "tst_appmodel.moc"
