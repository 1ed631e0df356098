#include "ADBError.h"
#include "AppLanguage.h"
#include "FakeAdb.h"
#include "MirrorSession.h"
#include "ProcessRegistry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <csignal>
#include <sys/stat.h>

namespace {

const QString serial = QStringLiteral("R58M");
const QString adbPath = QStringLiteral("/opt/tools/adb");
const QString notFound = QStringLiteral(
    "Could not find an executable scrcpy . In Settings, select the Android SDK platform-tools executable for scrcpy.");

// Permission bits of a path, with the set-id and sticky bits kept so that an unexpected one fails
// the comparison. A path that cannot be read gives -1, which equals no mode.
int mode(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

// The whole message of a failed start: our sentence, the reason, then the hint on a line of its
// own. cannotStart relies on that line break to take the first line alone.
QString startFailure(const QString &description)
{
    return QStringLiteral("Could not start mirroring: ") + description
        + QStringLiteral("\nYou can select an official scrcpy executable on this page.");
}

} // namespace

// The mirroring session over a stand-in scrcpy (the stand-in adb under that
// name): how scrcpy is found and started, every way it ends, and its log.
class MirrorSessionTest : public QObject
{
    Q_OBJECT

private:
    // These four are made anew for each test by init and taken down by cleanup in an order that
    // matters there.
    std::unique_ptr<IsolatedSettings> settings;
    std::unique_ptr<FakeAdb> adb;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<MirrorSession> session;
    // What start hands over as the configured executable. cannotStart points it at files that
    // cannot run.
    QString scrcpy;
    // The folder logFiles lists. A test that gives the session another folder and still uses
    // logFiles has to change this too.
    QString logs;

    // The stand-in as "scrcpy" in a folder of its own.
    QString installStandIn(const QString &where)
    {
        QDir().mkpath(where);
        const QString path = QDir(where).filePath(QStringLiteral("scrcpy"));
        QFile::link(adb->path(), path);
        return path;
    }

    // Matches by the leading --serial, which start puts first. The recorded context is what
    // environmentAndFolder reads back. The caller chains on how the child prints, waits and ends.
    FakeAdb::Rule scrcpyRule() { return adb->on({"--serial", "**"}).recordContext(); }

    // Starts with the fixture's serial, adb and scrcpy. An empty recording means that no --record
    // argument is expected.
    void start(bool control = true, const std::optional<QString> &recording = std::nullopt)
    {
        session->start(serial, adbPath, scrcpy, control, recording);
    }

    // Process id of the latest recorded call, or 0 before the first, so it can be used inside a
    // polling condition while the child is still starting.
    qint64 lastPid() const { return adb->calls().isEmpty() ? 0 : adb->calls().last().pid; }

    // Hidden and system entries are listed too, so that a leftover of an odd kind is noticed. A
    // folder that does not exist gives an empty list, which lets the tests check for no logs
    // without asking whether the folder was made.
    QStringList logFiles() const { return QDir(logs).entryList(QDir::Files | QDir::Hidden | QDir::System); }

    // Both conditions are needed: running() turns false as soon as stop is called, while
    // childAlive() stays true until the stopped process has really gone.
    bool allEnded() { return waitUntil([&] { return !session->running() && !session->childAlive(); }, 10000); }

private Q_SLOTS:
    void init()
    {
        // The settings come first, because the language and the session are set up on top of them.
        // cleanup removes them last for the same reason.
        settings = std::make_unique<IsolatedSettings>();
        useEnglish();
        adb = std::make_unique<FakeAdb>();
        folder = std::make_unique<QTemporaryDir>();
        scrcpy = installStandIn(folder->filePath(QStringLiteral("tools")));
        logs = folder->filePath(QStringLiteral("logs"));
        session = std::make_unique<MirrorSession>();
        session->setLogFolder(logs);
        // Only a path: nothing is installed there unless a test does so, as the bundled rows of
        // resolve do.
        session->setBundledExecutable(folder->filePath(QStringLiteral("bundled/scrcpy/x86_64/scrcpy")));
    }

    void cleanup()
    {
        session.reset();
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 5000));
        adb.reset();
        folder.reset();
        settings.reset();
    }

    void arguments_data()
    {
        QTest::addColumn<bool>("control");
        QTest::addColumn<bool>("record");
        // What follows the fixed arguments. With both options, --no-control comes before --record,
        // and the file name with a space must arrive as one argument.
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("control, no recording") << true << false << QStringList{};
        QTest::newRow("no control") << false << false << QStringList{"--no-control"};
        QTest::newRow("control, recording") << true << true << QStringList{"--record", "/rec/a b.mp4"};
        QTest::newRow("no control, recording") << false << true
                                               << QStringList{"--no-control", "--record", "/rec/a b.mp4"};
    }

    void arguments()
    {
        QFETCH(bool, control);
        QFETCH(bool, record);
        QFETCH(QStringList, tail);
        // The child holds until it is stopped, so the session is still running when its state and
        // arguments are checked.
        scrcpyRule().holdMs(-1);
        start(control, record ? std::optional<QString>("/rec/a b.mp4") : std::nullopt);
        // Checked with no wait in between: start has to set the state and the message before it
        // returns, whereas the child's own call is recorded later and must be waited for.
        QVERIFY(session->running());
        QCOMPARE(session->message(), QStringLiteral("Mirroring: R58M"));
        QVERIFY(waitUntil([&] { return !adb->calls().isEmpty(); }));
        // The full list is compared, so an extra argument or a changed order fails as well. The
        // window title carries the serial.
        QCOMPARE(adb->calls().first().args,
                 QStringList({"--serial", serial, "--no-audio", "--window-title", "Nerav ADB · R58M"}) + tail);
        session->stop();
        QVERIFY(allEnded());
    }

    // The child runs in scrcpy's folder with our environment plus our adb, and
    // the server file beside it when there is one.
    void environmentAndFolder_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("scrcpy-server beside") << true;
        QTest::newRow("no scrcpy-server") << false;
    }

    void environmentAndFolder()
    {
        QFETCH(bool, server);
        const QString tools = QFileInfo(scrcpy).absolutePath();
        if (server) {
            // An empty file is enough, as its presence decides. It closes at the end of this
            // block, before the child starts.
            QFile file(QDir(tools).filePath(QStringLiteral("scrcpy-server")));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Set in our own process before the start, so that the child can inherit it.
        qputenv("NERAV_INHERITED_MARK", "kept");
        scrcpyRule().holdMs(-1);
        start();
        // Until the first call lastPid() is 0 and there is no context, so this waits for both the
        // call and its record.
        QVERIFY(waitUntil([&] { return !adb->context(lastPid()).isEmpty(); }));
        const QJsonObject context = adb->context(lastPid());
        const QJsonObject env = context.value(QStringLiteral("env")).toObject();
        // Removed before the comparisons: a failing QCOMPARE returns at once and would leave the
        // variable set for later tests.
        qunsetenv("NERAV_INHERITED_MARK");
        QCOMPARE(context.value(QStringLiteral("cwd")).toString(), tools);
        QCOMPARE(env.value(QStringLiteral("ADB")).toString(), adbPath);
        QCOMPARE(env.value(QStringLiteral("NERAV_INHERITED_MARK")).toString(), QStringLiteral("kept"));
        // Asks for the key rather than its value, so a variable that is set but empty would not
        // pass as absent.
        QCOMPARE(env.contains(QStringLiteral("SCRCPY_SERVER_PATH")), server);
        if (server)
            QCOMPARE(env.value(QStringLiteral("SCRCPY_SERVER_PATH")).toString(),
                     QDir(tools).filePath(QStringLiteral("scrcpy-server")));
        session->stop();
        QVERIFY(allEnded());
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("configured");  // "<tools>" and "<plain>" stand for files made here
        QTest::addColumn<bool>("bundled");
        QTest::addColumn<QString>("expected");  // "<tools>", "<bundled>", or the error message
        QTest::newRow("file") << "<tools>/scrcpy" << true << "<tools>/scrcpy";
        // Blanks around the setting are ignored and a folder stands for the scrcpy in it: "
        // <tools> " gives "<tools>/scrcpy".
        QTest::newRow("folder") << "  <tools> " << true << "<tools>/scrcpy";
        // Here and in the next row a bundled copy exists, yet the error is expected: a setting
        // that is filled in but unusable is reported, not silently replaced. Only a blank setting
        // leads to the bundled copy.
        QTest::newRow("not executable: no fallback") << "<tools>/plain" << true << notFound;
        QTest::newRow("folder without scrcpy") << "<tools>/empty" << true << notFound;
        QTest::newRow("blanks: the bundled copy") << " \t " << true << "<bundled>";
        QTest::newRow("none anywhere") << "" << false << notFound;
    }

    void resolve()
    {
        QFETCH(QString, configured);
        QFETCH(bool, bundled);
        QFETCH(QString, expected);
        const QString tools = QFileInfo(scrcpy).absolutePath();
        // A file newly made by QFile has no execute permission, which is what the "not executable"
        // row needs.
        QFile plain(QDir(tools).filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(QDir(tools).mkdir(QStringLiteral("empty")));
        const QString bundledPath = folder->filePath(QStringLiteral("bundled/scrcpy/x86_64/scrcpy"));
        if (bundled)
            installStandIn(QFileInfo(bundledPath).absolutePath());
        configured.replace(QStringLiteral("<tools>"), tools);
        expected.replace(QStringLiteral("<tools>"), tools).replace(QStringLiteral("<bundled>"), bundledPath);
        // Nothing in the search folders or PATH.
        const QByteArray path = qgetenv("PATH");
        // Points at a folder that does not exist, so a scrcpy installed on the test machine cannot
        // change the result.
        qputenv("PATH", folder->filePath(QStringLiteral("nothing")).toUtf8());
        QString result;
        // Path and error message end up in the same string, so one column can hold either.
        // Catching the error here also lets PATH be put back before the comparison, which may
        // leave the method early.
        try {
            result = MirrorSession::resolve(configured, bundledPath);
        } catch (const ADBError &error) {
            result = error.message();
        }
        qputenv("PATH", path);
        QCOMPARE(result, expected);
    }

    void exitZero()
    {
        scrcpyRule().out("INFO: Renderer: opengl\n").exit(0);
        QSignalSpy ended(session.get(), &MirrorSession::childrenEnded);
        start();
        // Only running() is waited for. By the time it is false the signal must have been emitted
        // once and the log removed, since both are checked straight after.
        QVERIFY(waitUntil([&] { return !session->running(); }));
        QCOMPARE(session->message(), QStringLiteral("Mirroring ended."));
        QCOMPARE(ended.size(), 1);
        QVERIFY(logFiles().isEmpty());
    }

    // The log is private while it exists and gone after every end.
    void logFile()
    {
        scrcpyRule().out("INFO: started\n").holdMs(-1);
        start();
        // The log appears while the child runs; holding the child keeps it there for the checks of
        // name and mode.
        QVERIFY(waitUntil([&] { return logFiles().size() == 1; }));
        const QString name = logFiles().first();
        // The name is our process id followed by an upper-case UUID. The id is what lets a later
        // run tell whether the owner of a log still lives, see staleLogsAreRemoved.
        QVERIFY(QRegularExpression(QStringLiteral("^nerav-mirror-%1-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.log$")
                                       .arg(QCoreApplication::applicationPid()))
                    .match(name).hasMatch());
        // Exact modes: neither group nor others may read the log or list its folder. The session
        // made this folder itself, as the fixture only names it.
        QCOMPARE(mode(QDir(logs).filePath(name)), 0600);
        QCOMPARE(mode(logs), 0700);
        session->stop();
        // Checked before the child's end is waited for: stop itself removes the log.
        QVERIFY(logFiles().isEmpty());
        QVERIFY(allEnded());
    }

    // Logs that runs no longer running left behind (a crash) go when the
    // session takes the folder. Only files with exactly the name a log gets go:
    // the logs of running processes, other names, a folder and a link named like
    // a log stay, and what a link points to is not touched.
    void staleLogsAreRemoved()
    {
        const QString other = folder->filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(other));
        const QString outside = folder->filePath(QStringLiteral("outside.log"));
        QFile target(outside);
        QVERIFY(target.open(QIODevice::WriteOnly) && target.write("keep") == 4);
        target.close();
        // No process has this id: it is above every pid_max.
        const QString gone = QStringLiteral("nerav-mirror-2147483646-");
        const QString uuid = QStringLiteral("0F0E0D0C-0B0A-4908-8706-050403020100");
        const QString stale = gone + uuid + QStringLiteral(".log");
        // Near misses, in order: process 1, which is running; our own process; a name with no
        // process id; one with no .log ending; and an unrelated log.
        const QStringList kept{QStringLiteral("nerav-mirror-1-") + uuid + QStringLiteral(".log"),
                               QStringLiteral("nerav-mirror-%1-").arg(QCoreApplication::applicationPid()) + uuid
                                   + QStringLiteral(".log"),
                               QStringLiteral("nerav-mirror-") + uuid + QStringLiteral(".log"),
                               gone + uuid, QStringLiteral("notes.log")};
        for (const QString &name : kept + QStringList{stale}) {
            QFile file(QDir(other).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // These two have the exact form of a stale name, with UUIDs of their own so they do not
        // collide with the stale file. Only their kind, a folder and a link, can save them.
        const QString folderLike = gone + QStringLiteral("1F0E0D0C-0B0A-4908-8706-050403020100.log");
        const QString linkLike = gone + QStringLiteral("2F0E0D0C-0B0A-4908-8706-050403020100.log");
        QVERIFY(QDir(other).mkdir(folderLike));
        QVERIFY(QFile::link(outside, QDir(other).filePath(linkLike)));

        // Taking the folder starts the removal, which is why everything had to be laid out before
        // this call.
        session->setLogFolder(other);
        const auto listed = [&] {
            return QDir(other).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        };
        QVERIFY(waitUntil([&] { return !listed().contains(stale); }));
        // The stale file going is not yet the end of the work. Without waiting for the pool, an
        // entry removed wrongly a moment later would go unnoticed.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QStringList expected = kept + QStringList{folderLike, linkLike};
        // The listing comes back sorted by name, so the expected names are sorted to match.
        expected.sort();
        QCOMPARE(listed(), expected);
        // The file behind the link must still be there with its four bytes.
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("keep"));
    }

    // A failure carries its status and the last 12,000 bytes of the log.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("expected");
        // The cut falls inside "é": its second byte becomes a replacement character.
        const QByteArray across = QByteArray(999, 'a') + "\xc3\xa9" + QByteArray(11999, 'b');
        // The log is 999 + 2 + 11,999 = 13,000 bytes, so the last 12,000 begin at offset 1,000,
        // which is the second byte of the "é". Alone it is not valid UTF-8 and decodes to U+FFFD,
        // followed by the 11,999 letters.
        QTest::newRow("13,000 bytes, a character across the cut")
            << across << 1 << 0 << QStringLiteral("Mirroring failed (1)\n\uFFFD") + QString(11999, QLatin1Char('b'));
        // A log shorter than the limit is carried whole, its final line break included.
        QTest::newRow("device disconnected")
            << QByteArray("INFO: Device: Pixel 7\nERROR: Device disconnected\nWARN: Killing the server...\n") << 1 << 0
            << "Mirroring failed (1)\nINFO: Device: Pixel 7\nERROR: Device disconnected\nWARN: Killing the server...\n";
        // The status in the message is the signal's number here, so a crash cannot pass for the
        // exit status 0 given beside it.
        QTest::newRow("SIGSEGV") << QByteArray("ERROR: crashed\n") << 0 << int(SIGSEGV)
                                 << QStringLiteral("Mirroring failed (%1)\nERROR: crashed\n").arg(SIGSEGV);
    }

    void failures()
    {
        QFETCH(QByteArray, log);
        QFETCH(int, exitStatus);
        QFETCH(int, signalNumber);
        const QString printed = folder->filePath(QStringLiteral("printed"));
        QFile file(printed);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(log);
        file.close();
        auto rule = scrcpyRule().streamFile(printed).exit(exitStatus);
        // 0 means that no signal is wanted, and the child ends with its exit status.
        if (signalNumber)
            rule.signal(signalNumber);
        start();
        QVERIFY(waitUntil([&] { return !session->running(); }));
        QTEST(session->message(), "expected");
        QVERIFY(logFiles().isEmpty());
    }

    // Megabytes of anything: the message holds the tail only, decoded.
    void floodOfInvalidText()
    {
        const QString printed = folder->filePath(QStringLiteral("printed"));
        QFile file(printed);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray noise(3 * 1024 * 1024, Qt::Uninitialized);
        // A fixed seed gives the same noise in each run. The 3 MiB divide evenly into 4-byte
        // words, so the fill reaches every byte of the uninitialized array.
        QRandomGenerator generator(7);
        generator.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        file.write(noise);
        file.close();
        scrcpyRule().streamFile(printed).exit(2);
        start();
        QVERIFY(waitUntil([&] { return !session->running(); }, 10000));
        const QString prefix = QStringLiteral("Mirroring failed (2)\n");
        QVERIFY(session->message().startsWith(prefix));
        // The cut is made in bytes and decoded afterwards. Decoding first and then taking 12,000
        // characters would give another text for noise like this.
        QCOMPARE(session->message().mid(prefix.size()), QString::fromUtf8(noise.right(12000)));
        QVERIFY(logFiles().isEmpty());
    }

    // The message keeps our sentence and the reason apart: in Chinese both of
    // our sentences are translated, the paths and the system's words are not.
    void cannotStart_data()
    {
        QTest::addColumn<QString>("how");
        // The launch row stops at the colon because the system's own reason follows, whose wording
        // is not fixed.
        QTest::addColumn<QString>("chinese");  // "%1": the path concerned; a launch failure: the start only
        const QString hint = QStringLiteral("\n可在本页选择官方 scrcpy 可执行文件。");
        QTest::newRow("cannot be launched") << "launch" << QStringLiteral("无法开始投屏：无法启动 %1：");
        QTest::newRow("unwritable log folder") << "log" << QStringLiteral("无法开始投屏：无法创建 %1。") + hint;
        QTest::newRow("not found") << "missing"
                                   << QStringLiteral("无法开始投屏：找不到可执行的 scrcpy。请在设置中选择 Android SDK "
                                                     "platform-tools 内的 scrcpy。") + hint;
    }

    void cannotStart()
    {
        QFETCH(QString, how);
        QFETCH(QString, chinese);
        QString expected;
        // Rewriting the script below keeps its execute permission, so it is found as an executable
        // and fails only when launched.
        if (how == QLatin1String("launch")) {
            // Executable, yet exec fails: its interpreter does not exist.
            scrcpy = writeScript(folder->filePath(QStringLiteral("tools")), QStringLiteral("broken"), QString());
            QFile script(scrcpy);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/nonexistent/interpreter\n");
            script.close();
        } else if (how == QLatin1String("log")) {
            // A plain file where a parent folder is needed: no folder can be created below it,
            // whoever runs the test.
            QFile blocker(folder->filePath(QStringLiteral("blocker")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            logs = folder->filePath(QStringLiteral("blocker/logs"));
            session->setLogFolder(logs);
            expected = startFailure(QStringLiteral("Could not create %1.").arg(logs));
        } else {
            scrcpy = folder->filePath(QStringLiteral("nowhere/scrcpy"));
            expected = startFailure(notFound);
        }
        QSignalSpy ended(session.get(), &MirrorSession::childrenEnded);
        start();
        // Waits for the message, since a failed launch may be reported only after start has
        // returned.
        QVERIFY(waitUntil([&] { return session->message().startsWith(QStringLiteral("Could not start")); }));
        // The launch case leaves expected empty: the system's reason sits between our words and
        // the hint, so just the first line up to "Could not launch " is compared.
        if (!expected.isEmpty())
            QCOMPARE(session->message(), expected);
        else
            QVERIFY(session->message().startsWith(startFailure(QStringLiteral("Could not launch ")).section('\n', 0, 0)));
        QVERIFY(!session->running());
        QVERIFY(!session->childAlive());
        QVERIFY(adb->calls().isEmpty());
        // With the blocked folder there is nothing to list. In the other cases no log may be left
        // from the failed start.
        QVERIFY(!QFileInfo(logs).isDir() || logFiles().isEmpty());

        // The language changes after the failure, so the stored message has to be translated again
        // from its parts and not kept as finished text.
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        const QString shown = session->messageText().shown();
        if (how == QLatin1String("launch")) {
            QVERIFY2(shown.startsWith(chinese.arg(scrcpy)), qPrintable(shown));
            QVERIFY2(shown.endsWith(QStringLiteral("\n可在本页选择官方 scrcpy 可执行文件。")), qPrintable(shown));
        } else {
            // The "not found" text has no %1. arg then returns it unchanged, apart from a warning
            // in the test's output.
            QCOMPARE(shown, chinese.arg(logs));
        }
        // message() stays English even while Chinese is shown.
        QCOMPARE(session->message(), session->messageText().english());
    }

    void startWhileRunningAndStopIdle()
    {
        // A stop with nothing running is allowed and still sets the message.
        session->stop();
        QCOMPARE(session->message(), QStringLiteral("Mirroring stopped."));
        scrcpyRule().holdMs(-1);
        start();
        QVERIFY(waitUntil([&] { return adb->calls().size() == 1; }));
        // Has to be ignored: the running child and its message stay those of the first serial.
        session->start(QStringLiteral("OTHER"), adbPath, scrcpy, false, std::nullopt);
        QCOMPARE(session->message(), QStringLiteral("Mirroring: R58M"));
        // A start after this one ended is the next child: one started for OTHER
        // would have been recorded before it, or still be running.
        session->stop();
        QVERIFY(allEnded());
        session->start(QStringLiteral("LATER"), adbPath, scrcpy, false, std::nullopt);
        QVERIFY(waitUntil([&] { return adb->calls().size() >= 2; }));
        QCOMPARE(adb->calls().size(), 2);
        // Argument 1 is the value after --serial. value() gives an empty string for a shorter
        // list, so a wrong call fails the comparison instead of crashing.
        QCOMPARE(adb->calls().at(0).args.value(1), serial);
        QCOMPARE(adb->calls().at(1).args.value(1), QStringLiteral("LATER"));
        QCOMPARE(ProcessRegistry::instance().runningCount(), 1);
        session->stop();
        QVERIFY(allEnded());
    }

    // A child that ignores SIGTERM is killed after the grace, through its own
    // QProcess; a new session may start meanwhile, and a late end says nothing.
    void stopThenStart()
    {
        // Short, so the kill comes soon, but long enough to see the child outlive its SIGTERM. It
        // is set before stop, which begins the grace.
        session->setGraceMs(400);
        scrcpyRule().ignoreTerm().holdMs(-1);
        start();
        QVERIFY(waitUntil([&] { return adb->calls().size() == 1; }));
        const qint64 first = lastPid();
        QSignalSpy ended(session.get(), &MirrorSession::childrenEnded);
        session->stop();
        QCOMPARE(session->message(), QStringLiteral("Mirroring stopped."));
        QVERIFY(session->childAlive());
        // The signal has to have arrived before the child is found alive. Otherwise that check
        // would show nothing about SIGTERM being ignored.
        QVERIFY(waitUntil([&] { return adb->receivedTerm(first); }));
        QVERIFY(processAlive(first));

        // Started while the first child is still in its grace. From here running() and the message
        // belong to the second child, and the first one's end must change neither.
        start();
        QVERIFY(session->running());
        QVERIFY(waitUntil([&] { return adb->calls().size() == 2; }));
        QVERIFY(waitUntil([&] { return !processAlive(first); }, 3000));
        QCOMPARE(session->message(), QStringLiteral("Mirroring: R58M"));
        QVERIFY(session->running());
        QCOMPARE(ended.size(), 0);  // the second child still runs

        // The second child ignores SIGTERM as well, so this stop lasts the whole default grace,
        // which has to stay below the 10 seconds of allEnded.
        session->setGraceMs(MirrorSession::defaultGraceMs);
        session->stop();
        QVERIFY(allEnded());
        // One signal for two children: it comes when none is left, not once for each.
        QCOMPARE(ended.size(), 1);
        QVERIFY(adb->receivedTerm(lastPid()));
        QCOMPARE(session->message(), QStringLiteral("Mirroring stopped."));
    }
};

// No GUI is needed, but a core application is, for the event loop that process ends and signals
// arrive through.
QTEST_GUILESS_MAIN(MirrorSessionTest)
#include "tst_mirrorsession.moc"
