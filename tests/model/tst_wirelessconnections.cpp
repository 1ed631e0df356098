#include "ADBError.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "FakeAdb.h"
#include "MDNSDiscovery.h"
#include "ModelFixture.h"
#include "TestSupport.h"
#include "WirelessBookmarks.h"

#include "AppSettings.h"
#include "CommandAuditor.h"
#include "ProcessRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
const QString serial = QStringLiteral("R58M123");
}

// Saved wireless devices and what discovery hands over to them.
class WirelessConnectionsTest : public QObject, public AdbFixture
{
    Q_OBJECT

private:
    // Runs one titled marker command and waits for it: an operation wrongly
    // started before stands in the stand-in's call log ahead of it.
    static bool runMarker(AppModel &model)
    {
        // The marker goes to the selected device, so one must be listed and selected first;
        // callers script the reply for "-s R58M123 marker".
        model.setDevices({Device{serial, "device", "Pixel 7", "USB"}});
        model.setSelected(serial);
        // The spy exists before the command starts, so a quick finish is not missed. Taking the
        // first signal matters: an earlier operation still finishing would put its own title there
        // and the result would be false.
        QSignalSpy finished(&model, &AppModel::operationFinished);
        model.command(QStringLiteral("Marker"), {QStringLiteral("marker")});
        return waitUntil([&] { return !finished.isEmpty(); }) && finished.first().value(0) == QStringLiteral("Marker");
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so rows do not share a
    // fixture.
    void init()
    {
        setUpFixture();
    }

    // Checking the result here makes a failed teardown count against the test that caused it.
    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    void saveAndReconnect()
    {
        // The second reply serves the device list refresh that follows a reconnect.
        adb->on({"connect", "10.0.0.2:5555"}).out("connected to 10.0.0.2:5555");
        adb->on({"devices", "-l"}).out("List of devices attached\n");
        auto model = newModel();
        // The spaces around the address are deliberate: the message and the later connect both
        // show it trimmed.
        model->saveWirelessDevice(QStringLiteral(" 10.0.0.2:5555 "), QStringLiteral("Pixel"), QString());
        QCOMPARE(model->connectionMessage(), QStringLiteral("Saved Pixel · 10.0.0.2:5555. Reconnect at any time from the saved list."));
        // An address without a port is refused with an error and adds nothing, so the first saved
        // device below is still Pixel.
        model->saveWirelessDevice(QStringLiteral("nonsense"), QString(), QString());
        QCOMPARE(model->error(), OptionalString(QStringLiteral("Enter a valid host:port, such as 192.168.1.10:37123.")));
        QVERIFY(!model->errorIsOutside());

        // Statuses are collected as they change because the early ones are overwritten before the
        // model is idle. Only the first three are compared, which leaves out anything set
        // afterwards.
        QStringList statuses;
        connect(model.get(), &AppModel::statusChanged, this, [&] { statuses << model->status(); });
        model->reconnectWirelessDevice(model->wireless()->devices().first());
        QVERIFY(idle(*model));
        QCOMPARE(model->output(), QStringLiteral("connected to 10.0.0.2:5555"));
        QCOMPARE(statuses.mid(0, 3), (QStringList{"Reconnect Wireless", "Reconnect attempted for Pixel · 10.0.0.2:5555",
                                                  "Reconnect Wireless: done"}));
        QVERIFY(model->wireless()->devices().first().lastConnected.has_value());
    }

    // The model keeps our English templates; the views translate them once, with
    // the device's name carried over as it is.
    void messagesStayEnglishForTheViews()
    {
        // Chinese is active before the model exists, so an English message below proves that the
        // model does not translate while storing it.
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        auto model = newModel();
        model->saveWirelessDevice(QStringLiteral("10.0.0.2:5555"), QStringLiteral("Unknown"), QString());
        QCOMPARE(model->connectionMessage(), QStringLiteral("Saved Unknown · 10.0.0.2:5555. Reconnect at any time from the saved list."));
        QVERIFY(!model->connectionMessageIsOutside());
        // Only shown() applies the language. The alias is an ordinary English word, which would be
        // altered if the name were translated along with the template.
        QCOMPARE(model->connectionMessageText().shown(),
                 QStringLiteral("已保存 Unknown · 10.0.0.2:5555，可随时从已保存列表重连。"));
        // The language setting is not part of the model, so it is put back for the tests that
        // follow.
        AppLanguage::setSetting(QStringLiteral("en"));
    }

    // The endpoint is checked as a typed one is; the name is fitted, never refused:
    // "Connect" works for a 50-character service name.
    void discoveredServiceBecomesASavedDevice()
    {
        const SavedWirelessDevice device = MDNSDiscovery::savedDevice(
            DiscoveredService{"adb-R58M123", "192.168.1.20", "37123", "_adb-tls-connect._tcp"});
        QCOMPARE(device.address, QStringLiteral("192.168.1.20:37123"));
        QCOMPARE(device.alias, QStringLiteral("adb-R58M123"));
        QCOMPARE(device.service, QStringLiteral("_adb-tls-connect._tcp"));
        // Being discovered is not being connected, so there is no connection time yet.
        QVERIFY(!device.lastConnected);
        // A host starting with a dash would read as an option on adb's command line, so the
        // conversion throws instead of returning a device.
        QVERIFY_THROWS_EXCEPTION(ADBError, MDNSDiscovery::savedDevice(DiscoveredService{"x", "-h", "1", "t"}));
        // A 50-character name is cut to its first 40, and below a line break becomes one space, so
        // an alias stays short and on a single line.
        QCOMPARE(MDNSDiscovery::savedDevice(DiscoveredService{QString(50, u'n'), "h", "1", "t"}).alias, QString(40, u'n'));
        QCOMPARE(MDNSDiscovery::savedDevice(DiscoveredService{"a\nb", "h", "1", "t"}).alias, QStringLiteral("a b"));
    }

    // A reconnect hands adb the normalised address alone, with no serial, and a
    // connect does not store the service's name.
    void reconnectArguments()
    {
        adb->on({"connect", "10.0.0.2:5555"}).out("connected to 10.0.0.2:5555");
        adb->on({"devices", "-l"}).out("List of devices attached\n");
        auto model = newModel();
        // A device is selected on purpose: if reconnecting used the selection, "-s R58M123" would
        // show up in the arguments compared below.
        model->setDevices({Device{serial, "device", "Pixel 7", "USB"}});
        model->setSelected(serial);
        SavedWirelessDevice found;
        // This device is built by hand and never saved, so whatever the list holds afterwards was
        // put there by the successful connect.
        found.address = QStringLiteral(" 10.0.0.2:5555 ");
        found.alias = QStringLiteral("adb-R58M");
        QSignalSpy finished(model.get(), &AppModel::operationFinished);
        model->reconnectWirelessDevice(found);
        QVERIFY(idle(*model));
        QCOMPARE(finished.value(0), (QVariantList{"Reconnect Wireless", true}));
        // Only the first call is compared, since the list refresh adds calls of its own after the
        // connect.
        QCOMPARE(adb->argumentLists().first(), (QStringList{"connect", "10.0.0.2:5555"}));
        QCOMPARE(model->wireless()->devices().size(), 1);
        // The entry is created from the address alone; the alias carried by the discovered device
        // is dropped.
        QCOMPARE(model->wireless()->devices().first().alias, QString());
        QVERIFY(model->wireless()->devices().first().lastConnected.has_value());
    }

    // A hand-edited stored address is checked before anything runs: no adb run,
    // no audit entry, no bookkeeping.
    void storedOptionLikeAddressRunsNothing()
    {
        adb->on({"-s", serial, "marker"}).out("marked");
        const QByteArray stored = QJsonDocument(QJsonArray{QJsonObject{
            {"id", "6F1C2E2A-1B1C-4C8E-9A51-0D3A0C1B2E01"}, {"address", "-H x:1"}, {"alias", ""}, {"service", ""}}})
                                      .toJson(QJsonDocument::Compact);
        // The entry must be in the store before the model is made, since the model takes its saved
        // list from there.
        AppSettings::store().setValue(QStringLiteral("savedWirelessDevices"), stored);
        auto model = newModel();
        // Loading keeps the entry despite its address; the check comes when it is used.
        QCOMPARE(model->wireless()->devices().size(), 1);
        QSignalSpy finished(model.get(), &AppModel::operationFinished);
        model->reconnectWirelessDevice(model->wireless()->devices().first());
        QVERIFY(idle(*model));
        // The refusal still ends as a finished operation, with success false, so a listener
        // waiting for the signal is not left hanging.
        QCOMPARE(finished.value(0), (QVariantList{"Reconnect Wireless", false}));
        QCOMPARE(model->error(), OptionalString(QStringLiteral("Enter a valid host:port, such as 192.168.1.10:37123.")));
        QVERIFY(model->auditor()->entries().isEmpty());
        // Comparing the raw bytes shows that the list was not even rewritten, which setting a
        // connection time would have caused.
        QCOMPARE(AppSettings::store().value(QStringLiteral("savedWirelessDevices")).toByteArray(), stored);
        // Only the background refresh that follows every reconnect reached adb.
        QVERIFY(runMarker(*model));
        const QList<QStringList> calls = adb->argumentLists();
        QCOMPARE(calls.last(), (QStringList{"-s", serial, "marker"}));
        // With a single refresh the log is "devices ..." then the marker, so the loop checks one
        // call. The number of refreshes is left open; a connect among them would fail here.
        for (const QStringList &call : calls.mid(0, calls.size() - 1))
            QCOMPARE(call.first(), QStringLiteral("devices"));
    }

    void refusedReconnectRunsNothing_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("busy") << "busy";
        QTest::newRow("risks not acknowledged") << "unacknowledged";
        QTest::newRow("risk prompt showing") << "prompt";
    }

    void refusedReconnectRunsNothing()
    {
        QFETCH(QString, situation);
        adb->on({"-s", serial, "marker"}).out("marked");
        // Connecting is scripted to succeed, so a reconnect that slipped through would be logged
        // and would set a connection time, failing both final checks.
        adb->on({"connect", "*"}).out("connected");
        auto model = newModel();
        const SavedWirelessDevice saved = model->wireless()->save(QStringLiteral("10.0.0.2:5555"), QString(), QString());
        if (situation == QLatin1String("busy"))
            model->setBusy(true);
        if (situation == QLatin1String("unacknowledged"))
            model->setRiskAccepted(false);
        if (situation == QLatin1String("prompt"))
            model->setRiskPrompt(RiskPrompt());
        // Read after the blocking state is set, so a difference below can only come from the
        // reconnect call.
        const QString status = model->status();
        model->reconnectWirelessDevice(saved);
        QCOMPARE(model->status(), status);
        // All three states are cleared whichever row is running, so that nothing holds back the
        // marker command.
        model->setBusy(false);
        model->setRiskAccepted(true);
        model->setRiskPrompt(std::nullopt);
        QVERIFY(runMarker(*model));
        // The whole log is compared here: a refused reconnect does not even cause the device list
        // refresh.
        QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"-s", serial, "marker"}}));
        QVERIFY(!model->wireless()->devices().first().lastConnected);
    }

    // adb says "failed to connect" with exit status 0: a failure, and an address
    // that was not saved stays unsaved.
    void failedConnectSavesNothing()
    {
        adb->on({"connect", "10.0.0.9:5555"}).out("failed to connect to '10.0.0.9:5555': Connection refused");
        auto model = newModel();
        SavedWirelessDevice found;
        found.address = QStringLiteral("10.0.0.9:5555");
        QSignalSpy finished(model.get(), &AppModel::operationFinished);
        model->reconnectWirelessDevice(found);
        QVERIFY(idle(*model));
        QCOMPARE(finished.value(0), (QVariantList{"Reconnect Wireless", false}));
        QVERIFY(model->error().has_value());
        QVERIFY(model->wireless()->devices().isEmpty());
        // The key itself must be absent: writing an empty list would also count as a change to the
        // store.
        QVERIFY(!AppSettings::store().contains(QStringLiteral("savedWirelessDevices")));
    }

    // Discovery through the model's seam with a stand-in avahi-browse.
    void discoveryStatus_data()
    {
        QTest::addColumn<QString>("tlsOutput");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("chinese");  // the status shown: the browser's words stay as written
        QTest::addColumn<int>("found");
        // In these semicolon-separated records the fourth field is the service name, the eighth
        // the address and the ninth the port. The second name contains markup characters and must
        // still count as a normal service.
        const QString two = "=;wlan0;IPv4;adb-A;_adb-tls-connect._tcp;local;A.local;10.0.0.2;37123;\n"
                            "=;wlan0;IPv4;<img src=x>;_adb-tls-connect._tcp;local;B.local;10.0.0.3;37123;\n";
        QTest::newRow("two found") << two << 0 << false << "Discovered 2 wireless service(s)." << "发现 2 个无线服务。"
                                   << 2;
        QTest::newRow("none") << "" << 0 << false
                              << "No wireless debugging services were discovered. Check that the device and this "
                                 "computer share a network."
                              << "未发现无线调试服务。请确认设备与此电脑处于同一网络。" << 0;
        // %1 stands for the browser's path, which is known only at run time; the test fills it in
        // for both languages.
        QTest::newRow("missing") << "" << 0 << true
                                 << "Could not run %1 to look for wireless debugging services."
                                 << "无法运行 %1 查找无线调试服务。" << 0;
        // When the browser fails, its own words are appended after our sentence and stay in
        // English inside the Chinese status.
        QTest::newRow("daemon not running")
            << "Failed to create client object: Daemon not running\n" << 1 << false
            << "Could not run %1 to look for wireless debugging services. Failed to create client object: Daemon not "
               "running"
            << "无法运行 %1 查找无线调试服务。Failed to create client object: Daemon not running" << 0;
        // The browser's last line reads like a status of ours.
        QTest::newRow("browser's words end like a status") << "Browse: failed\n" << 1 << false
            << "Could not run %1 to look for wireless debugging services. Browse: failed"
            << "无法运行 %1 查找无线调试服务。Browse: failed" << 0;
        // With no output to quote, the status ends after our sentence, with no trailing space.
        QTest::newRow("exit 1 without a word") << "" << 1 << false
                                               << "Could not run %1 to look for wireless debugging services."
                                               << "无法运行 %1 查找无线调试服务。" << 0;
    }

    void discoveryStatus()
    {
        QFETCH(QString, tlsOutput);
        QFETCH(int, exitStatus);
        QFETCH(bool, missing);
        QFETCH(QString, status);
        QFETCH(QString, chinese);
        QFETCH(int, found);
        adb->on({"--parsable", "--resolve", "--terminate", "_adb-tls-connect._tcp"}).out(tlsOutput).exit(exitStatus);
        // On success the second service type finds nothing, so the count of 2 comes from the first
        // alone. On failure both runs print the same text and exit alike.
        adb->on({"--parsable", "--resolve", "--terminate", "_adb._tcp"}).out(exitStatus ? tlsOutput : QString()).exit(exitStatus);
        // The directory is empty, so a path inside it names a program that cannot be started.
        QTemporaryDir nowhere;
        const QString browser = missing ? nowhere.filePath(QStringLiteral("avahi-browse")) : adb->path();
        auto model = newModel();
        model->setDiscoveryBrowser({browser, true});
        model->discoverWirelessDevices();
        // Discovery returns before the browser is done, so the flag and the progress text can be
        // checked right after the call.
        QVERIFY(model->discoveringWireless());
        QCOMPARE(model->status(), QStringLiteral("Looking for wireless debugging services on the local network…"));
        QVERIFY(waitUntil([&] { return !model->discoveringWireless(); }, 15000));
        // Rows without a placeholder skip arg(), which would otherwise warn about a missing one.
        QCOMPARE(model->status(), status.contains(QLatin1String("%1")) ? status.arg(browser) : status);
        // The language changes after the discovery has ended, so the finished status has to be
        // translated when it is shown.
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QCOMPARE(model->statusText().shown(), chinese.contains(QLatin1String("%1")) ? chinese.arg(browser) : chinese);
        useEnglish();
        QCOMPARE(model->discoveredWireless().size(), found);
        // Discovery is not an operation like a command: it leaves the model free and adds nothing
        // to the audit log.
        QVERIFY(!model->busy());
        QVERIFY(model->auditor()->entries().isEmpty());
    }

    // While a discovery runs a second request does nothing and the previous
    // results stay until the new ones arrive.
    void secondDiscoveryIsIgnored()
    {
        // This reply is used up by the first discovery. The next one falls to the silent rule
        // below, held for 800 ms, which leaves time to send a request while it is still running.
        adb->on({"--parsable", "--resolve", "--terminate", "_adb-tls-connect._tcp"})
            .out("=;wlan0;IPv4;adb-A;_adb-tls-connect._tcp;local;A.local;10.0.0.2;37123;\n")
            .times(1);
        adb->on({"--parsable", "--resolve", "--terminate", "_adb-tls-connect._tcp"}).holdMs(800);
        adb->on({"--parsable", "--resolve", "--terminate", "_adb._tcp"});
        auto model = newModel();
        model->setDiscoveryBrowser({adb->path(), true});
        model->discoverWirelessDevices();
        QVERIFY(waitUntil([&] { return !model->discoveringWireless(); }, 15000));
        const auto first = model->discoveredWireless();
        QCOMPARE(first.size(), 1);

        model->discoverWirelessDevices();
        // The first discovery made two calls, one per service type, so a third call means the
        // second discovery's browser has started.
        QVERIFY(waitUntil([&] { return adb->calls().size() == 3; }));
        model->discoverWirelessDevices();
        QCOMPARE(model->discoveredWireless(), first);
        QVERIFY(waitUntil([&] { return !model->discoveringWireless(); }, 15000));
        // Two discoveries of two calls each make 4; a request that was not ignored would push the
        // count higher.
        QCOMPARE(adb->calls().size(), 4);
        // Once the run is complete its empty result replaces the old one, so services that have
        // gone do not linger.
        QVERIFY(model->discoveredWireless().isEmpty());
    }

    // The model going away mid-run stops the browser, even one that ignores
    // SIGTERM, without waiting for it; nothing outlives the model.
    void destroyingTheModelStopsTheBrowser()
    {
        // The wildcard covers whichever service type is browsed first. Ignoring SIGTERM means a
        // polite request alone cannot end the process.
        adb->on({"--parsable", "--resolve", "--terminate", "*"}).ignoreTerm().holdMs(-1);
        auto model = newModel();
        model->setDiscoveryBrowser({adb->path(), true});
        model->discoverWirelessDevices();
        QVERIFY(waitUntil([&] { return adb->calls().size() == 1; }));
        // The process id is taken while the model still exists, because the process has to be
        // followed after the model is gone.
        const qint64 pid = adb->calls().first().pid;
        model.reset();
        QVERIFY(processAlive(pid));  // the destructor did not wait for it
        QVERIFY(waitUntil([&] { return !processAlive(pid); }, 2000));
        // SIGTERM did arrive, so the browser is asked to stop before it is forced to.
        QVERIFY(adb->receivedTerm(pid));
        // The registry is one instance outside the model, so it can still be asked whether a child
        // process is left.
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 2000));
        // Still one call: stopping the first browse did not lead on to the second service type.
        QCOMPARE(adb->calls().size(), 1);
    }
};

// Runs without a GUI, so no display is needed, while still providing the application object and
// event loop that signals and child processes rely on. As the class is declared in a .cpp file,
// its moc output has to be included after it.
QTEST_GUILESS_MAIN(WirelessConnectionsTest)
#include "tst_wirelessconnections.moc"
