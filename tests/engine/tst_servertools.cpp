/*
 * Checks the helpers that build adb and lsof command lines, read their output and word the port
 * status, then runs child processes through BoundedProcess::collect to check its deadline, grace
 * and output merging. The parser tests hand text straight to static functions and need no process.
 * The process tests script a FakeAdb, or use the lsof that is installed, and look at the
 * BoundedResult together with what the child saw. All tests share the language setting and the
 * process registry, so cleanup() resets the one and waits for the other between rows.
 */
#include "ADBServerTools.h"
#include "AppLanguage.h"
#include "BoundedProcess.h"
#include "FakeAdb.h"
#include "ProcessRegistry.h"
#include "TestSupport.h"
#include "ToolPaths.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTest>

#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// Lets a test poll has_value() under a time limit of its own, where runTask() hands back only the
// finished result. The pointer is taken by value and so lives in the coroutine frame: the optional
// stays valid for the write even when a failed QVERIFY has already left the test.
QCoro::Task<void> keepResult(QCoro::Task<BoundedResult> task, std::shared_ptr<std::optional<BoundedResult>> result)
{
    *result = co_await task;
}

// Put before the sample rows because the parser drops the column titles; a row given without them
// would not be in the place it has in lsof's output.
const QString lsofHeader = QStringLiteral("COMMAND   PID USER   FD   TYPE DEVICE SIZE/OFF NODE NAME\n");

} // namespace

class ServerToolsTest : public QObject
{
    Q_OBJECT

private:
    // A member, so that it spans every test function: portStatus() and cleanup() both write the
    // language setting.
    IsolatedSettings settings;

private Q_SLOTS:
    // Qt Test calls this after each data row as well as after each plain test, also when that row
    // failed.
    void cleanup()
    {
        // portStatus() ends with Chinese set, and its next row first compares shown() with the
        // English text.
        AppLanguage::setSetting(QString::fromLatin1(AppLanguage::englishValue));
        // A child still being reaped would otherwise be counted in the next row.
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 2000));
    }

    void commandLists()
    {
        // The order is part of the contract: a restart is the stop list followed by the start
        // list, and the version is asked for once the server has been started.
        QCOMPARE(ADBServerTools::startCommands(), (QList<QStringList>{{"start-server"}, {"version"}}));
        QCOMPARE(ADBServerTools::stopCommands(), (QList<QStringList>{{"kill-server"}}));
        QCOMPARE(ADBServerTools::restartCommands(),
                 (QList<QStringList>{{"kill-server"}, {"start-server"}, {"version"}}));
        // -n and -P keep addresses and ports numeric. Without -P lsof may print a service name,
        // and the parser, which looks for the port's digits, would find nothing.
        QCOMPARE(ADBServerTools::listenerArguments(5037), (QStringList{"-nP", "-iTCP:5037", "-sTCP:LISTEN"}));
        QCOMPARE(ADBServerTools::listenerArguments(6000), (QStringList{"-nP", "-iTCP:6000", "-sTCP:LISTEN"}));
    }

    // The port adb uses: ANDROID_ADB_SERVER_PORT when it names a port, else 5037.
    void serverPort_data()
    {
        QTest::addColumn<QString>("value");  // null: unset
        QTest::addColumn<int>("port");
        QTest::newRow("unset") << QString() << 5037;
        QTest::newRow("a port") << "6000" << 6000;
        QTest::newRow("lowest") << "1" << 1;
        QTest::newRow("highest") << "65535" << 65535;
        QTest::newRow("empty") << "" << 5037;
        QTest::newRow("zero") << "0" << 5037;
        QTest::newRow("above the range") << "65536" << 5037;
        // This is 2^32 + 6037, so a conversion that kept only the low 32 bits would take it for
        // the valid port 6037.
        QTest::newRow("far above") << "4294973333" << 5037;
        QTest::newRow("negative") << "-6000" << 5037;
        QTest::newRow("not a number") << "adb" << 5037;
        QTest::newRow("trailing text") << "6000x" << 5037;
        // Blanks are not trimmed away: the digits alone would be in range, yet the default is
        // used.
        QTest::newRow("blank around") << " 6000 " << 5037;
    }

    void serverPort()
    {
        QFETCH(QString, value);
        QFETCH(int, port);
        // isNull() decides, not isEmpty(): the "unset" row passes nullopt, while the "empty" row
        // passes a variable that is set to nothing. Both must lead to 5037.
        const ScopedEnvironment variable(ADBServerTools::portVariable,
                                         value.isNull() ? std::nullopt : std::optional<QString>(value));
        QCOMPARE(ADBServerTools::serverPort(), port);
    }

    void listeningProcesses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("adb listening") << lsofHeader + "adb     48213 alice    9u  IPv4 0x5c1e2f3a      0t0  TCP 127.0.0.1:5037 (LISTEN)\n"
                                       << QStringList{"adb (pid 48213)"};
        // One entry for each listening socket, not for each process: pid 7 listens on IPv6 and on
        // IPv4 and is named twice.
        QTest::newRow("IPv6 and IPv4, order and duplicates kept")
            << lsofHeader + "adb 7 u 9u IPv6 77745 0t0 TCP [::1]:5037 (LISTEN)\n"
                            "adb 7 u 10u IPv4 77746 0t0 TCP 127.0.0.1:5037 (LISTEN)\n"
            << QStringList{"adb (pid 7)", "adb (pid 7)"};
        QTest::newRow("bare LISTEN token") << lsofHeader + "adb 7 u 9u IPv4 1 0t0 TCP *:5037 LISTEN\n"
                                           << QStringList{"adb (pid 7)"};
        // The port is there, but as one end of an open connection; the state has to be LISTEN too.
        QTest::newRow("established is not counted")
            << lsofHeader + "adb 7 u 9u IPv4 1 0t0 TCP 127.0.0.1:5037->127.0.0.1:40000 (ESTABLISHED)\n" << QStringList{};
        // Port and state both match here, but the line has only five tokens, so it is not taken
        // for a socket row.
        QTest::newRow("fewer than eight tokens") << lsofHeader + "adb 7 TCP 127.0.0.1:5037 (LISTEN)\n" << QStringList{};
        // The port must match as a whole number. A plain search for ":5037" would also accept
        // ":50370", and a search for the ending "5037" would accept ":15037" in the next row.
        QTest::newRow("another port that begins with 5037")
            << lsofHeader + "java 9 u 9u IPv4 1 0t0 TCP 127.0.0.1:50370 (LISTEN)\n" << QStringList{};
        QTest::newRow("another port that ends with 5037")
            << lsofHeader + "java 9 u 9u IPv4 1 0t0 TCP 127.0.0.1:15037 (LISTEN)\n" << QStringList{};
        // Nine tokens, the port and LISTEN would pass for a row, so only its place as the title
        // line rules it out.
        QTest::newRow("header is never counted")
            << "COMMAND PID USER FD TYPE DEVICE NODE :5037 LISTEN\n" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
        // The carriage return must not stick to the last token, or "(LISTEN)" would no longer
        // match.
        QTest::newRow("CRLF lines") << lsofHeader + "adb 7 u 9u IPv4 1 0t0 TCP 127.0.0.1:5037 (LISTEN)\r\n"
                                    << QStringList{"adb (pid 7)"};
    }

    void listeningProcesses()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(ADBServerTools::listeningProcesses(text, 5037), expected);
    }

    void versionOutput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("version");  // null: none
        QTest::addColumn<QString>("path");     // null: none

        // Two lines carry a version. The one wanted follows "Android Debug Bridge version", so the
        // result is 1.0.41 and not 29.0.6-debian.
        QTest::newRow("debian adb") << "Android Debug Bridge version 1.0.41\nVersion 29.0.6-debian\n"
                                       "Installed as /usr/lib/android-sdk/platform-tools/adb\n"
                                    << "1.0.41" << "/usr/lib/android-sdk/platform-tools/adb";
        // Lines before the version are skipped, and the blanks and tab after the path are cut off.
        QTest::newRow("server start lines first")
            << "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
               "Android Debug Bridge version 1.0.41\nVersion 35.0.1-11580240\nInstalled as /opt/sdk/adb   \t\n"
               "Running on Darwin 23.4.0 (arm64)\n"
            << "1.0.41" << "/opt/sdk/adb";
        QTest::newRow("first version line wins") << "Android Debug Bridge version 1.0.39\nAndroid Debug Bridge version 1.0.41\n"
                                                 << "1.0.39" << QString();
        QTest::newRow("nothing") << "error: unknown command\n" << QString() << QString();
        // The line is present but names nothing, which gives an empty path and not a missing one.
        QTest::newRow("empty installed path") << "Installed as \n" << QString() << "";
        QTest::newRow("installed not at line start") << " Installed as /x\n" << QString() << QString();
    }

    void versionOutput()
    {
        QFETCH(QString, text);
        QFETCH(QString, version);
        QFETCH(QString, path);
        // A null column stands for nullopt. QString's == treats null and empty as equal, so only
        // the optional tells "no such line" from "an empty value".
        QCOMPARE(ADBServerTools::version(text), version.isNull() ? std::nullopt : std::optional<QString>(version));
        QCOMPARE(ADBServerTools::executablePath(text), path.isNull() ? std::nullopt : std::optional<QString>(path));
    }

    // The line keeps our template and lsof's words apart: it is translated when
    // shown, and a listener named like one of our texts stays as lsof wrote it.
    void portStatus_data()
    {
        QTest::addColumn<QStringList>("listeners");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("nothing") << QStringList{} << "Nothing is listening on port 6000."
                                 << "端口 6000 上没有监听进程。";
        QTest::newRow("two") << QStringList{"adb (pid 7)", "adb (pid 8)"}
                             << "Port 6000 listeners: adb (pid 7), adb (pid 8)"
                             << "端口 6000 的监听进程：adb (pid 7), adb (pid 8)";
        QTest::newRow("listener like a status") << QStringList{"report: failed"}
                                                << "Port 6000 listeners: report: failed"
                                                << "端口 6000 的监听进程：report: failed";
    }

    void portStatus()
    {
        QFETCH(QStringList, listeners);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        const Message status = ADBServerTools::portStatus(listeners, 6000);
        QCOMPARE(status.english(), english);
        QCOMPARE(status.shown(), english);
        // The same Message is read on both sides of the switch, so the language has to be chosen
        // when shown() is called and not when the message is built. english() must not follow the
        // setting.
        AppLanguage::setSetting(QString::fromLatin1(AppLanguage::chineseValue));
        QCOMPARE(status.shown(), chinese);
        QCOMPARE(status.english(), english);
        QCOMPARE(ADBServerTools::lsofUnavailableStatus(5037).shown(), QStringLiteral("无法运行 lsof 检查端口 5037。"));
    }

    // The real lsof against a port this test listens on.
    void realLsof()
    {
        if (!QFileInfo(ToolPaths::lsof()).isExecutable())
            QSKIP("lsof is not installed");
        QTcpServer server;
        // Port 0 lets the system pick a free port, so the test cannot collide with a running adb
        // server.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const int port = server.serverPort();

        const BoundedResult found =
            runTask(BoundedProcess::collect(ToolPaths::lsof(), ADBServerTools::listenerArguments(port), 2.0));
        QVERIFY(found.started);
        const QStringList listeners = ADBServerTools::listeningProcesses(found.text, port);
        // Exactly one, because LocalHost is the IPv4 loopback address and the server opens a
        // single socket on it.
        QCOMPARE(listeners.size(), 1);
        // Only the pid is compared, since lsof may shorten the command name.
        QVERIFY2(listeners.first().endsWith(QStringLiteral(" (pid %1)").arg(::getpid())), qPrintable(found.text));

        // With the socket closed lsof finds nothing and exits with an error status. That must
        // still count as started with no listeners, not as a tool that could not be run.
        server.close();
        const BoundedResult none =
            runTask(BoundedProcess::collect(ToolPaths::lsof(), ADBServerTools::listenerArguments(port), 2.0));
        QVERIFY(none.started);
        QCOMPARE(ADBServerTools::listeningProcesses(none.text, port), QStringList{});
    }

    // A tool that ends by itself is not given the grace: with a grace of a
    // minute the result still comes at once.
    void boundedQuickExit()
    {
        FakeAdb tool;
        tool.on({"quick"}).step("out\n", 0, false, "err\n").exit(3);
        const auto result = std::make_shared<std::optional<BoundedResult>>();
        auto task = keepResult(BoundedProcess::collect(tool.path(), {"quick"}, 30.0, 60000), result);
        // The limit of 10 s lies below both the duration of 30 s and the grace of 60 s, so waiting
        // out either one fails here.
        QVERIFY(waitUntil([&] { return result->has_value(); }, 10000));
        QVERIFY((*result)->started);
        // Both streams, whatever the exit status.
        QCOMPARE((*result)->text, QStringLiteral("out\nerr\n"));
        // No SIGTERM reached the tool, so it was its own exit that ended the run.
        QVERIFY(!tool.receivedTerm(tool.calls().value(0).pid));
    }

    // Both streams are merged as they come in. Reading one to its end and then the other would put
    // "second" before "first" or after "third"; the pauses of 50 ms make the order of arrival
    // definite.
    void boundedKeepsArrivalOrder()
    {
        FakeAdb tool;
        tool.on({"order"}).step("", 0, false, "first\n").step("second\n", 50).step("", 50, false, "third\n");
        const BoundedResult result = runTask(BoundedProcess::collect(tool.path(), {"order"}, 5.0));
        QCOMPARE(result.text, QStringLiteral("first\nsecond\nthird\n"));
    }

    // A tool still running at the deadline gets SIGTERM, and the grace to say
    // its last words before SIGKILL ends one that ignores SIGTERM.
    void boundedDeadline_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("ignoreTerm");
        QTest::addColumn<int>("minimumMs");

        QTest::newRow("obeys SIGTERM") << 1.0 << false << 1000;
        // The deadline of 1000 ms and the whole grace have to pass before SIGKILL.
        QTest::newRow("ignores SIGTERM: killed after the grace") << 1.0 << true << 1000 + BoundedProcess::defaultGraceMs;
        // 0.1 s would be 100 ms; the shortest duration is 500 ms, so the result may not come
        // sooner.
        QTest::newRow("duration raised to half a second") << 0.1 << false << 500;
    }

    void boundedDeadline()
    {
        QFETCH(double, duration);
        QFETCH(bool, ignoreTerm);
        QFETCH(int, minimumMs);
        FakeAdb tool;
        // The tool speaks before the deadline and again on SIGTERM, then holds on. Both texts are
        // expected in every row, so reading must go on after the signal is sent.
        auto rule = tool.on({"browse"}).out("partial\n").onTerm("last words\n").holdMs(-1);
        if (ignoreTerm)
            rule.ignoreTerm();
        QElapsedTimer clock;
        clock.start();
        const BoundedResult result = runTask(BoundedProcess::collect(tool.path(), {"browse"}, duration));
        const qint64 elapsed = clock.elapsed();
        QVERIFY(result.started);
        QCOMPARE(result.text, QStringLiteral("partial\nlast words\n"));
        // Only the lower bound is checked, as a busy machine can make the end late but not early.
        QVERIFY2(elapsed >= minimumMs, qPrintable(QString::number(elapsed)));
        const qint64 pid = tool.calls().value(0).pid;
        QVERIFY(tool.receivedTerm(pid));
        // Checked without waiting: the result may not be handed over while the child is still
        // alive.
        QVERIFY(!processAlive(pid));
    }

    // Known at once: the run does not last its duration.
    void boundedMissingTool()
    {
        QTemporaryDir folder;
        const auto result = std::make_shared<std::optional<BoundedResult>>();
        auto task = keepResult(BoundedProcess::collect(folder.filePath(QStringLiteral("lsof")), {"-nP"}, 60.0), result);
        // 10 s against a duration of 60 s: a failed start must complete the task itself and not
        // leave it to the deadline.
        QVERIFY(waitUntil([&] { return result->has_value(); }, 10000));
        QVERIFY(!(*result)->started);
        QVERIFY((*result)->text.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ServerToolsTest)
#include "tst_servertools.moc"
