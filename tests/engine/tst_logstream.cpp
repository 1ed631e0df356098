/*
 * Runs a scripted fake of adb as a child process and checks what a log follower makes of it: its
 * text, its signals and the life of the child. Table tests without a process cover argument
 * splitting, line filtering and UTF-8 decoding. In the process tests the fake gets its rule first,
 * keyed by the argument list, and then the stream starts and the event loop turns until the
 * expected state appears. Gates and marks fix the order of writing, pausing, clearing and
 * stopping. The process registry is shared, so cleanup() waits for it to be empty.
 */
#include "FakeAdb.h"
#include "LogStream.h"
#include "LogcatFilter.h"
#include "ProcessRegistry.h"
#include "TestSupport.h"
#include "Utf8Stream.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Serves both as the expected command line in arguments() and as the key of the fake's rules, so a
// change to the fixed words or their order has to be made here as well.
QStringList logcat(const QString &serial, const QStringList &filter = {})
{
    return QStringList{"-s", serial, "logcat", "-v", "threadtime"} + filter;
}

// 98 characters with its line feed, all of them ASCII; batchesFollowTheText() relies on both facts
// for its size limits.
const QString sampleLine =
    QStringLiteral("05-14 10:15:01.456  1234  1290 I ActivityManager: Start proc 4321:com.example/u0a123 for activity\n");

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, and the values streamed into a row must follow the order and exact types of
// addColumn, hence the explicit qsizetype(0).
class LogStreamTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test and every table row. A child left over from one of them would spoil
    // the count of exactly one that stop() expects.
    void cleanup()
    {
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 3000));
    }

    void arguments_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("one word") << "*:I" << QStringList{"*:I"};
        // Blank input must add no word at all: an empty argument would still be an argument to
        // logcat.
        QTest::newRow("blank") << "  \t " << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("blanks, tabs and line breaks between words") << " ActivityManager:D \t\n *:S "
                                                                    << QStringList{"ActivityManager:D", "*:S"};
        // The filter is split at white space only and handed over as separate arguments, so
        // characters special to a shell remain plain text.
        QTest::newRow("shell characters stay words") << "$(reboot);x" << QStringList{"$(reboot);x"};
    }

    void arguments()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, words);
        QCOMPARE(LogStream::arguments("R58M", filter), logcat("R58M", words));
    }

    // The count column is the number of matches, not of lines returned: with a blank keyword all
    // lines come back but the count is 0.
    void filterLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<qsizetype>("count");

        QTest::newRow("blank keyword keeps empty lines") << "a\n\nb" << " " << QStringList{"a", "", "b"} << qsizetype(0);
        QTest::newRow("final line feed gives an empty last line") << "a\nb\n" << "" << QStringList{"a", "b", ""}
                                                                  << qsizetype(0);
        // The empty line between the two others survives a blank keyword, but it cannot contain
        // "zygote" and so drops out here.
        QTest::newRow("letter case ignored") << "Zygote start\n\nother" << "ZYGOTE" << QStringList{"Zygote start"}
                                             << qsizetype(1);
        QTest::newRow("keyword trimmed") << "an error\nfine" << " \tError\n" << QStringList{"an error"} << qsizetype(1);
        // Trimming touches only the ends of the keyword. "a b" is searched as one piece, so "ab"
        // does not match.
        QTest::newRow("inner blank kept") << "a b\nab" << "a b" << QStringList{"a b"} << qsizetype(1);
        // The CR goes together with the line feed: the result holds "one x", not "one x\r". The
        // empty piece after the last line break has no "x" and adds nothing.
        QTest::newRow("CR LF lines") << "one x\r\ntwo\r\nthree x\r\n" << "x" << QStringList{"one x", "three x"}
                                     << qsizetype(2);
        // Splitting an empty text would give one empty line; with a keyword that line does not
        // match, so the list is empty.
        QTest::newRow("empty text") << "" << "x" << QStringList{} << qsizetype(0);
        // Beyond ASCII the line is lowered as a whole: "İ" lowers to "i" and a dot,
        // and "ſ" stays itself, though a search ignoring case would treat both otherwise.
        QTest::newRow("dotted capital I lowers to i") << "İstanbul\nother" << "i" << QStringList{"İstanbul"}
                                                      << qsizetype(1);
        QTest::newRow("long s is not s") << "sunset\nſ" << "ſ" << QStringList{"ſ"} << qsizetype(1);
        QTest::newRow("wide characters") << "Zygote 中文\nZygote" << "zYGOTE 中" << QStringList{"Zygote 中文"}
                                         << qsizetype(1);
    }

    // List and count come from two separate functions. Running both on the same row keeps them in
    // step on trimming, letter case and line ends.
    void filterLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, keyword);
        QFETCH(QStringList, lines);
        QFETCH(qsizetype, count);
        QCOMPARE(LogcatFilter::lines(text, keyword), lines);
        QCOMPARE(LogcatFilter::matchCount(text, keyword), count);
    }

    void filtered_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<qsizetype>("maxLines");
        QTest::addColumn<QString>("expected");
        // The matches are 1x, 3x and 4x. The limit keeps the last two in their original order,
        // joined by a line feed with none at the end.
        QTest::newRow("last two matches") << "x" << qsizetype(2) << "3x\n4x";
        QTest::newRow("fewer than the limit") << "x" << qsizetype(400) << "1x\n3x\n4x";
        // The limit applies to the lines left after filtering. A blank keyword leaves all five, so
        // the last two are 4x and 5.
        QTest::newRow("blank keyword: last lines of everything") << "" << qsizetype(2) << "4x\n5";
        QTest::newRow("zero") << "x" << qsizetype(0) << "";
        // A negative limit counts as zero instead of meaning "no limit".
        QTest::newRow("negative") << "x" << qsizetype(-3) << "";
    }

    void filtered()
    {
        QFETCH(QString, keyword);
        QFETCH(qsizetype, maxLines);
        QFETCH(QString, expected);
        QCOMPARE(LogcatFilter::filtered(QStringLiteral("1x\n2\n3x\n4x\n5"), keyword, maxLines), expected);
    }

    void utf8AcrossPieces_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QString>("expected");
        // Nine bytes: one for a, three for 你, four for the emoji, one for b. The literal is split
        // before "b" because b is a hex digit and would otherwise be read as part of the escape
        // \x80.
        const QByteArray text = QByteArray("a\xE4\xBD\xA0\xF0\x9F\x98\x80" "b");  // a 你 😀 b
        const QString decoded = QString::fromUtf8(text);
        // Cuts run from 1 to 8, so both pieces hold at least one byte. Cuts 2 and 3 fall inside 你,
        // cuts 5, 6 and 7 inside the emoji, and 1, 4 and 8 between characters.
        for (qsizetype cut = 1; cut < text.size(); ++cut)
            QTest::addRow("cut at %lld", qlonglong(cut)) << QList<QByteArray>{text.left(cut), text.mid(cut)} << decoded;
        // Here a character is spread over up to four pieces, so the decoder has to carry its
        // unfinished bytes through several calls, not just one.
        QTest::newRow("byte by byte") << [&] {
            QList<QByteArray> bytes;
            for (const char c : text)
                bytes << QByteArray(1, c);
            return bytes;
        }() << decoded;
        // Whatever cannot be decoded reads as if the bytes had come in one piece.
        QTest::newRow("unfinished at the end") << QList<QByteArray>{"a\xE4", "\xBD"} << QString::fromUtf8("a\xE4\xBD");
        // The expected text comes from decoding the joined bytes in one go, so the row does not
        // fix how many replacement characters Qt produces.
        QTest::newRow("invalid bytes") << QList<QByteArray>{"a\xFF", "\x80z"} << QString::fromUtf8("a\xFF\x80z");
    }

    void utf8AcrossPieces()
    {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QString, expected);
        Utf8Stream stream;
        QString text;
        for (const QByteArray &piece : pieces)
            text += stream.decode(piece);
        // An unfinished character can only be judged once the input has ended, so what finish()
        // returns belongs to the text. Leaving it out could lose the end of the "unfinished at the
        // end" row.
        text += stream.finish();
        QCOMPARE(text, expected);
    }

    void followsTheLogUntilItEnds()
    {
        FakeAdb adb;
        adb.on(logcat("R58M", {"*:I"}))
            .step(sampleLine)
            .step(QStringLiteral("05-14 10:15:02.000  1234  1290 W Zygote: 中文 😀\n"), 100)
            .err("error: device offline\n")
            .exit(1);
        LogStream stream;
        QSignalSpy running(&stream, &LogStream::runningChanged);
        stream.start(adb.path(), "R58M", "*:I");
        // The stream counts as running as soon as start() returns, before the event loop has
        // turned.
        QVERIFY(stream.running());
        QVERIFY(waitUntil([&] { return !stream.running(); }));
        // Its last words are part of the text; no error is raised.
        QCOMPARE(stream.text(), sampleLine + QStringLiteral("05-14 10:15:02.000  1234  1290 W Zygote: 中文 😀\n")
                                    + QStringLiteral("error: device offline\n"));
        // One call in the list also shows that the end of the run, with exit status 1, did not
        // cause another start.
        QCOMPARE(adb.argumentLists(), QList<QStringList>{logcat("R58M", {"*:I"})});
        // One change for the start and one for the end.
        QVERIFY(running.size() >= 2);
    }

    void launchFailureEndsTheRun_data()
    {
        QTest::addColumn<QString>("script");  // empty: no file at all
        QTest::addColumn<QString>("reason");  // empty: any reason
        QTest::newRow("missing executable") << QString() << "the file does not exist.";
        // The file exists and may be executed, but the system cannot find the interpreter named in
        // its first line. The wording of that error is left open.
        QTest::newRow("interpreter missing") << "#!/nonexistent/interpreter\n" << QString();
    }

    // The launch fails after start() returned: the run ends and says why.
    void launchFailureEndsTheRun()
    {
        QFETCH(QString, script);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("adb"));
        // With an empty script nothing is written, so the path names a file that does not exist.
        if (!script.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(script.toUtf8());
            file.close();
            // Without the execute permission the launch would fail for that reason and the row
            // would no longer test the missing interpreter.
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        LogStream stream;
        // Gives the final check for empty text a meaning: "old" has to be removed by start(),
        // although the launch fails.
        stream.setText(QStringLiteral("old"));
        QSignalSpy failed(&stream, &LogStream::launchFailed);
        stream.start(path, "R58M", "");
        QVERIFY(waitUntil([&] { return !failed.isEmpty(); }));
        const Message said = failed.first().first().value<Message>();
        // Our sentence with the path as a value, never part of what is translated.
        QCOMPARE(said.values().value(0), path);
        const QString message = said.english();
        QVERIFY2(message.startsWith(QStringLiteral("Could not launch %1: ").arg(path)), qPrintable(message));
        if (!reason.isEmpty())
            QVERIFY2(message.endsWith(reason), qPrintable(message));
        QVERIFY(!stream.running());
        QVERIFY(stream.text().isEmpty());
        // Compared last, after the wait and the other checks, so a failure reported twice up to
        // here would show.
        QCOMPARE(failed.size(), 1);
    }

    // Views redraw on these signals: a value written again unchanged tells nobody.
    void notifiesOnlyOnChange()
    {
        FakeAdb adb;
        // The child writes nothing and stays alive, so the signals counted below come from the
        // calls in this test and not from output or an early end.
        adb.on(logcat("R58M")).holdMs(-1);
        LogStream stream;
        QSignalSpy text(&stream, &LogStream::textChanged);
        QSignalSpy resets(&stream, &LogStream::textReset);
        QSignalSpy paused(&stream, &LogStream::pausedChanged);
        QSignalSpy running(&stream, &LogStream::runningChanged);

        stream.setText(QStringLiteral("a"));
        stream.setText(QStringLiteral("a"));
        stream.setPaused(true);
        stream.setPaused(true);
        stream.stop();  // idle: already not running
        // Setting "a" raises textChanged and textReset once each; the second, equal value adds to
        // neither.
        QCOMPARE(text.size(), 1);
        QCOMPARE(resets.size(), 1);
        QCOMPARE(paused.size(), 1);
        QCOMPARE(running.size(), 0);

        // A start empties the text and clears the pause, each once; its stop of
        // the idle stream says nothing.
        stream.start(adb.path(), "R58M", "");
        // The second textChanged is "a" becoming empty, and the second pausedChanged is true
        // becoming false.
        QCOMPARE(text.size(), 2);
        QCOMPARE(paused.size(), 2);
        QCOMPARE(running.size(), 1);
        stream.setText(QString());
        stream.stop();
        stream.stop();
        // The text was already empty, so setText() adds nothing. The first stop() raises the
        // second runningChanged and the repeated stop() none.
        QCOMPARE(text.size(), 2);
        QCOMPARE(resets.size(), 2);
        QCOMPARE(running.size(), 2);
        QVERIFY(!stream.running());
    }

    void pausedTextIsLost()
    {
        FakeAdb adb;
        // A gated step waits until its gate is opened. The third argument names a mark that tells
        // the test when the text has been written.
        adb.on(logcat("R58M"))
            .step("one\n")
            .gatedStep("two", "two\n", "two")
            .gatedStep("three", "three\n")
            .holdMs(-1);
        LogStream stream;
        stream.start(adb.path(), "R58M", "");
        QVERIFY(waitUntil([&] { return stream.text() == QStringLiteral("one\n"); }));
        stream.setPaused(true);
        adb.openGate("two");
        QVERIFY(waitUntil([&] { return adb.marked("two"); }));
        // "two" is in the pipe: the stream reads it while paused.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Must come after the events were processed: if "two" were still unread at this point, it
        // would arrive in an unpaused stream and be appended.
        stream.setPaused(false);
        adb.openGate("three");
        QVERIFY(waitUntil([&] { return stream.text().contains(QStringLiteral("three")); }));
        // Waiting for "three" first makes the comparison final: "two" was written earlier, so it
        // would stand in front of it by now.
        QCOMPARE(stream.text(), QStringLiteral("one\nthree\n"));
        stream.stop();
    }

    // After Clear only text arriving afterwards is appended, also when text was
    // accepted just before and waited for its batch.
    void clearDropsTextNotYetAppended()
    {
        FakeAdb adb;
        adb.on(logcat("R58M")).gatedStep("old", "old\n", "old").gatedStep("new", "new\n").holdMs(-1);
        LogStream stream;
        stream.start(adb.path(), "R58M", "");
        adb.openGate("old");
        // Without the event loop, so the stream has not read the text yet.
        QDeadlineTimer deadline(5000);
        // waitUntil() is no use here, since it would let the stream read and perhaps append "old"
        // before the test clears it.
        while (!adb.marked("old") && !deadline.hasExpired())
            QThread::msleep(1);
        QVERIFY(adb.marked("old"));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);  // accepted, its batch still pending
        // The visible text is still empty at this moment, so this call changes no value. It must
        // drop the waiting batch all the same, and not return early because old and new text are
        // equal.
        stream.setText(QString());
        adb.openGate("new");
        QVERIFY(waitUntil([&] { return !stream.text().isEmpty(); }));
        QCOMPARE(stream.text(), QStringLiteral("new\n"));
        stream.stop();
    }

    void stop_data()
    {
        QTest::addColumn<bool>("ignoreTerm");
        QTest::newRow("obeys SIGTERM") << false;
        QTest::newRow("ignores SIGTERM") << true;
    }

    // The child gets SIGTERM, stays tracked until it has ended, and ends even
    // when it ignores SIGTERM.
    void stop()
    {
        QFETCH(bool, ignoreTerm);
        FakeAdb adb;
        auto rule = adb.on(logcat("R58M")).step("kept\n").holdMs(-1);
        if (ignoreTerm)
            rule.ignoreTerm();
        LogStream stream;
        stream.start(adb.path(), "R58M", "");
        // Seeing the text proves that the child is up and running its script before it is told to
        // stop.
        QVERIFY(waitUntil([&] { return stream.text() == QStringLiteral("kept\n"); }));
        const qint64 pid = adb.calls().value(0).pid;
        stream.stop();
        // Two states part here: the stream is no longer running at once, while the registry still
        // counts the child until the process has really ended.
        QVERIFY(!stream.running());
        QCOMPARE(ProcessRegistry::instance().runningCount(), 1);
        QVERIFY(waitUntil([&] { return !processAlive(pid); }, 3000));
        // Holds in both rows: SIGTERM comes first even for a child that ignores it and has to be
        // ended by stronger means.
        QVERIFY(adb.receivedTerm(pid));
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }));
        stream.stop();  // idle: nothing happens
        QVERIFY(!stream.running());
    }

    void stopKeepsTextAndPause()
    {
        FakeAdb adb;
        adb.on(logcat("R58M")).step("kept\n").holdMs(-1);
        LogStream stream;
        stream.start(adb.path(), "R58M", "");
        QVERIFY(waitUntil([&] { return stream.text() == QStringLiteral("kept\n"); }));
        stream.setPaused(true);
        stream.stop();
        // Only the next start clears text and pause, so the log stays readable after a stop.
        QCOMPARE(stream.text(), QStringLiteral("kept\n"));
        QVERIFY(stream.paused());
        // A start empties the text and clears the pause.
        stream.start(adb.path(), "R58M", "");
        QVERIFY(stream.text().isEmpty());
        QVERIFY(!stream.paused());
        stream.stop();
    }

    // The replaced run ignores SIGTERM and writes on; none of it reaches the new run.
    void restartIgnoresTheOldRun()
    {
        FakeAdb adb;
        adb.on(logcat("OLD")).ignoreTerm().step("old-1\n").gatedStep("late", "old-late\n").holdMs(-1);
        adb.on(logcat("NEW")).step("new-1\n").holdMs(-1);
        LogStream stream;
        stream.start(adb.path(), "OLD", "");
        QVERIFY(waitUntil([&] { return stream.text() == QStringLiteral("old-1\n"); }));
        // Starts without a stop() in between; the stream itself has to let go of the running
        // child.
        stream.start(adb.path(), "NEW", "");
        QVERIFY(stream.text().isEmpty());
        // Opened only now, so that the old child writes its late line while the new run is already
        // the current one.
        adb.openGate("late");
        QVERIFY(waitUntil([&] { return !stream.text().isEmpty(); }));
        const qint64 oldPid = adb.calls().value(0).pid;
        QVERIFY(waitUntil([&] { return !processAlive(oldPid); }, 3000));
        // The old child has ended, so whatever it wrote is already in the pipe. One more turn of
        // the event loop gives a wrongly kept connection the chance to deliver it before the text
        // is compared.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCOMPARE(stream.text(), QStringLiteral("new-1\n"));
        QVERIFY(stream.running());
        stream.stop();
    }

    void bound_data()
    {
        // Twenty characters including the line feed; bound() writes the same text. The emoji takes
        // two UTF-16 units, and QString counts units.
        const QString chunk = QStringLiteral("0123456789abcdefghi\n");
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("reset");
        // 199,990 + 20 = 200,010 exceeds the limit of 200,000, so the last 150,000 stay: 149,980
        // of the x and the 20 new ones.
        QTest::newRow("199,990 + 20 is cut to 150,000") << QString(199990, u'x') << QString(149980, u'x') + chunk << true;
        QTest::newRow("exactly 200,000 is not cut") << QString(199980, u'x') << QString(199980, u'x') + chunk << false;
        // The cut would start in the middle of the emoji: all of it goes.
        QTest::newRow("cut inside a character") << QString(50009, u'x') + emoji + QString(149979, u'x')
                                                << QString(149979, u'x') + chunk << true;
        // The total is again 200,010, so the cut falls at index 50,010. Here that is the first
        // unit of the emoji, which stays whole and gives exactly 150,000. In the row before it is
        // the second unit, and 149,999 remain.
        QTest::newRow("character right after the cut") << QString(50010, u'x') + emoji + QString(149978, u'x')
                                                       << emoji + QString(149978, u'x') + chunk << true;
    }

    void bound()
    {
        QFETCH(QString, before);
        QFETCH(QString, expected);
        QFETCH(bool, reset);
        FakeAdb adb;
        const QString chunk = QStringLiteral("0123456789abcdefghi\n");
        adb.on(logcat("R58M")).gatedStep("chunk", chunk).holdMs(-1);
        LogStream stream;
        stream.start(adb.path(), "R58M", "");
        // After start(), which would empty the text again, and before the spies, so that this
        // reset is not counted.
        stream.setText(before);
        QSignalSpy appended(&stream, &LogStream::appended);
        QSignalSpy resets(&stream, &LogStream::textReset);
        adb.openGate("chunk");
        QVERIFY(waitUntil([&] { return stream.text().endsWith(chunk); }));
        QCOMPARE(stream.text().size(), expected.size());
        QVERIFY(stream.text() == expected);
        QCOMPARE(resets.size(), reset ? 1 : 0);
        // A batch that leads to a cut is announced as a reset only. If `appended` came as well, a
        // view would add the chunk twice.
        QCOMPARE(appended.size(), reset ? 0 : 1);
        if (!reset)
            QCOMPARE(appended.first().first().toString(), chunk);
        stream.stop();
    }

    // Views follow `appended` and `textReset` instead of copying the text: a
    // copy kept that way always equals the text, and a flood arrives in batches.
    void batchesFollowTheText()
    {
        FakeAdb adb;
        // 20,000 lines of 98 characters make 1,960,000, nearly ten times the limit, so the text is
        // cut several times on the way.
        adb.on(logcat("R58M")).flood(sampleLine, 20000).out("END\n");
        LogStream stream;
        QString copy;
        int batches = 0;
        connect(&stream, &LogStream::appended, this, [&](const QString &chunk) {
            copy += chunk;
            ++batches;
        });
        // After a cut the copy can no longer be continued by appending, so it is taken anew from
        // the whole text.
        connect(&stream, &LogStream::textReset, this, [&] { copy = stream.text(); });
        stream.start(adb.path(), "R58M", "");
        QVERIFY(waitUntil([&] { return !stream.running(); }, 10000));
        QCOMPARE(copy, stream.text());
        QVERIFY(stream.text().endsWith(QStringLiteral("END\n")));
        QVERIFY(stream.text().size() <= LogStream::maxCharacters);
        // The flood is plain ASCII, so no cut can fall inside a character and leave one unit less
        // than keptCharacters.
        QVERIFY(stream.text().size() >= LogStream::keptCharacters);
        // One signal per line would make about 20,000; the limit leaves room for slow machines but
        // not for that.
        QVERIFY2(batches < 2000, qPrintable(QString::number(batches)));
    }

    void streamGoingAwayKillsItsChild()
    {
        FakeAdb adb;
        // Ignoring SIGTERM makes sure that a polite request alone does not pass this test.
        adb.on(logcat("R58M")).ignoreTerm().holdMs(-1);
        {
            LogStream stream;
            stream.start(adb.path(), "R58M", "");
            // Waits until the child has reported its call; otherwise the stream could be gone
            // before there was a process to end.
            QVERIFY(waitUntil([&] { return !adb.calls().isEmpty(); }));
        }
        QVERIFY(waitUntil([&] { return !processAlive(adb.calls().value(0).pid); }, 3000));
    }
};

// Creates a QCoreApplication, whose event loop the child processes need, without requiring a
// display.
QTEST_GUILESS_MAIN(LogStreamTest)
#include "tst_logstream.moc"
