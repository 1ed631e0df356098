/*
 * Follows an adb transfer from the bytes on a pseudo-terminal to the percentage, the detail line
 * and the outcome its caller is told. The TransferProgress functions are tested on plain text,
 * then PtyProcess on its own through runPty(), then TransferJob, which joins the two and reports
 * by signals and a completion callback. FakeAdb plays scripted steps; a gated step holds the child
 * until the test opens the gate, which fixes the order of events where timing would not. cleanup()
 * waits until the shared registry tracks no child before the next row starts.
 */
#include "ADBError.h"
#include "AppLanguage.h"
#include "BoundedProcess.h"
#include "FakeAdb.h"
#include "ProcessRegistry.h"
#include "PtyProcess.h"
#include "TestSupport.h"
#include "TransferJob.h"
#include "TransferProgress.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

#include <csignal>

namespace {

// adb redraws its progress line in place when it writes to a terminal.
QString progressLine(int percent)
{
    // The number is padded to three places, so 5 gives "[  5%]" and 100 gives "[100%]". The line
    // starts with a carriage return, ends with the erase sequence and has no line feed, so
    // whatever follows it must bring its own line end.
    return QStringLiteral("\r[%1%] /sdcard/Download/movie.mp4\x1b[K").arg(percent, 3);
}

// What a completion callback saw. The calls are counted, not just noted, so that a second
// completion of the same transfer shows up.
struct Ended {
    int calls = 0;
    TransferOutcome outcome;
    // Starts as true, so a check for false passes only when the callback has run and found the job
    // idle.
    bool activeAtCall = true;
};

// Both arguments are captured by reference and have to be alive when the transfer ends. Asking the
// job inside the callback shows whether it is already free by the time its caller is told.
TransferJob::Completion recorder(Ended &ended, const TransferJob &job)
{
    return [&ended, &job](const TransferOutcome &outcome) {
        ++ended.calls;
        ended.outcome = outcome;
        ended.activeAtCall = job.active();
    };
}

struct PtyRun {
    QByteArray output;
    // No test expects -100, so a run that failed to start or timed out cannot pass for a normal
    // exit.
    int status = -100;
    bool bySignal = false;
};

// Runs a program on a pseudo-terminal up to its end. Waiting stops once finished has been seen and
// not when the output falls silent, so output that came too late would be missing from the result;
// the tests for complete output rest on this.
PtyRun runPty(const QString &program, const QStringList &arguments)
{
    PtyProcess process;
    PtyRun run;
    bool done = false;
    QObject::connect(&process, &PtyProcess::outputReady, [&run](const QByteArray &bytes) { run.output += bytes; });
    QObject::connect(&process, &PtyProcess::finished, [&](int status, bool bySignal) {
        run.status = status;
        run.bySignal = bySignal;
        done = true;
    });
    // A failed start gives the untouched defaults back at once, as there is no end to wait for.
    if (!process.start(program, arguments))
        return run;
    waitUntil([&done] { return done; }, 10000);
    return run;
}

} // namespace

class TransferJobTest : public QObject
{
    Q_OBJECT

private:
    IsolatedSettings settings;

private Q_SLOTS:
    void cleanup()
    {
        // A job or terminal that goes out of scope does not wait for its child, which may still be
        // dying here.
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 3000));
    }

    void percents_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<double>>("expected");
        // All matches are returned in the order of the text, so a caller that wants the newest
        // takes the last one.
        QTest::newRow("two, the last wins for the job") << "[ 42%] a\n[100%] a\n" << QList<double>{42, 100};
        QTest::newRow("blanks before the digits") << "[  7%]" << QList<double>{7};
        QTest::newRow("blank before the percent sign") << "[42 %]" << QList<double>{};
        // At most three digits make a progress mark: 1000 is no match at all, while 250 in the
        // next row matches and is cut to 100.
        QTest::newRow("four digits") << "[1000%]" << QList<double>{};
        QTest::newRow("clamped") << "[250%]" << QList<double>{100};
        // Without the closing bracket nothing is reported, as when a read ends in the middle of a
        // line.
        QTest::newRow("bracket cut off") << "[ 42%" << QList<double>{};
        QTest::newRow("none") << "adb: error: remote object does not exist" << QList<double>{};
    }

    void percents()
    {
        QFETCH(QString, text);
        QFETCH(QList<double>, expected);
        QCOMPARE(TransferProgress::percents(text), expected);
    }

    void summary_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("last non-empty line, trimmed") << "first\n \tlast line\t \n\n  \n" << "last line";
        // Progress is redrawn without line feeds. If only these ended a line, both states would
        // come out as one long summary.
        QTest::newRow("carriage returns end lines") << "\r[ 10%] /sdcard/a\r[ 20%] /sdcard/a" << "[ 20%] /sdcard/a";
        QTest::newRow("error after progress") << "\r[ 99%] /sdcard/a\nadb: error: failed to copy\n"
                                              << "adb: error: failed to copy";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank only") << " \t\n\r\n" << "";
    }

    void summary()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TransferProgress::summary(text), expected);
    }

    // Why a transfer failed, the one rule every transfer's end is told by: the
    // device's loss first, then adb's last line that is not a progress line,
    // then the exit status; never a progress line.
    void failureText_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("expected");
        // True when the words are adb's own, false when the sentence is ours and can be
        // translated.
        QTest::addColumn<bool>("outside");
        const QString exit1 = QStringLiteral("Transfer failed (exit code 1).");
        QTest::newRow("progress only") << "\r[ 10%] /sdcard/big/big.bin" << 1 << false << exit1 << false;
        QTest::newRow("CR-separated progress")
            << "\r[  5%] /sdcard/DCIM/a.jpg: 5%\r[ 10%] /sdcard/DCIM/a.jpg: 60%\r[ 17%] /sdcard/DCIM/b.jpg: 2%\r\n"
            << 1 << false << exit1 << false;
        // adb prints a question mark when it does not know the size; this counts as progress too,
        // though it has no percentage.
        QTest::newRow("size unknown") << "[   ?] /sdcard/b: 512/?\n" << 1 << false << exit1 << false;
        // Progress can follow the error, so the search goes back past "[ 11%] x" to the line
        // before it.
        QTest::newRow("progress then an error line")
            << "\r[ 10%] /sdcard/a\nadb: error: failed to copy '/sdcard/a': remote Input/output error\n[ 11%] x\n"
            << 1 << false << "adb: error: failed to copy '/sdcard/a': remote Input/output error" << true;
        // A leading bracket alone does not make a progress line; dropping this one would lose the
        // real reason.
        QTest::newRow("a bracket that is not progress") << "[error] no space\n" << 1 << false << "[error] no space"
                                                        << true;
        QTest::newRow("an empty stream") << "" << 255 << false << "Transfer failed (exit code 255)." << false;
        // The loss wins although adb left an error line that would otherwise be used.
        QTest::newRow("device lost") << "\r[ 10%] /sdcard/a\nadb: error: connection reset\n" << 1 << true
                                     << TransferProgress::deviceLostMessage() << false;
    }

    void failureText()
    {
        QFETCH(QString, output);
        QFETCH(int, status);
        QFETCH(bool, lost);
        QFETCH(QString, expected);
        QFETCH(bool, outside);
        const Message said = TransferProgress::failure(output, status, lost);
        QCOMPARE(said.english(), expected);
        QCOMPARE(said.isOutside(), outside);
        // A command that threw tells it the same way; our own texts stay ours.
        const Message thrown = TransferProgress::failure(ADBError::toolOutput(output, status), lost);
        QCOMPARE(thrown.english(), expected);
        // This error does not come from a tool's output, so there is no line to pick and its own
        // message is kept; only the loss of the device overrides it.
        const ADBError timeout(QStringLiteral("The operation was cancelled."), ADBError::Kind::TimedOut);
        QCOMPARE(TransferProgress::failure(timeout, lost).english(),
                 lost ? TransferProgress::deviceLostMessage() : timeout.message());
    }

    // The text is split in two: what can be shown, and a sequence cut off at the end, which is
    // handed back so that it can be joined to the bytes of the next read.
    void terminalControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("unfinished");
        QTest::newRow("clear to end of line") << "\r[ 42%] a\x1b[K" << "\r[ 42%] a" << "";
        QTest::newRow("with parameters") << "a\x1b[1;31mb\x1b[0m" << "ab" << "";
        // The literal is in two pieces because a hex escape takes every hex digit that follows;
        // written as one, the 7 and the b would become part of it.
        QTest::newRow("two-character sequence") << "a\x1b" "7b" << "ab" << "";
        QTest::newRow("cut off") << "a\x1b[1" << "a" << "\x1b[1";
        QTest::newRow("cut off after escape") << "a\x1b" << "a" << "\x1b";
        QTest::newRow("none") << "plain\n" << "plain\n" << "";
    }

    void terminalControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QFETCH(QString, unfinished);
        // Filled beforehand, so the rows that expect an empty rest also prove that an old value is
        // cleared.
        QString rest = QStringLiteral("stale");
        QCOMPARE(TransferProgress::withoutTerminalControls(text, &rest), plain);
        QCOMPARE(rest, unfinished);
    }

    void ptyIsARawWideTerminal()
    {
        FakeAdb adb;
        adb.on({"push"}).step("progress\n", 0, true).out("a\nb\n");
        const PtyRun run = runPty(adb.path(), {"push"});
        // The terminal-only step appears, and line feeds are not turned into CR LF.
        QCOMPARE(run.output, QByteArray("progress\na\nb\n"));
        QCOMPARE(run.status, 0);
        QVERIFY(!run.bySignal);

#if defined(Q_OS_LINUX)
        QTemporaryDir folder;
        // stty looks at its standard input unless told otherwise; the path makes it ask about the
        // terminal on standard output. It exists only where /proc does, hence the Linux guard.
        const QString script = writeScript(folder.path(), QStringLiteral("size"),
                                           QStringLiteral("stty -F /proc/self/fd/1 size\necho \"$TERM\"\n"));
        const QByteArray term = qgetenv("TERM");
        // With no TERM to inherit, the "xterm" seen by the script must have been supplied by
        // PtyProcess.
        qunsetenv("TERM");
        const PtyRun size = runPty(script, {});
        // Put back before the comparison, as a failing QCOMPARE leaves the function at once.
        qputenv("TERM", term);
        // stty prints rows before columns: 50 high and 1000 wide.
        QCOMPARE(size.output, QByteArray("50 1000\nxterm\n"));
#endif
    }

    void ptyEnd_data()
    {
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("exit 3") << 3 << 0;
        QTest::newRow("killed by a signal") << 0 << int(SIGKILL);
    }

    void ptyEnd()
    {
        QFETCH(int, exitStatus);
        QFETCH(int, signalNumber);
        FakeAdb adb;
        auto rule = adb.on({"x"}).exit(exitStatus);
        // Zero means no signal. In the other row the child is killed, so its exit status of 0 must
        // not be what is reported.
        if (signalNumber)
            rule.signal(signalNumber);
        const PtyRun run = runPty(adb.path(), {"x"});
        // One number serves both ends: the exit code, or the signal number when bySignal is true.
        // A status of 9 means nothing without that flag.
        QCOMPARE(run.status, signalNumber ? signalNumber : exitStatus);
        QCOMPARE(run.bySignal, signalNumber != 0);
    }

    void ptyDeliversAllOutputBeforeTheEnd()
    {
        FakeAdb adb;
        adb.on({"x"}).flood(QStringLiteral("0123456789abcdef"), 64 * 1024).out("LAST\n");
        const PtyRun run = runPty(adb.path(), {"x"});
        // 65536 repeats of 16 characters are 1048576 bytes, and "LAST\n" adds 5. That takes a
        // great many reads, so the child can be gone while output is still waiting in the
        // terminal.
        QCOMPARE(run.output.size(), 64 * 1024 * 16 + 5);
        QVERIFY(run.output.endsWith("LAST\n"));
    }

    // A process the child leaves behind holds the terminal open: what it wrote
    // is still delivered, but it cannot hold back the end, which arrives while
    // that process still runs.
    void ptyProcessLeftBehind()
    {
        QTemporaryDir folder;
        const QString marker = folder.filePath(QStringLiteral("left-behind"));
        // The background shell writes its line and then its pid, and the rename makes the marker
        // appear only when complete. The tool waits for the marker, so "late" is in the terminal
        // before it exits with 4. exec keeps the pid, which therefore names the sleep that holds
        // the terminal open.
        const QString script = writeScript(
            folder.path(), QStringLiteral("tool"),
            QStringLiteral("echo first\n"
                           "sh -c 'echo late; echo $$ > \"$1.new\"; mv \"$1.new\" \"$1\"; exec sleep 60' sh '%1' &\n"
                           "while [ ! -e '%1' ]; do sleep 0.01; done\n"
                           "exit 4\n")
                .arg(marker));
        const PtyRun run = runPty(script, {});
        QFile pidFile(marker);
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const qint64 leftBehind = pidFile.readAll().trimmed().toLongLong();
        QVERIFY(leftBehind > 0);
        // Noted first and checked later: the sleep is killed before any comparison can leave the
        // function, or a failure would let it run on for a minute.
        const bool stillRunning = processAlive(leftBehind);
        ::kill(pid_t(leftBehind), SIGKILL);
        QCOMPARE(run.output, QByteArray("first\nlate\n"));
        QCOMPARE(run.status, 4);
        QVERIFY(stillRunning);
        // This process is not our child, so its end can only be watched for and not waited on.
        QVERIFY(waitUntil([&] { return !processAlive(leftBehind); }));
    }

    void ptyLaunchFailure()
    {
        QTemporaryDir folder;
        const QString missing = folder.filePath(QStringLiteral("adb"));
        PtyProcess process;
        // The failure is known when start() returns, with no signal to wait for, and the text
        // names the full path that was tried.
        QVERIFY(!process.start(missing, {"push"}));
        QCOMPARE(process.errorString(), QStringLiteral("Could not launch %1: the file does not exist.").arg(missing));
        QVERIFY(!process.running());
    }

    // adb shows progress only on a terminal: the same stand-in through a pipe
    // prints none, through the job it does.
    void progressThroughATerminal()
    {
        FakeAdb adb;
        const QStringList arguments{"-s", "R58M", "push", "/tmp/movie.mp4", "/sdcard/Download/movie.mp4"};
        const QString pushed =
            "\r/sdcard/Download/movie.mp4: 1 file pushed, 0 skipped. 41.2 MB/s (1048576 bytes in 0.024s)\x1b[K\n";
        // Answers one call only, the one through the pipe; the rule after it then serves the job.
        // Its two progress steps need a terminal, so the piped run prints just the closing line.
        adb.on(arguments).times(1).step(progressLine(10), 0, true).step(progressLine(55), 0, true).step(pushed);
        // Each progress line waits for the test, so no two arrive in one read.
        adb.on(arguments)
            .step(progressLine(10), 0, true)
            .gatedStep("half", progressLine(55))
            .gatedStep("full", progressLine(100) + pushed);

        const BoundedResult piped = runTask(BoundedProcess::collect(adb.path(), arguments, 5));
        QVERIFY(piped.text.contains(QStringLiteral("1 file pushed")));
        QVERIFY(TransferProgress::percents(piped.text).isEmpty());

        TransferJob job;
        QList<double> seen;
        // The value is read inside the slot, so the list shows what an observer finds at each
        // notification.
        connect(&job, &TransferJob::percentChanged, this, [&] { seen << job.percent(); });
        Ended ended;
        job.start(adb.path(), arguments, "movie.mp4", "Upload", recorder(ended, job));
        QVERIFY(job.active());
        QVERIFY(waitUntil([&] { return job.percent() == 10; }));
        adb.openGate("half");
        QVERIFY(waitUntil([&] { return job.percent() == 55; }));
        // The carriage return and the erase sequence are gone, but the padding inside the bracket
        // stays.
        QCOMPARE(job.detail(), QStringLiteral("[ 55%] /sdcard/Download/movie.mp4"));
        QCOMPARE(job.progressText(), QStringLiteral(u"Upload movie.mp4 \u00B7 55%"));
        adb.openGate("full");
        QVERIFY(waitUntil([&] { return ended.calls > 0; }));

        QCOMPARE(ended.calls, 1);
        QCOMPARE(ended.outcome, TransferOutcome::finished());
        QVERIFY(!ended.activeAtCall);
        // 100 stands here once, although adb's last line and the successful end both lead to it.
        QCOMPARE(seen, (QList<double>{10, 55, 100}));
        QCOMPARE(job.percent(), 100.0);
        // Success replaces adb's closing line in the detail.
        QCOMPARE(job.detail(), QStringLiteral("Finished"));
        QCOMPARE(job.progressText(), QStringLiteral("Finished"));
        QCOMPARE(job.name(), QStringLiteral("movie.mp4"));
        QCOMPARE(job.direction(), QStringLiteral("Upload"));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("message");

        // The error text begins with a line feed because the progress line before it has none;
        // without it the two would be read as one progress line and the reason lost.
        QTest::newRow("adb's last error line") << progressLine(30)
                                               << "\nadb: error: failed to copy '/tmp/a' to '/sdcard/a': remote No space left on device\n"
                                               << 1 << 0
                                               << "adb: error: failed to copy '/tmp/a' to '/sdcard/a': remote No space left on device";
        QTest::newRow("silent exit 1") << "" << "" << 1 << 0 << "Transfer failed (exit code 1).";
        // adb 29 with its device gone: only its progress, redrawn in place.
        QTest::newRow("progress only") << progressLine(10) + progressLine(30) << "" << 1 << 0
                                       << "Transfer failed (exit code 1).";
        // The signal number takes the place of the exit code in the sentence: SIGKILL gives 9.
        QTest::newRow("killed by a signal") << "" << "" << 0 << int(SIGKILL) << "Transfer failed (exit code 9).";
    }

    void failures()
    {
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, status);
        QFETCH(int, signalNumber);
        QFETCH(QString, message);
        FakeAdb adb;
        auto rule = adb.on({"pull"}).step(out, 0, true, err).exit(status);
        if (signalNumber)
            rule.signal(signalNumber);
        TransferJob job;
        Ended ended;
        job.start(adb.path(), {"pull"}, "a", "Download", recorder(ended, job));
        QVERIFY(waitUntil([&] { return ended.calls > 0; }));
        QCOMPARE(ended.outcome.kind, TransferOutcome::Kind::Failed);
        QCOMPARE(ended.outcome.message.english(), message);
        // adb's words are shown as they are; our exit-code sentence in the interface language.
        QCOMPARE(ended.outcome.message.isOutside(), !err.isEmpty());
        // A failure leaves the bar where it stood. Both rows with progress end at 30, and the
        // silent ones never left 0.
        QCOMPARE(job.percent(), out.isEmpty() ? 0.0 : 30.0);
        QVERIFY(!job.active());
    }

    void launchFailureCompletesAtOnce()
    {
        QTemporaryDir folder;
        const QString missing = folder.filePath(QStringLiteral("adb"));
        TransferJob job;
        Ended ended;
        job.start(missing, {"push"}, "a", "Upload", recorder(ended, job));
        // No events are processed between start() and this line, so the callback has run inside
        // start(). A caller must be ready for that.
        QCOMPARE(ended.calls, 1);
        QCOMPARE(ended.outcome.kind, TransferOutcome::Kind::Failed);
        QCOMPARE(ended.outcome.message.english(),
                 QStringLiteral("Could not launch %1: the file does not exist.").arg(missing));
        QVERIFY(!ended.activeAtCall);
        // The reason is given through the outcome alone; the detail holds only what a running adb
        // printed.
        QVERIFY(job.detail().isEmpty());
    }

    void cancel_data()
    {
        QTest::addColumn<bool>("ignoreTerm");
        QTest::newRow("obeys SIGTERM") << false;
        QTest::newRow("ignores SIGTERM") << true;
    }

    void cancel()
    {
        QFETCH(bool, ignoreTerm);
        FakeAdb adb;
        auto rule = adb.on({"push"}).step(progressLine(5), 0, true).holdMs(-1);
        if (ignoreTerm)
            rule.ignoreTerm();
        TransferJob job;
        Ended ended;
        job.cancel();  // idle: nothing happens
        job.start(adb.path(), {"push"}, "a", "Upload", recorder(ended, job));
        // No percentage is shown until the first progress line has been read.
        QCOMPARE(job.progressText(), QStringLiteral("Upload a"));
        // Makes sure the child is up and writing, so that the cancel meets a running transfer and
        // not one still starting.
        QVERIFY(waitUntil([&] { return job.percent() == 5; }));
        job.cancel();
        QVERIFY(waitUntil([&] { return ended.calls > 0; }));
        // The child ends by a signal in both rows, yet this counts as cancelled and not as failed
        // with exit code 15 or 9.
        QCOMPARE(ended.outcome, TransferOutcome::cancelled());
        QCOMPARE(job.detail(), QStringLiteral("Cancelled"));
        QVERIFY(!job.active());
        const qint64 pid = adb.calls().value(0).pid;
        QVERIFY(adb.receivedTerm(pid));
        // Checked without waiting: the caller may clean up in its callback because the child has
        // ended by then.
        QVERIFY(!processAlive(pid));
    }

    void startWhileActiveReportsTheReplacedAsCancelled_data()
    {
        QTest::addColumn<bool>("ignoreTerm");
        QTest::newRow("first obeys SIGTERM") << false;
        QTest::newRow("first ignores SIGTERM") << true;
    }

    // The replaced transfer's caller learns of its end (to clean up after it),
    // once its process has ended, never from inside start(), and without
    // disturbing the transfer that replaced it.
    void startWhileActiveReportsTheReplacedAsCancelled()
    {
        QFETCH(bool, ignoreTerm);
        FakeAdb adb;
        // The late line is due 300 ms after the progress. When SIGTERM is ignored it can arrive
        // after the second transfer has taken over, and must not end up in that one's detail.
        auto first = adb.on({"push", "first"}).step(progressLine(40), 0, true).step("late output\n", 300).holdMs(-1);
        if (ignoreTerm)
            first.ignoreTerm();
        // The gate keeps the second transfer running until the first one's end has been examined.
        adb.on({"push", "second"}).step(progressLine(20), 400, true).gatedStep("end", "").exit(0);

        TransferJob job;
        Ended firstEnd;
        Ended secondEnd;
        bool firstAliveAtEnd = true;
        QString nameAtFirstEnd;
        job.start(adb.path(), {"push", "first"}, "one", "Upload", [&](const TransferOutcome &outcome) {
            ++firstEnd.calls;
            firstEnd.outcome = outcome;
            // The first recorded call belongs to the first transfer, as the second is started only
            // after the first has reported 40 percent.
            firstAliveAtEnd = processAlive(adb.calls().value(0).pid);
            nameAtFirstEnd = job.name();
        });
        QVERIFY(waitUntil([&] { return job.percent() == 40; }));
        job.start(adb.path(), {"push", "second"}, "two", "Upload", recorder(secondEnd, job));
        // Again no events have run since start(), so a count here would mean the callback was
        // called from inside it.
        QCOMPARE(firstEnd.calls, 0);
        // The 40 of the replaced transfer does not carry over.
        QCOMPARE(job.percent(), 0.0);
        QVERIFY(waitUntil([&] { return firstEnd.calls > 0; }, 3000));
        QCOMPARE(firstEnd.outcome, TransferOutcome::cancelled());
        QVERIFY(!firstAliveAtEnd);
        // The job already describes its new transfer when the old caller is told, so that caller
        // cannot ask the job which transfer ended.
        QCOMPARE(nameAtFirstEnd, QStringLiteral("two"));
        QVERIFY(job.active());
        QCOMPARE(secondEnd.calls, 0);
        adb.openGate("end");
        QVERIFY(waitUntil([&] { return secondEnd.calls > 0; }));
        QVERIFY(!job.detail().contains(QStringLiteral("late")));
        QCOMPARE(secondEnd.outcome, TransferOutcome::finished());
        // The terminals are children of the job and must be removed after their end, or a job that
        // is used again and again would collect them.
        QVERIFY(waitUntil([&] { return job.findChildren<PtyProcess *>().isEmpty(); }));
        QCOMPARE(firstEnd.calls, 1);
        QCOMPARE(secondEnd.calls, 1);
    }

    void bufferKeepsTheLast2000Characters_data()
    {
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("kept");
        // 3999 characters stay whole; two more make 4001, and the last 2000 of these are 1998
        // times "a" and "bb".
        QTest::newRow("4001 cut to 2000") << QString(3999, u'a') << QString(1998, u'a') + QStringLiteral("bb");
        // The cut would start in the middle of the emoji: all of it goes.
        QTest::newRow("cut inside a character") << QString(2000, u'a') + emoji + QString(1997, u'a')
                                                << QString(1997, u'a') + QStringLiteral("bb");
    }

    void bufferKeepsTheLast2000Characters()
    {
        QFETCH(QString, first);
        QFETCH(QString, kept);
        FakeAdb adb;
        // Exit status 1 matters: a successful end would replace the buffer with "Finished", while
        // a failed one leaves it to be compared.
        adb.on({"push"}).step(first, 0, true).gatedStep("end", "bb").exit(1);
        TransferJob job;
        Ended ended;
        job.start(adb.path(), {"push"}, "a", "Upload", recorder(ended, job));
        // Waits until all of the first text is there, which also shows that nothing is cut at this
        // length.
        QVERIFY(waitUntil([&] { return job.detail().size() == first.size(); }));
        adb.openGate("end");
        QVERIFY(waitUntil([&] { return ended.calls > 0; }));
        QVERIFY(job.detail() == kept);
        QCOMPARE(job.detail().size(), kept.size());
    }

    // Observers hear of changes, not of writes: a second transfer of the same
    // file in the same direction, and a progress line that adb repeats, notify
    // nothing new.
    void notifiesOnlyChanges()
    {
        FakeAdb adb;
        adb.on({"push"}).step(progressLine(42), 0, true).step(progressLine(42), 0, true);
        TransferJob job;
        QSignalSpy active(&job, &TransferJob::activeChanged);
        QSignalSpy name(&job, &TransferJob::nameChanged);
        QSignalSpy direction(&job, &TransferJob::directionChanged);
        QSignalSpy percent(&job, &TransferJob::percentChanged);
        QSignalSpy detail(&job, &TransferJob::detailChanged);
        // Both runs use the same job and the same arguments, so the second meets the values the
        // first one left behind.
        for (int run = 0; run < 2; ++run) {
            Ended ended;
            job.start(adb.path(), {"push"}, "a", "Upload", recorder(ended, job));
            QVERIFY(waitUntil([&] { return ended.calls > 0; }));
            QCOMPARE(ended.outcome, TransferOutcome::finished());
        }
        // The second start sets the same name and direction again, which is no change.
        QCOMPARE(name.count(), 1);
        QCOMPARE(direction.count(), 1);
        // On and off once in each run.
        QCOMPARE(active.count(), 4);
        // The first run: 42, 100. The second starts again from 0: 0, 42, 100.
        QCOMPARE(percent.count(), 5);
        // The first run: the progress line, "Finished". The second: empty, the line, "Finished".
        QCOMPARE(detail.count(), 5);
    }

    // The real adb, where no device is needed, on a private server port: its
    // error line survives the terminal's carriage return and the server start.
    void realAdbFailure()
    {
        const PrivateAdbServer server;
        const QString adbPath = server.adbPath();
        if (adbPath.isEmpty())
            QSKIP("adb is not installed");

        QTemporaryDir folder;
        // The file to push exists, so the unknown serial is what makes adb fail.
        const QString local = writeScript(folder.path(), QStringLiteral("payload"), QStringLiteral("true\n"));
        TransferJob job;
        Ended ended;
        job.start(adbPath, {"-s", "nerav-no-such-device", "push", local, "/sdcard/payload"}, "payload", "Upload",
                  recorder(ended, job));
        // The long limit leaves time for adb to start its server first.
        QVERIFY(waitUntil([&] { return ended.calls > 0; }, 30000));
        QCOMPARE(ended.outcome.kind, TransferOutcome::Kind::Failed);
        const QString message = ended.outcome.message.english();
        QVERIFY2(message.startsWith(QStringLiteral("adb: error:")) && message.contains(QStringLiteral("nerav-no-such-device")),
                 qPrintable(message));
    }

    void jobGoingAwayKillsItsChild()
    {
        FakeAdb adb;
        // The child holds on and ignores SIGTERM, so only SIGKILL can end it.
        adb.on({"push"}).ignoreTerm().holdMs(-1);
        // Declared outside the block because it is read after the job is gone.
        Ended ended;
        {
            TransferJob job;
            job.start(adb.path(), {"push"}, "a", "Upload", recorder(ended, job));
            QVERIFY(waitUntil([&] { return !adb.calls().isEmpty(); }));
        }
        QVERIFY(waitUntil([&] { return !processAlive(adb.calls().value(0).pid); }, 3000));
        // Destroying the job drops the callback without calling it, since what it refers to may be
        // gone by then. An owner that needs the outcome has to cancel and wait first.
        QCOMPARE(ended.calls, 0);
    }
};

QTEST_GUILESS_MAIN(TransferJobTest)
#include "tst_transferjob.moc"
