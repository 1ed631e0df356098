#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "ProcessRegistry.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QTest>
#include <memory>

namespace {
const QString phone = QStringLiteral("R58M123");
const QString watch = QStringLiteral("WATCH01");

QString infoOutput(const QString &memoryMarker = QStringLiteral("\n__NERAV_MEMORY__\n"),
                   const QString &storageMarker = QStringLiteral("\n__NERAV_STORAGE__\n"))
{
    return QStringLiteral("[ro.product.model]: [Pixel 7]\n[ro.product.manufacturer]: [Google]\n"
                          "[ro.build.version.release]: [14]\n[ro.build.version.sdk]: [34]\n"
                          "[ro.build.characteristics]: [nosdcard]\n[ro.build.display.id]: [UQ1A]\n")
        + memoryMarker + QStringLiteral("MemTotal: 4000 kB\nMemAvailable: 1000 kB\n") + storageMarker
        + QStringLiteral("Filesystem 1K-blocks Used Available Use% Mounted on\n/dev/dm 1000 400 600 40% /data\n");
}

const QString batteryOutput = QStringLiteral("  present: true\n  level: 85\n  scale: 100\n  status: 2\n  temperature: 305\n");
}

class DevicePollingTest : public QObject, public AdbFixture
{
    Q_OBJECT

private:

    void answerDevices(const QStringList &lines) { adb->on({"devices", "-l"}).out(deviceListText(lines)); }

    int callsMatching(const QStringList &prefix) const
    {
        int count = 0;
        for (const auto &args : adb->argumentLists())
            count += args.mid(0, prefix.size()) == prefix ? 1 : 0;
        return count;
    }

    static bool idle(AppModel &model)
    {
        return waitUntil([&] { return !model.busy() && !model.refreshing(); });
    }

private Q_SLOTS:
    void init()
    {
        setUpFixture();
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    void selectionFollowsTheList_data()
    {
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<OptionalString>("expected");
        QTest::newRow("both listed: kept") << QStringList{"A device", "B device"} << OptionalString("B");
        QTest::newRow("selection gone: first") << QStringList{"A device"} << OptionalString("A");
        QTest::newRow("empty list: none") << QStringList{} << OptionalString();
    }

    void selectionFollowsTheList()
    {
        QFETCH(QStringList, listed);
        QFETCH(OptionalString, expected);
        answerDevices(listed);
        adb->on({"-s", "*", "shell", "getprop", "ro.build.characteristics"}).out("phone");
        adb->fallback().exit(1);
        auto model = newModel();
        model->setDevices({Device{"A", "device", "A", "USB"}, Device{"B", "device", "B", "USB"}});
        model->setSelected(QStringLiteral("B"));
        runTask(model->refresh(false));
        QCOMPARE(model->selected(), expected);
        QVERIFY(idle(*model));
    }

    void watchesAreProbedOnce()
    {
        answerDevices({phone + " device usb:1 model:Pixel_7", watch + " device model:Watch", "X unauthorized usb:2"});
        adb->on({"-s", phone, "shell", "getprop", "ro.build.characteristics"}).out("nosdcard");
        adb->on({"-s", watch, "shell", "getprop", "ro.build.characteristics"}).out("nosdcard,watch");
        adb->on({"-s", phone, "shell", "**"}).out(infoOutput());
        auto model = newModel();
        model->setSelected(QStringLiteral("X"));
        runTask(model->refresh(false));
        QVERIFY(idle(*model));
        runTask(model->refresh(false));
        QVERIFY(idle(*model));
        QCOMPARE(model->watchIDs(), StringSet{watch});
        QCOMPARE(callsMatching({"-s", watch, "shell", "getprop"}), 1);
        QCOMPARE(callsMatching({"-s", phone, "shell", "getprop", "ro.build.characteristics"}), 2);
        QCOMPARE(callsMatching({"-s", "X"}), 0);  // unauthorized: neither probed nor loaded
        QCOMPARE(model->connectionMessage(), QStringLiteral("Connected 2 device(s). Ready to debug."));
        QCOMPARE(model->status(), QStringLiteral("Connected 2 device(s). Ready to debug."));
    }

    void failedListClearsEverything()
    {
        adb->on({"devices", "-l"}).err("error: protocol fault\n").exit(1);
        auto model = newModel();
        model->setDevices({Device{"A", "device", "A", "USB"}});
        model->setSelected(QStringLiteral("A"));
        model->setOutput(QStringLiteral("old"));
        runTask(model->refresh(true));
        QVERIFY(model->devices().isEmpty());
        QVERIFY(!model->selected());
        QCOMPARE(model->output(), QString());
        QCOMPARE(model->connectionMessage(), QStringLiteral("error: protocol fault\n"));
        QCOMPARE(model->status(), QStringLiteral("error: protocol fault\n"));
        QCOMPARE(model->error(), OptionalString(QStringLiteral("error: protocol fault\n")));
        QVERIFY(!model->refreshing());
    }

    void nothingRunsBeforeTheRisksAreAcknowledged()
    {
        answerDevices({phone + " device"});
        auto model = newModel(false);
        model->setDevices({Device{phone, "device", phone, "USB"}});
        model->setSelected(phone);
        runTask(model->refresh(true));
        runTask(model->refreshMetrics());
        model->loadInfo();
        model->diagnoseConnection();
        QTest::qWait(50);
        QVERIFY(adb->calls().isEmpty());
    }

    void refreshLoadsTheInformationOfAReadySelection()
    {
        answerDevices({phone + " device usb:1"});
        adb->on({"-s", phone, "shell", "getprop", "ro.build.characteristics"}).out("nosdcard");
        adb->on({"-s", phone, "shell", "dumpsys", "battery"}).out(batteryOutput);
        adb->on({"-s", phone, "shell", AppModel::informationScript()}).out(infoOutput());
        auto model = newModel();
        runTask(model->refresh(false));
        QVERIFY(idle(*model));
        QCOMPARE(model->status(), QStringLiteral("Read Device Info: done"));
        QCOMPARE(model->info().value("Model"), QStringLiteral("Pixel 7"));
        QCOMPARE(model->info().value("Serial"), phone);
        QCOMPARE(model->info().value("API"), QStringLiteral("34"));
        QCOMPARE(model->info().value("Wear OS ID"), QString());
        QVERIFY(model->info().contains("Wear OS ID"));
        QCOMPARE(model->memory(), OptionalCapacity(Capacity{4096000, 1024000}));
        QCOMPARE(model->storage(), OptionalCapacity(Capacity{1024000, 614400}));
        QCOMPARE(model->battery()->percent, 85);
        // Requested once per selection: the next refresh does not load it again.
        runTask(model->refresh(false));
        QVERIFY(idle(*model));
        QCOMPARE(callsMatching({"-s", phone, "shell", AppModel::informationScript()}), 1);
    }

    void informationMarkers_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        QTest::newRow("memory marker twice")
            << infoOutput(QStringLiteral("\n__NERAV_MEMORY__\n__NERAV_MEMORY__\n")) << "Could not parse device information. Try again.";
        QTest::newRow("no memory marker") << infoOutput(QStringLiteral("\n")) << "Could not parse device information. Try again.";
        QTest::newRow("no storage marker") << infoOutput(QStringLiteral("\n__NERAV_MEMORY__\n"), QStringLiteral("\n"))
                                           << "Could not parse device storage information. Try again.";
    }

    void informationMarkers()
    {
        QFETCH(QString, output);
        QFETCH(QString, error);
        adb->on({"-s", phone, "shell", AppModel::informationScript()}).out(output);
        auto model = newModel();
        model->setDevices({Device{phone, "device", phone, "USB"}});
        model->setSelected(phone);
        model->loadInfo();
        QVERIFY(idle(*model));
        QCOMPARE(model->error(), OptionalString(error));
        QCOMPARE(model->status(), QStringLiteral("Read Device Info: failed"));
        QVERIFY(model->info().isEmpty());
    }

    void lateInformationIsDropped()
    {
        adb->on({"-s", phone, "shell", AppModel::informationScript()}).out(infoOutput()).delayMs(300);
        adb->on({"-s", phone, "shell", "dumpsys", "battery"}).out(batteryOutput);
        auto model = newModel();
        model->setDevices({Device{phone, "device", phone, "USB"}, Device{"other", "device", "other", "USB"}});
        model->setSelected(phone);
        model->loadInfo();
        QTest::qWait(100);
        model->setSelected(QStringLiteral("other"));
        QVERIFY(idle(*model));
        QVERIFY(model->info().isEmpty());
        QVERIFY(!model->memory() && !model->battery());
    }

    void metrics()
    {
        const QString output = QStringLiteral("MemTotal: 4000 kB\nMemAvailable: 2000 kB\n\n__NERAV_BATTERY__\n") + batteryOutput
            + QStringLiteral("\n__NERAV_CPU__\nLoad: 1.5 / 2.5 / 3.5\n12% TOTAL: 8% user + 4% kernel\n");
        adb->on({"-s", phone, "shell", AppModel::metricsScript()}).out(output);
        auto model = newModel();
        model->setDevices({Device{phone, "device", phone, "USB"}});
        model->setSelected(phone);
        runTask(model->refreshMetrics());
        QCOMPARE(model->memory(), OptionalCapacity(Capacity{4096000, 2048000}));
        QCOMPARE(model->battery()->percent, 85);
        QVERIFY(model->cpu());
        QCOMPARE(model->cpu()->load15, 3.5);
    }

    void metricsWithoutMarkersChangeNothing()
    {
        adb->on({"-s", phone, "shell", AppModel::metricsScript()}).out("MemTotal: 4000 kB\n");
        auto model = newModel();
        model->setDevices({Device{phone, "device", phone, "USB"}});
        model->setSelected(phone);
        model->setMemory(Capacity{1, 1});
        runTask(model->refreshMetrics());
        QCOMPARE(model->memory(), OptionalCapacity(Capacity{1, 1}));
    }

    void diagnosis()
    {
        adb->on({"version"}).out("Android Debug Bridge version 1.0.41\nVersion 29.0.6\n");
        answerDevices({});
        auto model = newModel();
        model->diagnoseConnection();
        QVERIFY(idle(*model));
        QCOMPARE(model->diagnostics(),
                 QStringLiteral("ADB path: %1\n\nAndroid Debug Bridge version 1.0.41\nVersion 29.0.6\n\n"
                                "List of devices attached\n\n%2")
                     .arg(adb->path(), ConnectionGuidance::message({})));
        QCOMPARE(model->status(), QStringLiteral("Connection Diagnostics: done"));
    }

    void pollingLeavesNoChildBehind()
    {
        answerDevices({phone + " device usb:1"});
        adb->on({"-s", phone, "shell", "getprop", "ro.build.characteristics"}).out("nosdcard");
        adb->on({"-s", phone, "shell", "**"}).out("x");
        auto model = newModel();
        for (int i = 0; i < 5; ++i) {
            runTask(model->refresh(false));
            QVERIFY(idle(*model));
            QCOMPARE(ProcessRegistry::instance().runningCount(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(DevicePollingTest)
#include "tst_devicepolling.moc"
