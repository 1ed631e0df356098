#include "ADBEngine.h"
#include "BoundedProcess.h"
#include "FakeAdb.h"
#include "LogStream.h"
#include "ProcessLimits.h"
#include "ProcessRegistry.h"
#include "PtyProcess.h"
#include "TestSupport.h"
#include "TransferJob.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

QCoro::Task<void> ignoreOutcome(QCoro::Task<QByteArray> task)
{
    try {
        co_await task;
    } catch (...) {
    }
}

QCoro::Task<void> ignoreResult(QCoro::Task<BoundedResult> task)
{
    co_await task;
}

} // namespace

// The doorway every child process goes through.
class ProcessRegistryTest : public QObject
{
    Q_OBJECT

private:
    ProcessRegistry &registry = ProcessRegistry::instance();
    // The soft limit on open files the process was started with.
    qint64 startedWithFiles = 0;

private Q_SLOTS:
    // As the application starts, from a soft limit on open files below the
    // hard one where there is room, so that what the children get back
    // differs from what the process has.
    void initTestCase()
    {
        struct rlimit files {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &files), 0);
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 256);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &files), 0);
        startedWithFiles = qint64(files.rlim_cur);
        ProcessLimits::applyAtStart();
    }

    void cleanup()
    {
        QVERIFY(waitUntil([this] { return registry.runningCount() == 0; }, 3000));
    }

    // Each way the engine starts a child goes through the doorway: the child is
    // tracked, on Linux gets SIGTERM when the application ends, and starts
    // as the application was started (SIGXFSZ at its default, the soft limit
    // on open files it was given).
    void everyChildStartsThroughTheDoorway_data()
    {
        QTest::addColumn<QString>("user");
        QTest::newRow("ADBEngine::run") << "run";
        QTest::newRow("ADBEngine::run with an output limit") << "limited run";
        QTest::newRow("BoundedProcess::collect") << "collect";
        QTest::newRow("LogStream") << "log";
        QTest::newRow("TransferJob (pseudo-terminal)") << "transfer";
    }

    void everyChildStartsThroughTheDoorway()
    {
        QFETCH(QString, user);
        FakeAdb adb;
        adb.fallback().holdMs(-1);
        const ADBEngine engine;
        CancelToken cancel;
        LogStream logs;
        TransferJob transfer;
        std::optional<QCoro::Task<void>> task;
        if (user == QLatin1String("run"))
            task.emplace(ignoreOutcome(engine.run(adb.path(), {"x"}, std::nullopt, 30, std::nullopt, cancel)));
        else if (user == QLatin1String("limited run"))
            task.emplace(ignoreOutcome(engine.run(adb.path(), {"x"}, std::nullopt, 30, 4096, cancel)));
        else if (user == QLatin1String("collect"))
            task.emplace(ignoreResult(BoundedProcess::collect(adb.path(), {"x"}, 2.0)));
        else if (user == QLatin1String("log"))
            logs.start(adb.path(), "R58M", "");
        else
            transfer.start(adb.path(), {"push"}, "a", "Upload", [](const TransferOutcome &) {});

        QVERIFY(waitUntil([&] { return !adb.calls().isEmpty(); }));
        QCOMPARE(registry.runningCount(), 1);
#if defined(Q_OS_LINUX)
        QCOMPARE(adb.calls().value(0).deathSignal, int(SIGTERM));
#endif
        QCOMPARE(adb.calls().value(0).openFiles, startedWithFiles);
        QVERIFY(!adb.calls().value(0).fileSizeSignalIgnored);
        cancel.cancel();
        logs.stop();
        transfer.cancel();
        QVERIFY(waitUntil([this] { return registry.runningCount() == 0; }, 5000));
        QVERIFY(!processAlive(adb.calls().value(0).pid));
    }

    // SIGTERM first; SIGKILL only for a child still running after the grace.
    // The call returns at once and the child stays tracked until it has ended.
    void stopGracefully_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<bool>("ignoreTerm");
        QTest::newRow("QProcess, obeys SIGTERM") << false << false;
        QTest::newRow("QProcess, ignores SIGTERM") << false << true;
        QTest::newRow("pseudo-terminal, obeys SIGTERM") << true << false;
        QTest::newRow("pseudo-terminal, ignores SIGTERM") << true << true;
    }

    void stopGracefully()
    {
        QFETCH(bool, terminal);
        QFETCH(bool, ignoreTerm);
        constexpr int graceMs = 300;
        FakeAdb adb;
        auto rule = adb.on({"hold"}).holdMs(-1);
        if (ignoreTerm)
            rule.ignoreTerm();

        QProcess process;
        PtyProcess pty;
        std::optional<int> ptyStatus;
        connect(&pty, &PtyProcess::finished, this, [&](int status, bool bySignal) {
            ptyStatus = bySignal ? status : -1;
        });
        if (terminal) {
            QVERIFY(pty.start(adb.path(), {"hold"}));
        } else {
            process.setProgram(adb.path());
            process.setArguments({"hold"});
            registry.start(&process);
        }
        QVERIFY(waitUntil([&] { return !adb.calls().isEmpty(); }));
        const qint64 pid = adb.calls().value(0).pid;

        QElapsedTimer clock;
        clock.start();
        if (terminal)
            pty.stopGracefully(graceMs);
        else
            registry.stopGracefully(&process, graceMs);
        QCOMPARE(registry.runningCount(), 1);
        QVERIFY(waitUntil([&] { return registry.runningCount() == 0; }, 5000));
        QVERIFY(adb.receivedTerm(pid));
        QVERIFY(!processAlive(pid));
        if (terminal)
            QVERIFY(waitUntil([&] { return ptyStatus.has_value(); }));
        else
            QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(terminal ? *ptyStatus : process.exitCode(), ignoreTerm ? int(SIGKILL) : int(SIGTERM));
        if (ignoreTerm)
            QVERIFY2(clock.elapsed() >= graceMs, qPrintable(QString::number(clock.elapsed())));
    }

    // An owner that lets go of a running child never waits for it: the child
    // is killed, stays tracked until it has ended, and its QProcess goes then.
    void ownedProcessNeverWaits()
    {
        FakeAdb adb;
        adb.on({"hold"}).ignoreTerm().holdMs(-1);
        QPointer<QProcess> watched;
        {
            OwnedProcess process(new QProcess);
            process->setProgram(adb.path());
            process->setArguments({"hold"});
            registry.start(process.get());
            watched = process.get();
            QVERIFY(waitUntil([&] { return !adb.calls().isEmpty(); }));
        }
        QVERIFY(watched);
        QCOMPARE(registry.runningCount(), 1);
        QVERIFY(waitUntil([&] { return watched.isNull(); }));
        QCOMPARE(registry.runningCount(), 0);
        QVERIFY(!processAlive(adb.calls().value(0).pid));
    }

    // A child QProcess cannot start reports its exec failure at once, and is
    // reaped all the same.
    void spawnFailure()
    {
        QTemporaryDir folder;
        const QByteArray missing = QFile::encodeName(folder.filePath(QStringLiteral("missing")));
        char *argv[] = {const_cast<char *>(missing.constData()), nullptr};
        char *envp[] = {nullptr};
        bool called = false;
        const ProcessRegistry::Spawned child =
            registry.spawn(argv, envp, {}, [&called](std::optional<int>) { called = true; });
        QCOMPARE(child.pid, qint64(0));
        QCOMPARE(child.error, ENOENT);
        QVERIFY(waitUntil([this] { return registry.runningCount() == 0; }));
        QVERIFY(!called);
    }

    void spawnedEnd()
    {
        QTemporaryDir folder;
        const QByteArray script =
            QFile::encodeName(writeScript(folder.path(), QStringLiteral("tool"), QStringLiteral("exit 5\n")));
        char *argv[] = {const_cast<char *>(script.constData()), nullptr};
        char *envp[] = {nullptr};
        std::optional<int> status;
        const ProcessRegistry::Spawned child =
            registry.spawn(argv, envp, {}, [&status](std::optional<int> waitStatus) { status = waitStatus.value_or(-1); });
        QVERIFY(child.pid > 0);
        QVERIFY(waitUntil([&] { return status.has_value(); }));
        QVERIFY(WIFEXITED(*status));
        QCOMPARE(WEXITSTATUS(*status), 5);
        QCOMPARE(registry.runningCount(), 0);
    }
};

QTEST_GUILESS_MAIN(ProcessRegistryTest)
#include "tst_processregistry.moc"
