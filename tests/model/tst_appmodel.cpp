#include "ADBError.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "CommandAuditor.h"
#include "FakeAdb.h"
#include "LogStream.h"
#include "ModelFixture.h"
#include "TestSupport.h"
#include "WirelessBookmarks.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
const QString serial = QStringLiteral("R58M123");

QCoro::Task<void> failWith(QString message)
{
    throw ADBError(message);
    co_return;
}

QCoro::Task<void> succeed()
{
    co_return;
}
}

class AppModelTest : public QObject, public AdbFixture
{
    Q_OBJECT

private:

    // A model with one listed device in the given state, selected.
    std::unique_ptr<AppModel> modelWithDevice(const QString &state = QStringLiteral("device"))
    {
        auto model = newModel();
        model->setDevices({Device{serial, state, QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
        model->setSelected(serial);
        return model;
    }

    static bool waitIdle(AppModel &model)
    {
        return waitUntil([&] { return !model.busy(); });
    }

private Q_SLOTS:
    void init()
    {
        setUpFixture();
    }

    void cleanup()
    {
        tearDownFixture();
    }

    void textAssemblesArguments_data()
    {
        QTest::addColumn<OptionalString>("serialArgument");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no serial") << OptionalString() << QStringList{"devices", "-l"};
        QTest::newRow("serial") << OptionalString(serial) << QStringList{"-s", serial, "devices", "-l"};
        QTest::newRow("empty serial is still put in front") << OptionalString(QString())
                                                            << QStringList{"-s", "", "devices", "-l"};
    }

    void textAssemblesArguments()
    {
        QFETCH(OptionalString, serialArgument);
        QFETCH(QStringList, expected);
        adb->on({"**"}).out("  List of devices attached \n\n");
        auto model = newModel();
        const QString result = runTask(model->text({"devices", "-l"}, serialArgument));
        QCOMPARE(result, QStringLiteral("List of devices attached"));
        QCOMPARE(adb->argumentLists(), QList<QStringList>{expected});
        QCOMPARE(model->auditor()->entries().size(), 1);
        QCOMPARE(model->auditor()->entries().first().command, QStringLiteral("devices -l"));
        QCOMPARE(model->auditor()->entries().first().device, serialArgument.value_or(QString()));
    }

    void blankOutputIsEmpty()
    {
        adb->on({"x"}).out(" \n\t\n");
        auto model = newModel();
        QCOMPARE(runTask(model->text({"x"})), QString());
    }

    void auditEntryNamesTheSelectedDeviceWithoutSerial()
    {
        adb->on({"version"}).out("Android Debug Bridge version 1.0.41");
        auto model = modelWithDevice();
        runTask(model->text({"version"}));
        QCOMPARE(model->auditor()->entries().first().device, serial);
        QCOMPARE(model->auditor()->entries().first().exitCode, 0);
        QCOMPARE(model->auditor()->entries().first().category, QStringLiteral("server"));
    }

    void missingAdbRecordsAndThrows()
    {
        auto model = std::make_unique<AppModel>(QStringLiteral("/nonexistent/adb"), false);
        try {
            runTask(model->text({"devices"}));
            QFAIL("expected an error");
        } catch (const ADBError &error) {
            QVERIFY(error.message().startsWith(QStringLiteral("Could not find an executable adb")));
        }
        QCOMPARE(model->auditor()->entries().size(), 1);
        QCOMPARE(model->auditor()->entries().first().exitCode, 1);
    }

    void emptyOverrideIgnoresTheSetting()
    {
        AppSettings::store().setValue(QStringLiteral("adbPath"), adb->path());
        AppModel overridden(QString(), false);
        AppModel configured(std::nullopt, false);
        QCOMPARE(configured.adbPath(), adb->path());
        // With an empty override the usual places are searched instead of the setting.
        try {
            QVERIFY(overridden.adbPath() != adb->path());
        } catch (const ADBError &) {
        }
    }

    void performRunsOneOperationAtATime()
    {
        adb->on({"-s", serial, "slow"}).out("first").delayMs(300);
        auto model = modelWithDevice();
        QSignalSpy busySpy(model.get(), &AppModel::busyChanged);
        model->command(QStringLiteral("Slow"), {"slow"});
        QVERIFY(model->busy());
        QCOMPARE(model->status(), QStringLiteral("Slow"));
        bool secondRan = false;
        model->perform(QStringLiteral("Second"), [&secondRan] {
            secondRan = true;
            return succeed();
        });
        QCOMPARE(model->status(), QStringLiteral("Slow"));
        QVERIFY(waitIdle(*model));
        QVERIFY(!secondRan);
        QCOMPARE(model->status(), QStringLiteral("Slow: done"));
        QCOMPARE(model->output(), QStringLiteral("first"));
        QCOMPARE(busySpy.count(), 2);
        QCOMPARE(adb->calls().size(), 1);
    }

    void performBodyStartsAfterReturn()
    {
        auto model = newModel();
        QStringList order;
        model->perform(QStringLiteral("Order"), [&order] {
            order << QStringLiteral("body");
            return succeed();
        });
        order << QStringLiteral("caller");
        QVERIFY(waitIdle(*model));
        QCOMPARE(order, (QStringList{"caller", "body"}));
    }

    void failureSetsErrorAndKeepsItAfterSuccess()
    {
        auto model = newModel();
        model->perform(QStringLiteral("Broken"), [] { return failWith(QStringLiteral("boom")); });
        QVERIFY(waitIdle(*model));
        QCOMPARE(model->status(), QStringLiteral("Broken: failed"));
        QCOMPARE(model->error(), OptionalString(QStringLiteral("boom")));
        model->perform(QStringLiteral("Fine"), [] { return succeed(); });
        QVERIFY(waitIdle(*model));
        QCOMPARE(model->status(), QStringLiteral("Fine: done"));
        QCOMPARE(model->error(), OptionalString(QStringLiteral("boom")));
    }

    void commandFailureLeavesOutput()
    {
        adb->on({"-s", serial, "reboot"}).err("error: device offline\n").exit(1);
        auto model = modelWithDevice();
        model->setOutput(QStringLiteral("before"));
        model->command(QStringLiteral("Restart Device"), {"reboot"});
        QVERIFY(waitIdle(*model));
        QCOMPARE(model->output(), QStringLiteral("before"));
        QCOMPARE(model->error(), OptionalString(QStringLiteral("error: device offline\n")));
        QCOMPARE(model->status(), QStringLiteral("Restart Device: failed"));
    }

    void shellRouting_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<QStringList>>("expected");
        QTest::newRow("joined line, 60 s") << QStringList{"shell", "ls", "-l"}
                                           << QList<QStringList>{{"-s", serial, "shell", "ls -l"}};
        QTest::newRow("no command line") << QStringList{"shell"} << QList<QStringList>{};
    }

    void shellRouting()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<QStringList>, expected);
        adb->on({"**"}).out("ok");
        auto model = modelWithDevice();
        model->command(QStringLiteral("Shell"), arguments, 1);
        QVERIFY(waitIdle(*model));
        QTest::qWait(50);
        QCOMPARE(adb->argumentLists(), expected);
    }

    void requestShellGates_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("runs");
        QTest::newRow("ready device") << "ready" << true;
        QTest::newRow("line of blanks is sent unchanged") << "blanks" << true;
        QTest::newRow("risks not acknowledged") << "unacknowledged" << false;
        QTest::newRow("risk prompt showing") << "prompt" << false;
        QTest::newRow("busy") << "busy" << false;
        QTest::newRow("nothing selected") << "unselected" << false;
        QTest::newRow("unauthorized device") << "unauthorized" << false;
        QTest::newRow("selected but not listed") << "unlisted" << false;
        QTest::newRow("empty line") << "empty" << false;
    }

    void requestShellGates()
    {
        QFETCH(QString, situation);
        QFETCH(bool, runs);
        adb->on({"**"}).out("out");
        auto model = modelWithDevice(situation == QLatin1String("unauthorized") ? QStringLiteral("unauthorized")
                                                                                 : QStringLiteral("device"));
        QString line = QStringLiteral("ls");
        if (situation == QLatin1String("unacknowledged"))
            model->setRiskAccepted(false);
        if (situation == QLatin1String("prompt"))
            model->setRiskPrompt(RiskPrompt());
        if (situation == QLatin1String("busy"))
            model->setBusy(true);
        if (situation == QLatin1String("unselected"))
            model->setSelected(std::nullopt);
        if (situation == QLatin1String("unlisted"))
            model->setDevices({});
        if (situation == QLatin1String("empty"))
            line.clear();
        if (situation == QLatin1String("blanks"))
            line = QStringLiteral("   ");
        model->requestShell(line);
        if (situation != QLatin1String("busy"))
            QVERIFY(waitIdle(*model));
        QTest::qWait(50);
        const QList<QStringList> expected = runs ? QList<QStringList>{{"-s", serial, "shell", line}} : QList<QStringList>{};
        QCOMPARE(adb->argumentLists(), expected);
        if (runs)
            QCOMPARE(model->output(), QStringLiteral("out"));
    }

    void riskGateBlocksOperations()
    {
        auto model = newModel(false);
        QVERIFY(model->riskPrompt().has_value());
        bool ran = false;
        model->perform(QStringLiteral("Anything"), [&ran] {
            ran = true;
            return succeed();
        });
        QTest::qWait(20);
        QVERIFY(!ran);
        QVERIFY(!model->busy());
        QCOMPARE(model->status(), QStringLiteral("Detecting devices…"));
    }

    void confirmRisk_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exact") << "en" << "I understand the risks" << true;
        QTest::newRow("lower-case first letter") << "en" << "i understand the risks" << false;
        QTest::newRow("trailing blank") << "en" << "I understand the risks " << false;
        QTest::newRow("line break") << "en" << "I understand the risks\n" << false;
        QTest::newRow("empty") << "en" << "" << false;
        QTest::newRow("Chinese phrase in Chinese") << "zh-Hans" << "已确认工具风险" << true;
        QTest::newRow("English phrase in Chinese") << "zh-Hans" << "I understand the risks" << false;
        QTest::newRow("Chinese phrase in English") << "en" << "已确认工具风险" << false;
    }

    void confirmRisk()
    {
        QFETCH(QString, language);
        QFETCH(QString, phrase);
        QFETCH(bool, accepted);
        AppLanguage::setSetting(language);
        auto model = newModel(false);
        model->confirmRisk(phrase);
        QCOMPARE(model->riskAccepted(), accepted);
        QCOMPARE(model->riskPrompt().has_value(), !accepted);
        QCOMPARE(model->shellAccepted(), accepted);
        QCOMPARE(AppSettings::store().value(QStringLiteral("riskAcknowledged")).toBool(), accepted);
        QCOMPARE(model->status(), accepted ? QStringLiteral("I understand the risks") : QStringLiteral("Detecting devices…"));
        AppLanguage::setSetting(QStringLiteral("en"));
        if (accepted) {
            auto next = std::make_unique<AppModel>(adb->path(), false);
            QVERIFY(next->riskAccepted());
            QVERIFY(!next->riskPrompt());
        }
    }

    void confirmRiskRefusedWhileBusyOrAcknowledged()
    {
        auto model = newModel(false);
        model->setBusy(true);
        model->confirmRisk(QStringLiteral("I understand the risks"));
        QVERIFY(!model->riskAccepted());
        model->setBusy(false);
        model->confirmRisk(QStringLiteral("I understand the risks"));
        QVERIFY(model->riskAccepted());
        model->setStatus(QStringLiteral("Later"));
        model->confirmRisk(QStringLiteral("I understand the risks"));
        QCOMPARE(model->status(), QStringLiteral("Later"));
    }

    void separateRiskStore()
    {
        QTemporaryDir folder;
        QSettings riskStore(folder.filePath(QStringLiteral("risk.ini")), QSettings::IniFormat);
        AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
        AppModel model(adb->path(), false, &riskStore);
        QVERIFY(!model.riskAccepted());
        model.confirmRisk(QStringLiteral("I understand the risks"));
        QVERIFY(riskStore.value(QStringLiteral("riskAcknowledged")).toBool());
    }

    void selectionChangeResets()
    {
        auto model = modelWithDevice();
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
        QSignalSpy selectedSpy(model.get(), &AppModel::selectedChanged);

        // The same serial again: notified, nothing reset.
        model->setSelected(serial);
        QCOMPARE(selectedSpy.count(), 1);
        QCOMPARE(model->output(), QStringLiteral("out"));
        QCOMPARE(model->filesPath(), QStringLiteral("/sdcard/DCIM"));

        for (const OptionalString &next : {OptionalString(QStringLiteral("other")), OptionalString()}) {
            fill();
            model->setSelected(next);
            QVERIFY(model->info().isEmpty());
            QVERIFY(!model->memory() && !model->storage() && !model->battery() && !model->cpu());
            QVERIFY(model->packages().isEmpty() && model->appNames().isEmpty());
            QVERIFY(model->systemPackages().isEmpty() && model->frozenPackages().isEmpty());
            QVERIFY(!model->packageUserID());
            QVERIFY(model->files().isEmpty());
            QCOMPARE(model->filesPath(), QStringLiteral("/sdcard"));
            QVERIFY(model->diagnostics().isEmpty() && model->output().isEmpty());
            QVERIFY(!model->screen());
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
        model->setDevices({});
        QVERIFY(!model->device());
        QCOMPARE(model->selected(), OptionalString(serial));
    }

    void wirelessBookkeeping_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QStringList>("savedBefore");
        QTest::addColumn<QString>("expectedAddress");  // null: nothing saved or stamped
        QTest::newRow("connect saves a new address") << QStringList{"connect", "192.168.1.10:5555"} << 0 << QStringList{}
                                                     << "192.168.1.10:5555";
        QTest::newRow("connect stamps a saved address") << QStringList{"connect", "192.168.1.10:5555"} << 0
                                                        << QStringList{"192.168.1.10:5555"} << "192.168.1.10:5555";
        QTest::newRow("failed connect saves nothing") << QStringList{"connect", "192.168.1.10:5555"} << 1 << QStringList{}
                                                      << QString();
        QTest::newRow("failed connect does not stamp") << QStringList{"connect", "192.168.1.10:5555"} << 1
                                                       << QStringList{"192.168.1.10:5555"} << QString();
        QTest::newRow("pair address with blanks") << QStringList{"pair", " 10.0.0.2:37123 "} << 0 << QStringList{}
                                                  << "10.0.0.2:37123";
        QTest::newRow("disconnect stamps") << QStringList{"disconnect", "10.0.0.2:5555"} << 0
                                           << QStringList{"10.0.0.2:5555"} << "10.0.0.2:5555";
        QTest::newRow("disconnect without address") << QStringList{"disconnect"} << 0 << QStringList{"10.0.0.2:5555"}
                                                    << QString();
        QTest::newRow("only the first argument counts") << QStringList{"shell", "connect", "10.0.0.2:5555"} << 0
                                                        << QStringList{} << QString();
    }

    void wirelessBookkeeping()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitStatus);
        QFETCH(QStringList, savedBefore);
        QFETCH(QString, expectedAddress);
        adb->on({"**"}).out(exitStatus ? "" : "connected").err(exitStatus ? "error: refused" : "").exit(exitStatus);
        auto model = newModel();
        for (const QString &address : savedBefore)
            model->wireless()->save(address, QStringLiteral("Phone"), QString());
        try {
            runTask(model->text(arguments));
        } catch (const ADBError &) {
        }
        const auto &devices = model->wireless()->devices();
        const auto stamped = std::count_if(devices.cbegin(), devices.cend(), [](const SavedWirelessDevice &device) {
            return device.lastConnected.has_value();
        });
        if (expectedAddress.isNull()) {
            QCOMPARE(devices.size(), savedBefore.size());
            QCOMPARE(stamped, 0);
        } else {
            QCOMPARE(devices.size(), std::max<qsizetype>(savedBefore.size(), 1));
            QCOMPARE(devices.first().address, expectedAddress);
            if (savedBefore.contains(expectedAddress)) {
                QCOMPARE(stamped, 1);
                QCOMPARE(devices.first().alias, QStringLiteral("Phone"));
            } else {
                QCOMPARE(devices.first().alias, QString());
                QVERIFY(!devices.first().lastConnected);
            }
        }
    }

    void destroyedModelIsNotTouchedByItsCommands()
    {
        adb->on({"**"}).out("late").delayMs(300);
        auto model = modelWithDevice();
        model->command(QStringLiteral("Late"), {"x"});
        QTest::qWait(50);
        model.reset();
        QTest::qWait(500);  // the child ends and the suspended operation resumes without a model
    }
};

QTEST_GUILESS_MAIN(AppModelTest)
#include "tst_appmodel.moc"
