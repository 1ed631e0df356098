#include "ADBEngine.h"
#include "ADBError.h"
#include "ConnectOutcome.h"
#include "FakeAdb.h"
#include "ProcessRegistry.h"
#include "SmallExt4.h"
#include "SmallTmpfs.h"
#include "TestSupport.h"
#include "UnprivilegedWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <csignal>
#include <sys/resource.h>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// What the stand-in prints for a Shell line of the tests: "print <size>"
// prints that many bytes, any other line is run by a real shell.
QByteArray outputOf(const QString &line)
{
    if (line.startsWith(QLatin1String("print "))) {
        const int size = line.mid(6).toInt();
        return QByteArray("0123456789abcde\n").repeated(size / 16 + 1).left(size);
    }
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), line});
    shell.waitForFinished();
    return shell.readAllStandardOutput();
}

struct Outcome {
    QByteArray output;
    std::optional<ADBError> error;
};

Outcome runSync(QCoro::Task<QByteArray> task)
{
    Outcome outcome;
    try {
        outcome.output = runTask(std::move(task));
    } catch (const ADBError &error) {
        outcome.error = error;
    }
    return outcome;
}

QCoro::Task<void> cancelLater(CancelToken token, int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
    token.cancel();
}

} // namespace

class ADBEngineTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir tempRoot;
    ADBEngine engine;

    QStringList workingFolders() const
    {
        return QDir(tempRoot.path()).entryList({QStringLiteral("nerav-run-*")}, QDir::Dirs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every working folder of the engine lands here, so none may be left behind.
        qputenv("TMPDIR", QFile::encodeName(tempRoot.path()));
    }

    void cleanup()
    {
        // A worker removes each folder once its run has ended.
        QVERIFY2(waitUntil([&] { return workingFolders().isEmpty(); }), qPrintable(workingFolders().join(u',')));
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 2000));
    }

    void results_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("expectedError");

        QTest::newRow("standard output") << QStringList{"devices"} << "List\n" << "noise" << 0 << "List\n" << QString();
        QTest::newRow("error text when output is empty") << QStringList{"x"} << "" << "warning\n" << 0 << "warning\n" << QString();
        QTest::newRow("both empty") << QStringList{"x"} << "" << "" << 0 << "" << QString();
        QTest::newRow("non-zero: error then output") << QStringList{"x"} << "OUT" << "ERR " << 1 << QString() << "ERR OUT";
        QTest::newRow("non-zero without text names the status") << QStringList{"x"} << "" << "" << 3 << QString()
                                                                 << "The command failed with exit status 3.";
        // The engine itself reads no words on a zero status, whatever the command.
        QTest::newRow("connect's words are output") << QStringList{"connect", "h:1"} << "failed to connect\n" << ""
                                                    << 0 << "failed to connect\n" << QString();
    }

    void results()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, status);
        QFETCH(QString, expected);
        QFETCH(QString, expectedError);

        FakeAdb adb;
        adb.on(arguments).out(out).err(err).exit(status);
        const Outcome outcome = runSync(engine.run(adb.path(), arguments));
        if (expectedError.isNull()) {
            QVERIFY2(!outcome.error, outcome.error ? qPrintable(outcome.error->message()) : "");
            QCOMPARE(QString::fromUtf8(outcome.output), expected);
        } else {
            QVERIFY(outcome.error);
            QCOMPARE(outcome.error->message(), expectedError);
        }
        QCOMPARE(adb.argumentLists(), QList<QStringList>{arguments});
    }

    // adb's connect and pair report a failure in their words with status 0.
    void connectOutcome_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("expectedError");  // null: not a failure
        QTest::newRow("connect that failed") << QStringList{"connect", "10.0.0.2:5555"}
                                             << "failed to connect to '10.0.0.2:5555': Connection refused\n" << ""
                                             << "failed to connect to '10.0.0.2:5555': Connection refused\n";
        QTest::newRow("pair failure keeps capitals") << QStringList{"pair", "10.0.0.2:4000"} << "Failed: Wrong password\n"
                                                     << "" << "Failed: Wrong password\n";
        QTest::newRow("pair output then error text") << QStringList{"pair", "h:1"} << "A " << "error: bad" << "A error: bad";
        QTest::newRow("cannot, on standard error") << QStringList{"connect", "h:1"} << "" << "cannot connect to h:1"
                                                   << "cannot connect to h:1";
        QTest::newRow("already connected is success") << QStringList{"connect", "h:1"} << "already connected to h:1\n"
                                                      << "" << QString();
        QTest::newRow("connect after -s is not searched") << QStringList{"-s", "h:1", "connect", "h:2"} << "failed\n"
                                                          << "" << QString();
        QTest::newRow("other commands are not searched") << QStringList{"disconnect", "h:1"} << "error: no such device"
                                                         << "" << QString();
        QTest::newRow("no arguments") << QStringList{} << "failed" << "" << QString();
    }

    void connectOutcome()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, expectedError);
        const ADBEngine::Output output{out.toUtf8(), err};
        if (expectedError.isNull()) {
            ConnectOutcome::check(arguments, output);
            return;
        }
        try {
            ConnectOutcome::check(arguments, output);
            QFAIL("expected a failure");
        } catch (const ADBError &error) {
            QCOMPARE(error.message(), expectedError);
            QVERIFY(error.isToolOutput());  // adb's words, shown as they are
        }
    }

    void killedBySignalIsAFailure()
    {
        FakeAdb adb;
        adb.on({"x"}).signal(SIGKILL);
        const Outcome outcome = runSync(engine.run(adb.path(), {"x"}));
        QVERIFY(outcome.error);
        QVERIFY(!outcome.error->message().isEmpty());
    }

    void writesStandardInput()
    {
        FakeAdb adb;
        adb.on({"pair", "10.0.0.2:4000"}).readStdin().out("Successfully paired\n");
        const Outcome outcome = runSync(engine.run(adb.path(), {"pair", "10.0.0.2:4000"}, QStringLiteral("123456\n")));
        QVERIFY(!outcome.error);
        QCOMPARE(adb.calls().value(0).stdinText, QStringLiteral("123456\n"));
    }

    void closesStandardInputWhenThereIsNone()
    {
        FakeAdb adb;
        adb.on({"x"}).readStdin().out("ok");
        const Outcome outcome = runSync(engine.run(adb.path(), {"x"}));
        QVERIFY(!outcome.error);
        QCOMPARE(adb.calls().value(0).stdinText, QString());
    }

    // The time-out is never cut short (a coarse timer may fire 5 % early); the
    // child gets SIGTERM, and SIGKILL after a grace when it ignores SIGTERM.
    void timeoutTerminatesTheChild_data()
    {
        QTest::addColumn<double>("timeout");
        QTest::addColumn<bool>("ignoreTerm");
        QTest::addColumn<int>("minimumMs");
        // At least a second: the stand-in must have set up its SIGTERM record
        // before the deadline, also on a loaded machine.
        QTest::newRow("obeys SIGTERM") << 1.0 << false << 1000;
        QTest::newRow("ignores SIGTERM: killed after 200 ms") << 1.0 << true << 1200;
        QTest::newRow("1.3 s") << 1.3 << false << 1300;
        QTest::newRow("2.5 s") << 2.5 << false << 2500;
    }

    void timeoutTerminatesTheChild()
    {
        QFETCH(double, timeout);
        QFETCH(bool, ignoreTerm);
        QFETCH(int, minimumMs);
        FakeAdb adb;
        auto rule = adb.on({"wait"}).delayMs(20000);
        if (ignoreTerm)
            rule.ignoreTerm();
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = runSync(engine.run(adb.path(), {"wait"}, std::nullopt, timeout));
        const qint64 elapsed = clock.elapsed();
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), ADBError::Kind::TimedOut);
        QCOMPARE(outcome.error->text(), ADBEngine::timeoutMessage(timeout));
        QVERIFY2(elapsed >= minimumMs, qPrintable(QString::number(elapsed)));
        const qint64 pid = adb.calls().value(0).pid;
        QVERIFY(adb.receivedTerm(pid));
        QVERIFY(!processAlive(pid));
    }

    void timeoutMessageUsesWholeSeconds_data()
    {
        QTest::addColumn<double>("timeout");
        QTest::addColumn<QString>("seconds");
        QTest::newRow("30") << 30.0 << "30";
        QTest::newRow("2.5") << 2.5 << "2";
        QTest::newRow("3600") << 3600.0 << "3600";
    }

    void timeoutMessageUsesWholeSeconds()
    {
        QFETCH(double, timeout);
        QFETCH(QString, seconds);
        // Our template with the seconds as its value, so the value never picks the sentence.
        const Message message = ADBEngine::timeoutMessage(timeout);
        QCOMPARE(message.englishTemplate(), QStringLiteral("Operation timed out ({0} seconds). Check the device connection."));
        QCOMPARE(message.values(), QStringList{seconds});
    }

    void outputLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("refused");
        QTest::newRow("exactly the limit") << 4096 << 4096 << false;
        QTest::newRow("one byte more") << 4097 << 4096 << true;
        QTest::newRow("no limit") << 3'000'000 << -1 << false;
        QTest::newRow("zero limit, empty output") << 0 << 0 << false;
    }

    void outputLimit()
    {
        QFETCH(int, size);
        QFETCH(int, limit);
        QFETCH(bool, refused);
        FakeAdb adb;
        adb.on({"unzip"}).flood(QStringLiteral("x"), size);
        const std::optional<qint64> max = limit < 0 ? std::nullopt : std::optional<qint64>(limit);
        const Outcome outcome = runSync(engine.run(adb.path(), {"unzip"}, std::nullopt, 30, max));
        if (refused) {
            QVERIFY(outcome.error);
            QCOMPARE(outcome.error->kind(), ADBError::Kind::TooLarge);
            QCOMPARE(outcome.error->message(), ADBEngine::tooLargeMessage());
        } else {
            QVERIFY(!outcome.error);
            QCOMPARE(outcome.output.size(), size);
        }
    }

    void outputLimitStopsTheChildWhileItRuns()
    {
        // Without the limit this child would write 8 MB and then linger for 20 s.
        FakeAdb adb;
        adb.on({"flood"}).flood(QStringLiteral("0123456789abcdef"), 512 * 1024).holdMs(20000);
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = runSync(engine.run(adb.path(), {"flood"}, std::nullopt, 30, 64 * 1024));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), ADBError::Kind::TooLarge);
        QVERIFY(clock.elapsed() < 10000);
    }

    // Without a limit of the caller's own every run has a ceiling. Shown output is
    // cut there (a character cut in half dropped) and the child stopped; an own
    // read past it fails. An "endless" child writes past the ceiling, then never ends.
    void outputCeiling_data()
    {
        QTest::addColumn<int>("use");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("size");  // bytes the child writes
        QTest::addColumn<bool>("endless");
        QTest::addColumn<qint64>("expected");  // bytes returned; -1: the run fails
        QTest::addColumn<bool>("stopped");
        constexpr qint64 shown = ADBEngine::shownCeiling;
        constexpr qint64 read = ADBEngine::readCeiling;
        constexpr int asShown = int(ADBEngine::Use::Shown);
        constexpr int asRead = int(ADBEngine::Use::Read);
        QTest::newRow("shown: endless, stopped at the ceiling")
            << asShown << "0123456789abcde\n" << 4 * shown << true << shown << true;
        // "ab中" is five bytes: the ceiling may fall inside the three of 中.
        const qint64 inside = shown % 5;
        QVERIFY(inside > 2);
        QTest::newRow("shown: half a character dropped") << asShown << "ab中" << 2 * shown << true
                                                         << shown - (inside - 2) << true;
        QTest::newRow("shown: exactly the ceiling, whole")
            << asShown << "0123456789abcde\n" << shown << false << shown << false;
        // Counted from the bytes that came, not from a file's size looked at later.
        QTest::newRow("shown: one byte over, stopped") << asShown << "x" << shown + 1 << false << shown << true;
        QTest::newRow("read: endless, fails")
            << asRead << "0123456789abcde\n" << read + 16 * 1024 * 1024 << true << qint64(-1) << true;
        QTest::newRow("read: past the shown ceiling, whole")
            << asRead << "0123456789abcde\n" << 4 * shown << false << 4 * shown << false;
        QTest::newRow("read: exactly the ceiling, whole") << asRead << "0123456789abcde\n" << read << false << read
                                                          << false;
        QTest::newRow("read: one byte over, fails") << asRead << "x" << read + 1 << false << qint64(-1) << true;
    }

    void outputCeiling()
    {
        QFETCH(int, use);
        QFETCH(QString, text);
        QFETCH(qint64, size);
        QFETCH(bool, endless);
        QFETCH(qint64, expected);
        QFETCH(bool, stopped);
        const QByteArray unit = text.toUtf8();
        FakeAdb adb;
        auto rule = adb.on({"shell", "cat"}).flood(text, size / unit.size());
        if (endless)
            rule.holdMs(-1);
        const auto how = ADBEngine::Use(use);
        std::optional<ADBEngine::Output> output;
        std::optional<ADBError> error;
        try {
            output = runTask(engine.runForOutput(adb.path(), {"shell", "cat"}, std::nullopt, 60, std::nullopt,
                                                 CancelToken(), how));
        } catch (const ADBError &caught) {
            error = caught;
        }
        QVERIFY(!processAlive(adb.calls().value(0).pid));
        if (expected < 0) {
            QVERIFY(error);
            QCOMPARE(error->kind(), ADBError::Kind::TooLarge);
            QCOMPARE(error->message(), QStringLiteral("Output stopped after 64 MiB."));
            return;
        }
        QVERIFY2(!error, error ? qPrintable(error->message()) : "");
        QCOMPARE(output->out.size(), expected);
        QCOMPARE(output->stopped, stopped);
        QVERIFY(output->out == unit.repeated(size / unit.size()).left(expected));
    }

    // A child whose output file cannot grow exits 0 with an empty or cut file:
    // the run fails and names the full temporary folder. Whole outputs pass, also
    // the one that took the last block but ended inside it, and every output on
    // a file system that counts no blocks (a tmpfs without a size).
    void temporaryFolderOutOfSpace_data()
    {
        QTest::addColumn<qint64>("blocks");  // of the tmpfs; 0: no size, no inode count
        QTest::addColumn<qint64>("left");    // bytes free when the run starts
        QTest::addColumn<bool>("inodes");    // and no inode free
        QTest::addColumn<int>("size");       // bytes the child writes
        QTest::addColumn<bool>("noSpace");
        constexpr qint64 block = SmallTmpfs::block;
        QTest::newRow("full: nothing written") << qint64(32) << qint64(0) << false << 100 << true;
        QTest::newRow("cut at the last block") << qint64(32) << 2 * block << false << 20000 << true;
        QTest::newRow("no inode for the working folder") << qint64(32) << 8 * block << true << 100 << true;
        QTest::newRow("took the last block, ended inside it") << qint64(32) << block << false << 4000 << false;
        QTest::newRow("room left") << qint64(32) << 8 * block << false << 4096 << false;
        QTest::newRow("no block count: empty output") << qint64(0) << qint64(0) << false << 0 << false;
        QTest::newRow("no block count: whole blocks") << qint64(0) << qint64(0) << false << 8192 << false;
    }

    void temporaryFolderOutOfSpace()
    {
        QFETCH(qint64, blocks);
        QFETCH(qint64, left);
        QFETCH(bool, inodes);
        QFETCH(int, size);
        QFETCH(bool, noSpace);
        FakeAdb adb;  // made first: its scenario stays out of the small folder
        if (size > 0)
            adb.on({"devices"}).flood(QStringLiteral("x"), size);
        else
            adb.on({"devices"}).out(QString());
        SmallTmpfs tmpfs(blocks, blocks == 0 ? 0 : 64);
        if (!tmpfs.isMounted())
            QSKIP("mounting a small tmpfs needs root");
        if (blocks > 0)
            QVERIFY(tmpfs.fill(left));
        if (inodes)
            QVERIFY(tmpfs.takeInodes());
        const Outcome outcome = runSync(engine.run(adb.path(), {"devices"}));
        if (noSpace) {
            QVERIFY(outcome.error);
            QCOMPARE(outcome.error->message(),
                     QStringLiteral("There is no space left in the temporary folder %1.").arg(tmpfs.path()));
        } else {
            QVERIFY2(!outcome.error, outcome.error ? qPrintable(outcome.error->message()) : "");
            QCOMPARE(outcome.output, QByteArray(size, 'x'));
        }
        QVERIFY(waitUntil([&] {
            return QDir(tmpfs.path()).entryList({QStringLiteral("nerav-run-*")}, QDir::Dirs).isEmpty();
        }));
        QVERIFY(tmpfs.unmount());
    }

    // A nearly full temporary folder, as root and as a user without privilege.
    // The engine writes the output itself, so the file system's own answer
    // settles it: an output done is every byte of it, else the run names the
    // full folder. ext4 refuses a large write whole while a few blocks are
    // still free, and keeps root a reserve (-m) nobody else may write into.
    void temporaryFolderNearlyFull_data()
    {
        QTest::addColumn<QString>("system");    // "ext4" or "tmpfs"
        QTest::addColumn<int>("rootReserve");   // ext4's -m, in percent
        QTest::addColumn<qint64>("megabytes");  // of the file system
        QTest::addColumn<qint64>("available");  // bytes a user may still write; -1: as made
        QTest::addColumn<bool>("asUser");
        QTest::addColumn<QString>("line");      // "print <size>", or a line for a real shell
        QTest::addColumn<bool>("done");

        struct Folder {
            const char *name;
            const char *system;
            int rootReserve;
            qint64 megabytes;
            qint64 available;
            // Done for root and for a user, per output: empty, 8 KiB, 200 KB.
            bool root[3];
            bool user[3];
        };
        const Folder folders[] = {
            {"ext4 -m 0, 64 KiB free", "ext4", 0, 16, 64 * 1024, {true, true, false}, {true, true, false}},
            // A twentieth of 16 MiB, 819 KiB, is root's alone; a user cannot
            // even make the run's folder.
            {"ext4 -m 5, only root's reserve", "ext4", 5, 16, 0, {true, true, true}, {false, false, false}},
            {"tmpfs, full", "tmpfs", 0, 1, 0, {true, false, false}, {true, false, false}},
            {"ext4, roomy", "ext4", 5, 64, -1, {true, true, true}, {true, true, true}},
        };
        const int sizes[] = {0, 8 * 1024, 200 * 1000};
        for (const Folder &folder : folders) {
            for (const bool asUser : {false, true}) {
                for (int i = 0; i < 3; ++i) {
                    QTest::addRow("%s, %s, %d bytes", folder.name, asUser ? "user" : "root", sizes[i])
                        << QString::fromLatin1(folder.system) << folder.rootReserve << folder.megabytes
                        << folder.available << asUser << QStringLiteral("print %1").arg(sizes[i])
                        << (asUser ? folder.user[i] : folder.root[i]);
                }
            }
        }
        // About 229 KB through a real shell.
        for (const bool asUser : {false, true})
            QTest::addRow("ext4 -m 0, 64 KiB free, %s, seq", asUser ? "user" : "root")
                << QStringLiteral("ext4") << 0 << qint64(16) << qint64(64 * 1024) << asUser
                << QStringLiteral("seq 1 40000; echo END") << false;
    }

    void temporaryFolderNearlyFull()
    {
        QFETCH(QString, system);
        QFETCH(int, rootReserve);
        QFETCH(qint64, megabytes);
        QFETCH(qint64, available);
        QFETCH(bool, asUser);
        QFETCH(QString, line);
        QFETCH(bool, done);
        FakeAdb adb;  // made first: its scenario stays out of the small folder
        QTemporaryDir device;
        adb.deviceTree().workingFolder(device.path());
        const QByteArray expected = outputOf(line);
        if (line.startsWith(QLatin1String("print ")))
            adb.on({"shell", line}).outBytes(expected);

        std::unique_ptr<SmallExt4> ext4;
        std::unique_ptr<SmallTmpfs> tmpfs;
        QString mounted;
        if (system == QLatin1String("ext4")) {
            ext4 = std::make_unique<SmallExt4>(megabytes * 1024 * 1024, rootReserve);
            if (!ext4->failure().isEmpty())
                QFAIL(qPrintable(ext4->failure()));
            if (!ext4->skipReason().isEmpty())
                QSKIP(qPrintable(ext4->skipReason()));
            mounted = ext4->path();
        } else {
            tmpfs = std::make_unique<SmallTmpfs>(megabytes * 1024 * 1024 / SmallTmpfs::block);
            if (!tmpfs->isMounted())
                QSKIP("mounting a small tmpfs needs root");
            mounted = tmpfs->path();
        }
        // The user's own temporary folder, made while there is room.
        const QString folder = asUser ? mounted + QStringLiteral("/user") : mounted;
        if (asUser) {
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), UnprivilegedWriter::user, UnprivilegedWriter::user),
                     0);
        }
        if (available >= 0)
            QVERIFY(ext4 ? ext4->leaveAvailable(available) : tmpfs->fill(available));
        if (ext4 && rootReserve > 0 && available == 0) {
            // Only root's reserve is left: a user meets a full disk, root a roomy one.
            const auto stats = ext4->stats();
            QVERIFY(stats);
            QCOMPARE(stats->f_bavail, fsblkcnt_t(0));
            QVERIFY(qint64(stats->f_bfree) * SmallExt4::block > 800 * 1024);
        }

        Outcome outcome;
        {
            std::optional<ScopedEnvironment> userFolder;
            std::optional<UnprivilegedWriter> user;
            if (asUser) {
                userFolder.emplace("TMPDIR", folder);
                user.emplace();
                if (!user->skipReason().isEmpty())
                    QSKIP(qPrintable(user->skipReason()));
            }
            outcome = runSync(engine.run(adb.path(), {"shell", line}));
            if (user)
                QVERIFY(user->restore());
        }
        if (done) {
            QVERIFY2(!outcome.error, outcome.error ? qPrintable(outcome.error->message()) : "");
            QCOMPARE(outcome.output.size(), expected.size());
            QVERIFY(outcome.output == expected);
        } else {
            QVERIFY2(outcome.error, qPrintable(QStringLiteral("%1 bytes called done").arg(outcome.output.size())));
            QCOMPARE(outcome.error->message(),
                     QStringLiteral("There is no space left in the temporary folder %1.").arg(folder));
        }

        QVERIFY(waitUntil([&] {
            return QDir(folder).entryList({QStringLiteral("nerav-run-*")}, QDir::Dirs).isEmpty();
        }));
        QVERIFY(ext4 ? ext4->unmount() : tmpfs->unmount());
    }

    // Children as they come: what each wrote is the result, whole, and the run
    // ends with the child, not with its pipes.
    void children_data()
    {
        QTest::addColumn<QString>("script");  // for /bin/sh -c
        QTest::addColumn<qint64>("inputBytes");  // written to its standard input; -1: none
        QTest::addColumn<QByteArray>("out");  // exact; a single byte repeated `outBytes` times when given
        QTest::addColumn<qint64>("outBytes");
        QTest::addColumn<QString>("errText");
        QTest::newRow("50 MB as fast as it can") << "head -c 50000000 /dev/zero" << qint64(-1) << QByteArray(1, '\0')
                                                  << qint64(50'000'000) << QString();
        QTest::newRow("closes its output and runs on") << "exec 1>&-; sleep 0.3; echo late >&2" << qint64(-1)
                                                       << QByteArray() << qint64(-1) << "late\n";
        QTest::newRow("standard error only") << "echo oops >&2" << qint64(-1) << QByteArray() << qint64(-1)
                                             << "oops\n";
        QTest::newRow("binary with NUL bytes") << "printf 'a\\000b\\000\\377'" << qint64(-1)
                                               << QByteArray("a\0b\0\xff", 5) << qint64(-1) << QString();
        QTest::newRow("input it never reads") << "echo ok" << qint64(1024 * 1024) << QByteArray("ok\n") << qint64(-1)
                                              << QString();
        // The process it leaves behind holds the pipe open long after the end,
        // after a little output and after much.
        QTest::newRow("leaves a process writing on") << "(sleep 2; echo late) & echo now" << qint64(-1)
                                                     << QByteArray("now\n") << qint64(-1) << QString();
        QTest::newRow("leaves a process writing on, after 200 KB")
            << "(sleep 2; echo late) & head -c 200000 /dev/zero" << qint64(-1) << QByteArray(1, '\0')
            << qint64(200'000) << QString();
    }

    void children()
    {
        QFETCH(QString, script);
        QFETCH(qint64, inputBytes);
        QFETCH(QByteArray, out);
        QFETCH(qint64, outBytes);
        QFETCH(QString, errText);
        const std::optional<QString> input =
            inputBytes < 0 ? std::nullopt : std::optional<QString>(QString(qsizetype(inputBytes), u'x'));
        std::optional<ADBEngine::Output> output;
        try {
            output = runTask(engine.runForOutput(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, input));
        } catch (const ADBError &error) {
            QFAIL(qPrintable(error.message()));
        }
        if (outBytes >= 0) {
            QCOMPARE(output->out.size(), outBytes);
            QCOMPARE(output->out.count(out), outBytes);
        } else {
            QCOMPARE(output->out, out);
        }
        QCOMPARE(output->errText, errText);
        QVERIFY(!output->stopped);
    }

    // The process's own limits, in a process started as the application
    // starts (engine_host), with SIGXFSZ at its default as a new process has
    // it. A write past the file-size limit fails its run with the file
    // system's error and the process goes on; a child meets that limit as it
    // would on its own. The soft limit on open files goes up to the hard one,
    // so many runs at once are done, and the children get the soft limit the
    // process was started with. Under a low hard limit the runs that find no
    // descriptor say so. No run leaves its folder behind, and a run after all
    // the others is done.
    void processLimits_data()
    {
        QTest::addColumn<qint64>("fileSize");   // RLIMIT_FSIZE; 0: as it is
        QTest::addColumn<qint64>("softFiles");  // RLIMIT_NOFILE; 0: as it is
        QTest::addColumn<qint64>("hardFiles");
        QTest::addColumn<int>("runs");          // at once
        QTest::addColumn<QString>("script");    // for /bin/sh -c
        // What engine_host says of the runs: each of these lines at least
        // once, and no other.
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<QString>("files");     // its own limit once started; empty: not checked

        const QString tooLarge = QStringLiteral("failed Could not write the command output: ") + qt_error_string(EFBIG);
        const QString yes = QStringLiteral("yes | head -c %1");
        for (const qint64 limit : {qint64(1024 * 1024), qint64(100 * 1024)}) {
            QTest::addRow("%lld KiB file-size limit, 8 KiB", limit / 1024)
                << limit << qint64(0) << qint64(0) << 1 << yes.arg(8 * 1024) << QStringList{"done 8192 y"} << QString();
            QTest::addRow("%lld KiB file-size limit, 2 MB", limit / 1024)
                << limit << qint64(0) << qint64(0) << 1 << yes.arg(2'000'000) << QStringList{tooLarge} << QString();
            QTest::addRow("%lld KiB file-size limit, 50 MB", limit / 1024)
                << limit << qint64(0) << qint64(0) << 1 << yes.arg(50'000'000) << QStringList{tooLarge} << QString();
        }
        // 153 is 128 + SIGXFSZ: the child was ended by the signal, as it would
        // be started from a shell. Had it inherited the signal ignored, its
        // write would have failed instead (status 1).
        QTest::newRow("a child's own write past the file-size limit")
            << qint64(100 * 1024) << qint64(0) << qint64(0) << 1
            << QStringLiteral("yes | head -c 200000 > own; echo $?") << QStringList{"done 4 153"} << QString();
        QTest::newRow("200 runs, 256 open files of 4096")
            << qint64(0) << qint64(256) << qint64(4096) << 200 << QStringLiteral("ulimit -Sn")
            << QStringList{"done 4 256"} << QStringLiteral("files 4096 4096");
        QTest::newRow("200 runs, 64 open files at most")
            << qint64(0) << qint64(64) << qint64(64) << 200 << QStringLiteral("ulimit -Sn")
            << QStringList{"done 3 64", "failed Could not launch /bin/sh: " + qt_error_string(EMFILE)}
            << QStringLiteral("files 64 64");
    }

    void processLimits()
    {
        QFETCH(qint64, fileSize);
        QFETCH(qint64, softFiles);
        QFETCH(qint64, hardFiles);
        QFETCH(int, runs);
        QFETCH(QString, script);
        QFETCH(QStringList, outcomes);
        QFETCH(QString, files);
        struct rlimit current {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &current), 0);
        if (hardFiles > 0 && current.rlim_max != RLIM_INFINITY && current.rlim_max < rlim_t(hardFiles)
            && ::geteuid() != 0)
            QSKIP("the hard limit on open files is lower than the row's, and only root may raise it");

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess host;
        host.setWorkingDirectory(folder.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), folder.path());
        host.setProcessEnvironment(environment);
        host.setChildProcessModifier([fileSize, softFiles, hardFiles] {
            // As a process started anew has it, whatever this one has.
            ::signal(SIGXFSZ, SIG_DFL);
            if (fileSize > 0) {
                struct rlimit size {};
                ::getrlimit(RLIMIT_FSIZE, &size);
                size.rlim_cur = rlim_t(fileSize);
                if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
                    ::_exit(3);
            }
            if (softFiles > 0) {
                const struct rlimit open = {rlim_t(softFiles), rlim_t(hardFiles)};
                if (::setrlimit(RLIMIT_NOFILE, &open) != 0)
                    ::_exit(4);
            }
        });
        host.start(QStringLiteral(NERAV_ENGINE_HOST_PATH),
                   {QString::number(runs), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script});
        QVERIFY(host.waitForFinished(120'000));
        const QString said = QString::fromUtf8(host.readAllStandardOutput());
        QVERIFY2(host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0,
                 qPrintable(QStringLiteral("status %1, signal %2: %3")
                                .arg(host.exitCode())
                                .arg(host.exitStatus() == QProcess::CrashExit)
                                .arg(QString::fromUtf8(host.readAllStandardError()))));

        QStringList lines = said.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), runs + 2);
        const QStringList ran = lines.mid(0, runs);
        for (const QString &outcome : std::as_const(outcomes))
            QVERIFY2(ran.contains(outcome), qPrintable(outcome));
        for (const QString &line : ran)
            QVERIFY2(outcomes.contains(line), qPrintable(line));
        QCOMPARE(lines.at(runs), QStringLiteral("next done 5 next"));
        if (!files.isEmpty())
            QCOMPARE(lines.at(runs + 1), files);
        QCOMPARE(QDir(folder.path()).entryList({QStringLiteral("nerav-run-*")}, QDir::Dirs | QDir::Hidden),
                 QStringList());
    }

    void cancellationKillsTheChild()
    {
        FakeAdb adb;
        adb.on({"logcat"}).delayMs(20000);
        CancelToken token;
        auto canceller = cancelLater(token, 200);
        QElapsedTimer clock;
        clock.start();
        const Outcome outcome = runSync(engine.run(adb.path(), {"logcat"}, std::nullopt, 30, std::nullopt, token));
        QVERIFY(outcome.error);
        QVERIFY(outcome.error->isCancellation());
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!processAlive(adb.calls().value(0).pid));
    }

    void alreadyCancelledRunEndsAtOnce()
    {
        FakeAdb adb;
        adb.on({"x"}).delayMs(20000);
        CancelToken token;
        token.cancel();
        const Outcome outcome = runSync(engine.run(adb.path(), {"x"}, std::nullopt, 30, std::nullopt, token));
        QVERIFY(outcome.error);
        QVERIFY(outcome.error->isCancellation());
    }

    void launchFailures_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing executable") << false;
        QTest::newRow("not executable") << true;
    }

    void launchFailures()
    {
        QFETCH(bool, exists);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("adb"));
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a program");
        }
        const Outcome outcome = runSync(engine.run(path, {"devices"}));
        QVERIFY(outcome.error);
        QCOMPARE(outcome.error->kind(), ADBError::Kind::Launch);
        QVERIFY(outcome.error->message().contains(path));
    }

    void concurrentRunsKeepTheirOwnOutput()
    {
        FakeAdb adb;
        adb.on({"a"}).out("first").delayMs(200);
        adb.on({"b"}).out("second");
        auto first = engine.run(adb.path(), {"a"});
        auto second = engine.run(adb.path(), {"b"});
        QCOMPARE(runTask(std::move(second)), QByteArray("second"));
        QCOMPARE(runTask(std::move(first)), QByteArray("first"));
    }

    void resolve()
    {
        QTemporaryDir home;
        QTemporaryDir pathFolder;
        QTemporaryDir configuredFolder;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("PATH", QFile::encodeName(QStringLiteral("/nonexistent::") + pathFolder.path()));
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("PATH", oldPath);
        });

        // Nothing anywhere: the message names the tool twice.
        try {
            ADBEngine::resolve(QStringLiteral("nerav-tool"), QString());
            QFAIL("expected an error");
        } catch (const ADBError &error) {
            QCOMPARE(error.message(), QStringLiteral("Could not find an executable nerav-tool . In Settings, select the "
                                                     "Android SDK platform-tools executable for nerav-tool."));
        }

        const QString onPath = writeScript(pathFolder.path(), QStringLiteral("nerav-tool"), QString());
        QCOMPARE(ADBEngine::resolve(QStringLiteral("nerav-tool"), QString()), onPath);

        // The SDK folder in the home folder comes before PATH.
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Android/Sdk/platform-tools"))));
        const QString inSdk = writeScript(home.filePath(QStringLiteral("Android/Sdk/platform-tools")),
                                          QStringLiteral("nerav-tool"), QString());
#if !defined(Q_OS_MACOS)
        QCOMPARE(ADBEngine::resolve(QStringLiteral("nerav-tool"), QString()), inSdk);
#endif

        // A configured folder gets the name appended; "~" is the home folder; blanks are trimmed.
        const QString configured = writeScript(configuredFolder.path(), QStringLiteral("nerav-tool"), QString());
        QCOMPARE(ADBEngine::resolve(QStringLiteral("nerav-tool"), QStringLiteral("  %1\n").arg(configuredFolder.path())),
                 configured);
        QCOMPARE(ADBEngine::resolve(QStringLiteral("nerav-tool"), QStringLiteral("~/Android/Sdk/platform-tools/nerav-tool")),
                 inSdk);

        // A configured path that does not exist is the only candidate.
        QVERIFY_THROWS_EXCEPTION(ADBError, ADBEngine::resolve(QStringLiteral("nerav-tool"),
                                                              configuredFolder.filePath(QStringLiteral("missing"))));
    }

    void endpoint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");  // null: rejected
        QTest::newRow("plain") << "192.168.1.10:37123" << "192.168.1.10:37123";
        QTest::newRow("surrounding blanks") << "  10.0.0.2:5555 \n" << "10.0.0.2:5555";
        QTest::newRow("highest port") << "h:65535" << "h:65535";
        QTest::newRow("plus sign kept") << "h:+5555" << "h:+5555";
        QTest::newRow("leading zeros kept") << "h:05555" << "h:05555";
        QTest::newRow("bracketed IPv6") << "[fe80::1]:5555" << "[fe80::1]:5555";
        QTest::newRow("bare IPv6 with decimal last group") << "fe80::1:5555" << "fe80::1:5555";
        QTest::newRow("empty host") << ":5555" << QString();
        QTest::newRow("empty port") << "h:" << QString();
        QTest::newRow("port zero") << "h:0" << QString();
        QTest::newRow("port 65536") << "h:65536" << QString();
        QTest::newRow("negative port") << "h:-1" << QString();
        QTest::newRow("inner blank") << "h :5555" << QString();
        QTest::newRow("no colon") << "192.168.1.10" << QString();
        QTest::newRow("option-like") << "-h:5555" << QString();
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("huge port") << "h:99999999999999999999" << QString();
        QTest::newRow("letters in port") << "h:55a5" << QString();
    }

    void endpoint()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        if (expected.isNull()) {
            try {
                ADBEngine::endpoint(text);
                QFAIL("expected a rejection");
            } catch (const ADBError &error) {
                QCOMPARE(error.message(), ADBEngine::invalidEndpointMessage());
            }
        } else {
            QCOMPARE(ADBEngine::endpoint(text), expected);
        }
    }

    // The real adb, where no device is needed, on a private server port.
    void realAdb()
    {
        const PrivateAdbServer server;
        const QString adbPath = server.adbPath();
        if (adbPath.isEmpty())
            QSKIP("adb is not installed");

        const Outcome version = runSync(engine.run(adbPath, {"version"}));
        QVERIFY(!version.error);
        QVERIFY(version.output.contains("Android Debug Bridge version"));

        const Outcome devices = runSync(engine.run(adbPath, {"devices", "-l"}));
        QVERIFY2(!devices.error, devices.error ? qPrintable(devices.error->message()) : "");
        QVERIFY(devices.output.contains("List of devices attached"));

        // "connect" exits 0 yet reports the failure in its output.
        const QStringList connect{"connect", "127.0.0.1:1"};
        const ADBEngine::Output output = runTask(engine.runForOutput(adbPath, connect));
        try {
            ConnectOutcome::check(connect, output);
            QFAIL("expected a failure");
        } catch (const ADBError &error) {
            QVERIFY(error.message().contains(QStringLiteral("127.0.0.1:1")));
        }
    }
};

QTEST_GUILESS_MAIN(ADBEngineTest)
#include "tst_adbengine.moc"
