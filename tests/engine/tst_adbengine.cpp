#include "ADBEngine.h"
#include "ADBError.h"
#include "ConnectOutcome.h"
#include "FakeAdb.h"
#include "ProcessRegistry.h"
#include "SmallExt4.h"
#include "SmallTmpfs.h"
#include "TemporarySpace.h"
#include "TestSupport.h"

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
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// What a test takes from a small file system before it runs.
enum class Filling { Nothing, UserRoom, All };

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
        constexpr qint64 shown = ADBEngine::shownCeiling;
        constexpr qint64 read = ADBEngine::readCeiling;
        constexpr int asShown = int(ADBEngine::Use::Shown);
        constexpr int asRead = int(ADBEngine::Use::Read);
        QTest::newRow("shown: endless, stopped at the ceiling") << asShown << "0123456789abcde\n" << 4 * shown << true << shown;
        // "ab中" is five bytes: the ceiling may fall inside the three of 中.
        const qint64 inside = shown % 5;
        QVERIFY(inside > 2);
        QTest::newRow("shown: half a character dropped") << asShown << "ab中" << 2 * shown << true
                                                         << shown - (inside - 2);
        QTest::newRow("shown: exactly the ceiling, whole") << asShown << "0123456789abcde\n" << shown << false << shown;
        QTest::newRow("read: endless, fails") << asRead << "0123456789abcde\n" << read + 16 * 1024 * 1024 << true << qint64(-1);
        QTest::newRow("read: past the shown ceiling, whole") << asRead << "0123456789abcde\n" << 4 * shown << false << 4 * shown;
    }

    void outputCeiling()
    {
        QFETCH(int, use);
        QFETCH(QString, text);
        QFETCH(qint64, size);
        QFETCH(bool, endless);
        QFETCH(qint64, expected);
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
        QCOMPARE(output->stopped, endless);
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

    // Root on ext4, which keeps two reserves it counts free and not available:
    // root's own, which a run may write into, and one of ext4's that nobody
    // may, so a disk full to the last block root can take still counts blocks
    // free. Every file system gets Shell lines whose output fits (whole blocks,
    // so that the space is asked) and one whose output does not. Root's reserve
    // (a quarter of 16 MiB) leaves well over the 1 MiB the engine's question
    // writes after the fitting outputs.
    void temporaryFolderFullForRoot_data()
    {
        QTest::addColumn<QString>("system");        // "ext4", or "tmpfs" of `tmpfsBlocks` (0: no size)
        QTest::addColumn<qint64>("tmpfsBlocks");
        QTest::addColumn<Filling>("filling");
        QTest::addColumn<QList<int>>("fitting");    // output sizes that fit
        QTest::addColumn<int>("tooLarge");          // one that does not; 0: none
        QTest::newRow("ext4, only its own reserve free")
            << QStringLiteral("ext4") << qint64(0) << Filling::All << QList<int>() << 200 * 1024;
        QTest::newRow("ext4, root's reserve free") << QStringLiteral("ext4") << qint64(0) << Filling::UserRoom
                                                    << QList<int>{8192, 200 * 1024} << 6 * 1024 * 1024;
        QTest::newRow("tmpfs without a size")
            << QStringLiteral("tmpfs") << qint64(0) << Filling::Nothing << QList<int>{200 * 1024} << 0;
        QTest::newRow("tmpfs full")
            << QStringLiteral("tmpfs") << qint64(32) << Filling::All << QList<int>() << 200 * 1024;
    }

    void temporaryFolderFullForRoot()
    {
        QFETCH(QString, system);
        QFETCH(qint64, tmpfsBlocks);
        QFETCH(Filling, filling);
        QFETCH(QList<int>, fitting);
        QFETCH(int, tooLarge);
        FakeAdb adb;  // made first: its scenario stays out of the small folder
        for (const int size : fitting + QList<int>{tooLarge})
            adb.on({"shell", "print", QString::number(size)}).flood(QStringLiteral("x"), size);

        std::unique_ptr<SmallExt4> ext4;
        std::unique_ptr<SmallTmpfs> tmpfs;
        QString folder;
        if (system == QLatin1String("ext4")) {
            ext4 = std::make_unique<SmallExt4>(16 * 1024 * 1024, 25);
            if (!ext4->failure().isEmpty())
                QFAIL(qPrintable(ext4->failure()));
            if (!ext4->skipReason().isEmpty())
                QSKIP(qPrintable(ext4->skipReason()));
            QVERIFY(filling == Filling::All ? ext4->fillAll() : ext4->fillUserRoom());
            // Blocks count free and none available: only a write can tell.
            const auto stats = ext4->stats();
            QVERIFY(stats);
            QVERIFY(stats->f_bfree > 0);
            QCOMPARE(stats->f_bavail, fsblkcnt_t(0));
            folder = ext4->path();
        } else {
            tmpfs = std::make_unique<SmallTmpfs>(tmpfsBlocks, tmpfsBlocks == 0 ? 0 : 64);
            if (!tmpfs->isMounted())
                QSKIP("mounting a small tmpfs needs root");
            if (filling == Filling::All)
                QVERIFY(tmpfs->fill(0));
            folder = tmpfs->path();
        }
        const auto runsGone = [&] {
            return QDir(folder).entryList({QStringLiteral("nerav-run-*")}, QDir::Dirs).isEmpty();
        };

        for (const int size : std::as_const(fitting)) {
            const Outcome outcome = runSync(engine.run(adb.path(), {"shell", "print", QString::number(size)}));
            QVERIFY2(!outcome.error, outcome.error ? qPrintable(outcome.error->message()) : "");
            QCOMPARE(outcome.output, QByteArray(size, 'x'));
            // Its room back before the next line.
            QVERIFY(waitUntil(runsGone));
        }
        if (tooLarge > 0) {
            const Outcome outcome = runSync(engine.run(adb.path(), {"shell", "print", QString::number(tooLarge)}));
            QVERIFY(outcome.error);
            QCOMPARE(outcome.error->message(),
                     QStringLiteral("There is no space left in the temporary folder %1.").arg(folder));
        }

        QVERIFY(waitUntil(runsGone));
        QVERIFY(ext4 ? ext4->unmount() : tmpfs->unmount());
    }

    // The count settles it except where only a reserve is free and root asks:
    // that one only a write can tell. No count at all is no answer.
    void left_data()
    {
        using Left = TemporarySpace::Left;
        QTest::addColumn<quint64>("total");
        QTest::addColumn<quint64>("free");
        QTest::addColumn<quint64>("available");
        QTest::addColumn<bool>("privileged");
        QTest::addColumn<Left>("left");
        QTest::newRow("no count, user") << quint64(0) << quint64(0) << quint64(0) << false << Left::Room;
        QTest::newRow("no count, root") << quint64(0) << quint64(0) << quint64(0) << true << Left::Room;
        QTest::newRow("room, user") << quint64(1000) << quint64(50) << quint64(40) << false << Left::Room;
        QTest::newRow("room, root") << quint64(1000) << quint64(50) << quint64(40) << true << Left::Room;
        QTest::newRow("reserve only, user") << quint64(1000) << quint64(50) << quint64(0) << false << Left::None;
        QTest::newRow("reserve only, root") << quint64(1000) << quint64(50) << quint64(0) << true << Left::ReserveOnly;
        QTest::newRow("really full, user") << quint64(1000) << quint64(0) << quint64(0) << false << Left::None;
        QTest::newRow("really full, root") << quint64(1000) << quint64(0) << quint64(0) << true << Left::None;
    }

    void left()
    {
        QFETCH(quint64, total);
        QFETCH(quint64, free);
        QFETCH(quint64, available);
        QFETCH(bool, privileged);
        QFETCH(TemporarySpace::Left, left);
        QCOMPARE(TemporarySpace::left({total, free, available}, privileged), left);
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
