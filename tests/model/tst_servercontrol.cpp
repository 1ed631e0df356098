#include "AppModel.h"
#include "CommandAuditor.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "TestSupport.h"
#include "ToolPaths.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <memory>

// ADB server tools: start, stop and restart as titled operations, the report of
// the server port, and the device list read again afterwards.
class ServerControlTest : public QObject, public AdbFixture
{
    Q_OBJECT

private:
    // The port reported on is one this test holds, so another adb server on
    // the machine's 5037 changes nothing.
    std::unique_ptr<HeldServerPort> serverPort;

private Q_SLOTS:
    void init()
    {
        setUpFixture();
        serverPort = std::make_unique<HeldServerPort>();
    }

    void cleanup()
    {
        serverPort.reset();
        QVERIFY(tearDownFixture());
    }

    void startServer()
    {
        adb->on({"start-server"}).out("* daemon started successfully");
        adb->on({"version"}).out(debianAdbVersion());
        adb->on({"devices", "-l"}).out("List of devices attached\n");
        auto model = newModel();
        QStringList statuses;
        connect(model.get(), &AppModel::statusChanged, this, [&] { statuses << model->status(); });
        QList<Message> messages;
        connect(model.get(), &AppModel::connectionMessageChanged, this,
                [&] { messages.append(model->connectionMessageText()); });
        model->startADBServer();
        QVERIFY(idle(*model));
        QVERIFY(statuses.contains(QStringLiteral("Start ADB Server: done")));
        const QString prefix = QStringLiteral("* daemon started successfully\n") + debianAdbVersion().trimmed()
            + QStringLiteral("\n\nADB 1.0.41\n");
        QVERIFY2(model->output().startsWith(prefix), qPrintable(model->output()));
        QCOMPARE(model->output().count(QLatin1Char('\n')), prefix.count(QLatin1Char('\n')));
        // adb's version as it wrote it and our port report, which follows the
        // interface language whenever it is shown, also after it was made.
        QVERIFY(!messages.isEmpty());
        const Message report = messages.first();
        // The port is the one ANDROID_ADB_SERVER_PORT names, which this test
        // listens on itself.
        const int port = serverPort->port();
        const QString portLine = QFileInfo(ToolPaths::lsof()).isExecutable()
            ? QStringLiteral("\nPort %1 listeners: ").arg(port)
            : QStringLiteral("\nCould not run lsof to check port %1.").arg(port);
        QVERIFY(report.english().startsWith(QStringLiteral("ADB 1.0.41\n")));
        QVERIFY2(report.english().contains(portLine), qPrintable(report.english()));
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        const QString chinese = report.shown();
        QVERIFY2(chinese.startsWith(QStringLiteral("ADB 1.0.41\n"))
                     && chinese.contains(QStringLiteral("端口 %1").arg(port)),
                 qPrintable(chinese));
        useEnglish();
        // The device list is read again once busy has been released, unrecorded
        // like every background read: the two server commands are the log.
        QVERIFY(waitUntil([&] {
            return adb->argumentLists().contains(QStringList{"devices", "-l"}) && !model->refreshing();
        }));
        QCOMPARE(adb->argumentLists().mid(0, 2), (QList<QStringList>{{"start-server"}, {"version"}}));
        QCOMPARE(model->auditor()->entries().size(), 2);
    }

    void stopServerHasNoVersion()
    {
        adb->on({"kill-server"}).out("");
        adb->on({"devices", "-l"}).err("cannot connect to daemon").exit(1);
        auto model = newModel();
        QStringList statuses;
        connect(model.get(), &AppModel::statusChanged, this, [&] { statuses << model->status(); });
        QList<Message> messages;
        connect(model.get(), &AppModel::connectionMessageChanged, this,
                [&] { messages.append(model->connectionMessageText()); });
        model->stopADBServer();
        QVERIFY(idle(*model));
        QVERIFY(model->output().startsWith(QStringLiteral("\n\nADB Unavailable\n")));
        QVERIFY(statuses.contains(QStringLiteral("Stop ADB Server: done")));
        // "Unavailable" is our word.
        QVERIFY(!messages.isEmpty());
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QVERIFY2(messages.first().shown().startsWith(QStringLiteral("ADB 不可用\n")), qPrintable(messages.first().shown()));
        useEnglish();
    }

    void restartWithoutAdbFails()
    {
        auto model = newModel(true, QStringLiteral("/nonexistent/adb"));
        QStringList statuses;
        connect(model.get(), &AppModel::statusChanged, this, [&] { statuses << model->status(); });
        model->restartADBServer();
        QVERIFY(idle(*model));
        QVERIFY(statuses.contains(QStringLiteral("Restart ADB Server: failed")));
        QVERIFY(model->error()->startsWith(QStringLiteral("Could not find an executable adb")));
        QVERIFY(!model->errorIsOutside());
        QVERIFY(model->output().startsWith(QStringLiteral("\n\n\n\nADB Unavailable\n")));
        // The three server commands; the device list read after them is not recorded.
        QCOMPARE(model->auditor()->entries().size(), 3);
    }

    void serverActionRefusedWhileBusy()
    {
        adb->on({"-s", "A", "marker"}).out("marked");
        auto model = newModel();
        model->setDevices({Device{"A", "device", "A", "USB"}});
        model->setSelected(QStringLiteral("A"));
        model->setBusy(true);
        model->restartADBServer();
        // Released again, a marker operation runs; had the restart started, it
        // would hold busy or stand in the call log before the marker.
        model->setBusy(false);
        QSignalSpy finished(model.get(), &AppModel::operationFinished);
        model->command(QStringLiteral("Marker"), {"marker"});
        QVERIFY(waitUntil([&] { return !finished.isEmpty(); }));
        QCOMPARE(finished.first().value(0).toString(), QStringLiteral("Marker"));
        QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"-s", "A", "marker"}}));
    }
};

QTEST_GUILESS_MAIN(ServerControlTest)
#include "tst_servercontrol.moc"
