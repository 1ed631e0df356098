/*
 * Drives the log page against a scripted adb and checks what reaches its widgets, the clipboard
 * and exported files. A test normally scripts the expected command, selects a device and builds a
 * page on the fixture's model. Starting the page makes the model's log stream run adb, the
 * stream's text grows, and the line model picks the rows that contain the keyword. The row area,
 * the count and Copy follow those rows, while the export takes the stream's raw text. Several
 * tests skip adb and set the stream's text directly, and one exercises the line model with no page
 * at all.
 */
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "FileChoosers.h"
#include "LogLines.h"
#include "LogLinesView.h"
#include "LogPage.h"
#include "LogStream.h"
#include "LogcatFilter.h"
#include "ProcessRegistry.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Goes into both the selected device and the expected command line, so a run started for that
// device matches the script.
const QString serial = QStringLiteral("R58M");

// Builds the exact argument list a run is expected to use. Filter words come last, one list
// element per word; with none the list ends at "threadtime".
QStringList logcat(const QStringList &filter = {})
{
    return QStringList{"-s", serial, "logcat", "-v", "threadtime"} + filter;
}

// Contains no "zygote" in any letter case, so a zygote keyword must hide it.
const QString activityLine =
    QStringLiteral("05-14 10:15:01.456  1234  1290 I ActivityManager: Start proc 4321:com.example/u0a123\n");
// Carries markup and non-ASCII characters, so showing it as rich text or decoding it wrongly
// changes the result.
const QString zygoteLine = QStringLiteral("05-14 10:15:02.000  1234  1290 W Zygote: <b>not markup</b> 中文\n");

// What the keyword cases stream: the first batch, then a second one.
const QString logFirst = QStringLiteral("05-14 I ActivityManager: Start proc\r\n"
                                        "05-14 W Zygote: <b>not markup</b> 中文\n");
// Here the tag is lower case, while the first batch has "Zygote", so one keyword finds a line in
// both batches only if letter case is ignored.
const QString logSecond = QStringLiteral("05-14 I ActivityManager: Displayed\n"
                                         "05-14 E zygote64: restart\n");

// Opens the file without text translation, so a CR LF written by the export is still CR LF in the
// comparison. A file that cannot be opened gives a null string.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// QObject has to stay the first base class, as moc requires. The fixture base supplies the adb and
// model members that the tests use.
class LogPageTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:

    // Makes this the one known device and selects it. The state is a parameter because the page's
    // Start button depends on it.
    void selectDevice(const QString &state = QStringLiteral("device"))
    {
        model->setDevices({Device{serial, state, QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
        model->setSelected(serial);
    }

    // Looks a widget up by object name and type. A missing name or a different type aborts the
    // whole run through qFatal, so callers can use the pointer without a null check.
    template<typename T>
    static T *child(QWidget *page, const char *name)
    {
        T *widget = page->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }

    // The log area's rows as text: each row and its line feed, but an unfinished last line.
    static QString shown(LogPage &page) { return page.shownLines()->shownText(); }

private Q_SLOTS:
    // Qt Test runs this before every test function and again for each data row, so no log text or
    // device selection carries over through the model.
    void init()
    {
        setUpFixture();
        makeModel();
    }

    // Also runs after a failed test, and a teardown that reports false fails the test it belongs
    // to.
    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    // Batch by batch the rows are what reading the whole text gives, however
    // the text arrives in pieces, and the count is LogcatFilter::matchCount's.
    void rowsFollowTheWholeText_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("shownAtEnd");
        QTest::newRow("whole lines") << QStringList{"a x\n", "b\n", "c X\n"} << "x" << "a x\nc X\n";
        // The keyword is cut by the first boundary: "one zyg" does not match until "ote" arrives.
        // The final "zygote" has no line feed, so the expected text ends without one.
        QTest::newRow("line split inside the keyword")
            << QStringList{"one zyg", "ote\ntwo\n", "zygote"} << "Zygote" << "one zygote\nzygote";
        QTest::newRow("unfinished line grows") << QStringList{"abc", "d\n"} << "bc" << "abcd\n";
        // The line "ab" is hidden, becomes a match when "c" makes it "abc", and is finished by the
        // next piece, whose "x" starts a new line that does not match.
        QTest::newRow("unfinished line starts matching") << QStringList{"ab", "c", "\nx"} << "abc" << "abc\n";
        QTest::newRow("no line feed at all") << QStringList{"x", "x", "x"} << "x" << "xxx";
        // The pieces join to "x\r\ny\r\nx". A CR at the end of a piece must not stay in the row
        // once its LF arrives, and the "y" line is filtered out, leaving "x\nx".
        QTest::newRow("CR LF split between CR and LF") << QStringList{"x\r", "\ny\r\n", "x"} << "x" << "x\nx";
        QTest::newRow("empty pieces and empty lines") << QStringList{"", "\n\n", "", "x\n\n"} << "x" << "x\n";
        QTest::newRow("keyword trimmed") << QStringList{"an error\n", "fine\n"} << " \tError\n" << "an error\n";
        // A keyword of blanks trims to nothing and filters nothing, so the empty middle line is
        // kept as a row too.
        QTest::newRow("blank keyword: every line") << QStringList{"a\r\n", "\n", "b"} << "  " << "a\n\nb";
        QTest::newRow("starts with a line feed") << QStringList{"\nx", "\n"} << "x" << "x\n";
        QTest::newRow("wide characters") << QStringList{"中文 x\n", "y\n"} << "中" << "中文 x\n";
    }

    void rowsFollowTheWholeText()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, keyword);
        QFETCH(QString, shownAtEnd);
        // The bound is inclusive on purpose. Three pieces give four rounds, from an empty text at
        // the start to one where everything is present and setKeyword alone does the work.
        for (qsizetype first = 0; first <= pieces.size(); ++first) {
            // The first `first` pieces are already there when the keyword is set.
            QString text = pieces.mid(0, first).join(QString());
            // The model is given the address of the text and is told of growth by textAppended(),
            // which passes no text. The string must therefore outlive the model and be extended
            // before each notification.
            LogLines lines(&text);
            lines.setKeyword(keyword);
            for (const QString &piece : pieces.mid(first)) {
                text += piece;
                lines.textAppended();
                // A second model built on the text so far has no incremental history, so any
                // difference comes from the way the first one handled the appended pieces.
                LogLines whole(&text);
                whole.setKeyword(keyword);
                QCOMPARE(lines.shownText(), whole.shownText());
                QCOMPARE(lines.rowCount(), whole.rowCount());
                QCOMPARE(lines.matchCount(), LogcatFilter::matchCount(text, keyword));
            }
            // The literal expectation catches an error that both models would share, which
            // comparing them with each other cannot.
            QCOMPARE(lines.shownText(), shownAtEnd);
            QCOMPARE(lines.matchCount(), LogcatFilter::matchCount(text, keyword));
        }
    }

    void startNeedsAReadyDevice_data()
    {
        QTest::addColumn<QString>("state");  // empty: no device selected
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no device") << QString() << false;
        QTest::newRow("unauthorized") << "unauthorized" << false;
        QTest::newRow("offline") << "offline" << false;
        QTest::newRow("ready") << "device" << true;
    }

    void startNeedsAReadyDevice()
    {
        QFETCH(QString, state);
        QFETCH(bool, enabled);
        adb->on(logcat({"*:I"})).holdMs(-1);
        // The page is built before a device is selected, so the button can become enabled only by
        // the page reacting to the model's change.
        LogPage page(model.get(), model->logs());
        QVERIFY(!child<QPushButton>(&page, "logStart")->isEnabled());
        if (!state.isEmpty())
            selectDevice(state);
        QCOMPARE(child<QPushButton>(&page, "logStart")->isEnabled(), enabled);
        QVERIFY(!child<QPushButton>(&page, "logStop")->isEnabled());
        // These controls do not depend on a device. The name is passed as the message so that a
        // failure tells which widget it was.
        for (const char *name : {"logClear", "logExport", "pauseReception", "logKeyword"})
            QVERIFY2(child<QWidget>(&page, name)->isEnabled(), name);
        // Copy needs text.
        QVERIFY(!child<QPushButton>(&page, "copyMatching")->isEnabled());
        // Calling the method bypasses the disabled button, so the page or the stream must itself
        // refuse a device that is not ready.
        page.start();
        // The running state is known as soon as start() returns, while the arguments adb received
        // are recorded by another process and have to be waited for.
        QCOMPARE(model->logs()->running(), enabled);
        if (enabled)
            QVERIFY(waitUntil([&] { return adb->argumentLists() == QList<QStringList>{logcat({"*:I"})}; }));
        else
            QVERIFY(adb->argumentLists().isEmpty());
    }

    void startPauseStop()
    {
        // The 150 ms keep the two lines apart so that they arrive as two batches, which the count
        // of insertions below relies on.
        adb->on(logcat({"*:I"})).step(activityLine).step(zygoteLine, 150).holdMs(-1);
        selectDevice();
        LogPage page(model.get(), model->logs());
        auto *start = child<QPushButton>(&page, "logStart");
        auto *stop = child<QPushButton>(&page, "logStop");
        auto *state = child<QLabel>(&page, "logState");
        QCOMPARE(child<QLineEdit>(&page, "logFilter")->text(), QStringLiteral("*:I"));
        QCOMPARE(state->text(), QStringLiteral("Stopped"));

        start->click();
        QVERIFY(model->logs()->running());
        // From here each batch adds its rows at the end; nothing is read again.
        QSignalSpy resets(page.shownLines(), &LogLines::modelReset);
        QSignalSpy inserted(page.shownLines(), &LogLines::rowsInserted);
        QVERIFY(!start->isEnabled());
        QVERIFY(stop->isEnabled());
        QCOMPARE(state->text(), QStringLiteral("Receiving"));
        QVERIFY(waitUntil([&] { return shown(page) == activityLine + zygoteLine; }));
        QCOMPARE(adb->argumentLists(), QList<QStringList>{logcat({"*:I"})});
        QCOMPARE(resets.size(), 0);
        // Two batches of one row each give two insertions. Both lines arriving together would give
        // one.
        QCOMPARE(inserted.size(), 2);
        // Log text is plain text, never markup.
        QCOMPARE(page.shownLines()->data(page.shownLines()->index(1)).toString(), zygoteLine.chopped(1));
        QVERIFY(child<QPushButton>(&page, "copyMatching")->isEnabled());

        // Pausing is separate from stopping: the state label goes on saying "Receiving".
        child<QCheckBox>(&page, "pauseReception")->click();
        QVERIFY(model->logs()->paused());
        QCOMPARE(state->text(), QStringLiteral("Receiving"));
        // Changed through the model this time, so the check box must follow the stream as well as
        // control it.
        model->logs()->setPaused(false);
        QVERIFY(!child<QCheckBox>(&page, "pauseReception")->isChecked());

        // Stopping takes effect before click() returns, and the text received so far stays on the
        // page.
        stop->click();
        QVERIFY(!model->logs()->running());
        QVERIFY(start->isEnabled());
        QVERIFY(!stop->isEnabled());
        QCOMPARE(state->text(), QStringLiteral("Stopped"));
        QCOMPARE(shown(page), activityLine + zygoteLine);
    }

    // What adb writes to standard error ends up in the log after its output, and a non-zero exit
    // code is not reported as a model error. The empty filter field must add no argument, not even
    // an empty one.
    void adbEndingByItselfShowsItsLastWords()
    {
        adb->on(logcat()).step(activityLine).err("error: unknown filterspec 'nope'\n").exit(1);
        selectDevice();
        LogPage page(model.get(), model->logs());
        child<QLineEdit>(&page, "logFilter")->clear();  // no filter words at all
        page.start();
        QVERIFY(waitUntil([&] { return !model->logs()->running(); }));
        QCOMPARE(adb->argumentLists(), QList<QStringList>{logcat()});
        QCOMPARE(shown(page), activityLine + QStringLiteral("error: unknown filterspec 'nope'\n"));
        QCOMPARE(child<QLabel>(&page, "logState")->text(), QStringLiteral("Stopped"));
        QVERIFY(child<QPushButton>(&page, "logStart")->isEnabled());
        QVERIFY(!model->error());
    }

    void startFailureGoesToTheAlert_data()
    {
        QTest::addColumn<QString>("script");  // empty: adb path names no file
        QTest::addColumn<QString>("messageStart");
        QTest::newRow("adb not found") << QString() << "Could not find an executable adb .";
        QTest::newRow("adb cannot start") << "#!/nonexistent/interpreter\n" << "Could not launch ";
    }

    void startFailureGoesToTheAlert()
    {
        QFETCH(QString, script);
        QFETCH(QString, messageStart);
        QTemporaryDir folder;
        QString path = folder.filePath(QStringLiteral("adb"));
        // With an empty script no file is created, so the path leads nowhere. Otherwise the file
        // exists and is executable but names an interpreter that does not exist, so it is the
        // launch that fails.
        if (!script.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(script.toUtf8());
            // Closing flushes the script, and on Linux a file still open for writing cannot be
            // executed, which would make the launch fail for another reason.
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Replaces the model from init() by one that uses this adb path. It has to come before the
        // device is selected and the page is built, since both use the current model.
        makeModel(true, path);
        selectDevice();
        LogPage page(model.get(), model->logs());
        page.start();
        // A launch failure is known only after the start returned.
        QVERIFY(waitUntil([&] { return model->error().has_value(); }));
        QVERIFY2(model->error()->startsWith(messageStart), qPrintable(*model->error()));
        QVERIFY(!model->logs()->running());
        QVERIFY(child<QPushButton>(&page, "logStart")->isEnabled());
    }

    // A keyword hides the lines without it from the log area; the count and the
    // copy follow it; the export is the whole text. Set before the start or
    // while lines stream, the keyword filters every batch.
    void keywordHidesOtherLines_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("whileStreaming");  // set once the first lines are in
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("copied");
        // Rows are shown without the CR of a CR LF, so the expected text drops it, while the
        // export is compared with the CR in place.
        const QString all = QString(logFirst + logSecond).remove(u'\r');
        const QString zygotes = QStringLiteral("05-14 W Zygote: <b>not markup</b> 中文\n"
                                               "05-14 E zygote64: restart\n");
        // Without a keyword the count is 0 although every line is shown: it counts matches, not
        // rows. Copy then gives the text with its last line feed, whereas the filtered copies
        // below end without one.
        QTest::newRow("none") << "" << false << all << 0 << all;
        QTest::newRow("blank") << " \t" << false << all << 0 << all;
        QTest::newRow("matching") << "zygote" << false << zygotes << 2 << zygotes.chopped(1);
        QTest::newRow("letter case") << "ZyGoTe" << false << zygotes << 2 << zygotes.chopped(1);
        QTest::newRow("no match") << "nothing like it" << false << "" << 0 << "";
        QTest::newRow("set while lines stream") << "zygote" << true << zygotes << 2 << zygotes.chopped(1);
    }

    void keywordHidesOtherLines()
    {
        QFETCH(QString, keyword);
        QFETCH(bool, whileStreaming);
        QFETCH(QString, shownText);
        QFETCH(int, count);
        QFETCH(QString, copied);
        // The second batch waits for its gate, so the page can be examined, and the keyword typed,
        // while exactly the first batch has arrived.
        adb->on(logcat({"*:I"})).step(logFirst).gatedStep("second", logSecond).holdMs(-1);
        selectDevice();
        LogPage page(model.get(), model->logs());
        auto *field = child<QLineEdit>(&page, "logKeyword");
        if (!whileStreaming)
            field->setText(keyword);
        page.start();
        QVERIFY(waitUntil([&] { return model->logs()->text() == logFirst; }));
        if (whileStreaming) {
            QCOMPARE(shown(page), QString(logFirst).remove(u'\r'));
            // Typed key by key, so the field passes through "z", "zy" and so on, and the rows must
            // be right once the last key is in.
            QTest::keyClicks(field, keyword);
            QCOMPARE(shown(page), QStringLiteral("05-14 W Zygote: <b>not markup</b> 中文\n"));
        }
        adb->openGate("second");
        QVERIFY(waitUntil([&] { return model->logs()->text() == logFirst + logSecond; }));

        QCOMPARE(shown(page), shownText);
        QCOMPARE(page.matchCount(), count);
        QCOMPARE(child<QLabel>(&page, "matchCount")->text(), QString::number(count) + " matching lines");
        // The page is never shown here, so isVisible() would be false in every case. isHidden()
        // tells whether the hint itself was hidden.
        QCOMPARE(child<QLabel>(&page, "keywordHint")->isHidden(), keyword.trimmed().isEmpty());
        child<QPushButton>(&page, "copyMatching")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);

        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("logcat.txt"));
        const FileChoosers::Installed chooser(
            [&](const FileChoosers::Request &, QWidget *, const FileChoosers::Answer &answer) { answer({target}); });
        // The installed chooser answers inside the click, so the file is complete when the next
        // line reads it.
        child<QPushButton>(&page, "logExport")->click();
        QCOMPARE(readText(target), logFirst + logSecond);
        page.stop();
    }

    void clearEmptiesTheAreaAndKeepsTheKeyword()
    {
        LogPage page(model.get(), model->logs());
        auto *copy = child<QPushButton>(&page, "copyMatching");
        auto *view = child<LogLinesView>(&page, "logView");
        QVERIFY(!copy->isEnabled());
        QCOMPARE(view->placeholderText(), QStringLiteral("Waiting for logs…"));
        // Setting the stream's text feeds the page without running adb.
        model->logs()->setText(QStringLiteral("a x\nb\nc X\n"));
        QVERIFY(copy->isEnabled());
        QVERIFY(view->placeholderText().isEmpty());
        child<QLineEdit>(&page, "logKeyword")->setText(QStringLiteral("x"));
        QCOMPARE(shown(page), QStringLiteral("a x\nc X\n"));

        child<QPushButton>(&page, "logClear")->click();
        QVERIFY(model->logs()->text().isEmpty());
        QVERIFY(shown(page).isEmpty());
        QCOMPARE(page.matchCount(), 0);
        QVERIFY(!copy->isEnabled());
        QCOMPARE(view->placeholderText(), QStringLiteral("Waiting for logs…"));
        // New text after the clear is filtered at once: of "y" and "x" only "x" is shown, so the
        // keyword was kept.
        model->logs()->setText(QStringLiteral("y\nx\n"));
        QCOMPARE(shown(page), QStringLiteral("x\n"));
        QCOMPARE(page.matchCount(), 1);
    }

    // Rows are selected as lines; Copy puts the selected lines on the clipboard.
    // Scrolled to the end the area follows new lines; scrolled away it stays.
    void logAreaSelectsFollowsAndCopies()
    {
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("line %1\n").arg(i);
        LogPage page(model.get(), model->logs());
        page.resize(900, 700);
        page.show();
        // The scroll range depends on the real size of the area, so the window has to be on screen
        // before the bar is read.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *view = child<LogLinesView>(&page, "logView");
        model->logs()->setText(text);
        QScrollBar *bar = view->verticalScrollBar();
        // Guards the next check: with nothing to scroll, value and maximum would both be 0 and
        // prove nothing about following.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        model->logs()->setText(text + QStringLiteral("line 200\n"));
        QCOMPARE(bar->value(), bar->maximum());
        // Moves away from the end, so the next line of text must leave the position at 0.
        bar->setValue(0);
        model->logs()->setText(text + QStringLiteral("line 200\nline 201\n"));
        QCOMPARE(bar->value(), 0);

        // Row 3 is selected before row 1, yet the copy must come in row order. Without a keyword,
        // row numbers equal the numbers in the lines.
        view->selectionModel()->select(page.shownLines()->index(3), QItemSelectionModel::Select);
        view->selectionModel()->select(page.shownLines()->index(1), QItemSelectionModel::Select);
        QTest::keySequence(view, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line 1\nline 3"));
        QTest::keySequence(view, QKeySequence::SelectAll);
        QTest::keySequence(view, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), (text + QStringLiteral("line 200\nline 201")));
        // A line wider than the area can be scrolled to its end.
        const QString wide = QString(300, u'w');
        // The reachable width is the bar's maximum plus the visible part, and it has to cover the
        // 300 characters. It is waited for because the range need not be updated at once.
        model->logs()->setText(wide + u'\n');
        QVERIFY(waitUntil([&] {
            return view->horizontalScrollBar()->maximum() + view->viewport()->width()
                >= view->fontMetrics().horizontalAdvance(wide);
        }));
    }

    // At full speed the area follows the stream batch by batch: its rows always
    // are those of the bounded text with the keyword, and the count equals a
    // full recount. (How long the event loop stalls meanwhile is measured by
    // bench_ui.)
    void followsAFlood()
    {
        // A steady stream (16 KB every 20 ms for a second), then a burst as fast as the pipe goes.
        auto rule = adb->on(logcat({"*:I"})).flood(activityLine + zygoteLine, 20000);
        QString block;
        for (int i = 0; i < 100; ++i)
            block += activityLine + zygoteLine;
        for (int step = 0; step < 50; ++step)
            rule.step(block, 20);
        // The marker contains the keyword. Finding it at the end of the text later shows that the
        // tail of the stream was neither lost nor cut.
        rule.out(QStringLiteral("END Zygote\n"));
        selectDevice();
        LogPage page(model.get(), model->logs());
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        child<QLineEdit>(&page, "logKeyword")->setText(QStringLiteral("zygote"));

        page.start();
        // The script ends by itself, so a stream that is no longer running has delivered its
        // output and the text stays still for the comparisons.
        QVERIFY(waitUntil([&] { return !model->logs()->running(); }, 30000));

        const QString &text = model->logs()->text();
        QVERIFY(text.endsWith(QStringLiteral("END Zygote\n")));
        QVERIFY(text.size() <= LogStream::maxCharacters);
        // The rows are those of the whole text read afresh.
        LogLines whole(&text);
        whole.setKeyword(QStringLiteral("zygote"));
        // Without this, two empty results would compare equal and the test would pass with nothing
        // shown.
        QVERIFY(whole.rowCount() > 0);
        QCOMPARE(shown(page), whole.shownText());
        QCOMPARE(page.matchCount(), LogcatFilter::matchCount(text, QStringLiteral("zygote")));
        QVERIFY(!shown(page).contains(QStringLiteral("ActivityManager")));
    }

    void reopeningShowsTheTextWithFreshInputs()
    {
        // The text is there before any page exists, so a page must read it when built and not just
        // follow later changes.
        model->logs()->setText(activityLine);
        {
            // This page is destroyed at the end of the block. The log text belongs to the stream
            // and survives it, but the filter and keyword typed here must not reach the next page.
            LogPage page(model.get(), model->logs());
            child<QLineEdit>(&page, "logFilter")->setText(QStringLiteral("Zygote:D *:S"));
            child<QLineEdit>(&page, "logKeyword")->setText(QStringLiteral("proc"));
        }
        LogPage page(model.get(), model->logs());
        QCOMPARE(shown(page), activityLine);
        QCOMPARE(child<QLineEdit>(&page, "logFilter")->text(), QStringLiteral("*:I"));
        QVERIFY(child<QLineEdit>(&page, "logKeyword")->text().isEmpty());
    }

    void exportWritesTheWholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("existing");
        QTest::newRow("whole text, keyword ignored") << activityLine + zygoteLine << "zygote" << false;
        QTest::newRow("empty log writes an empty file") << QString() << QString() << false;
        QTest::newRow("replaces an existing file") << zygoteLine << QString() << true;
    }

    void exportWritesTheWholeText()
    {
        QFETCH(QString, text);
        QFETCH(QString, keyword);
        QFETCH(bool, existing);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("chosen.txt"));
        if (existing) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            // Longer than the line exported over it, so a writer that did not truncate would leave
            // a visible tail. The file is closed at the end of this block, before the export
            // starts.
            old.write("old contents that are longer than the new ones ............................................");
        }
        LogPage page(model.get(), model->logs());
        QList<FileChoosers::Request> asked;
        const FileChoosers::Installed chooser([&](const FileChoosers::Request &request, QWidget *,
                                                  const FileChoosers::Answer &answer) {
            asked << request;
            answer({target});
        });
        // The keyword is set after the text and hides part of it in the first row, yet the whole
        // text is expected in the file.
        model->logs()->setText(text);
        child<QLineEdit>(&page, "logKeyword")->setText(keyword);
        child<QPushButton>(&page, "logExport")->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().kind, FileChoosers::Kind::SaveFile);
        QCOMPARE(asked.first().proposedName, QStringLiteral("logcat.txt"));
        QCOMPARE(readText(target), text);
        QVERIFY(!model->error());
    }

    void exportCancelledOrFailing()
    {
        QTemporaryDir folder;
        LogPage page(model.get(), model->logs());
        model->logs()->setText(activityLine);
        // Empty stands for a cancelled chooser, which replies with an empty list. The lambda reads
        // it by reference, so assigning a path later changes the next reply.
        std::optional<QString> answer;
        const FileChoosers::Installed chooser(
            [&](const FileChoosers::Request &, QWidget *, const FileChoosers::Answer &reply) {
                reply(answer ? QStringList{*answer} : QStringList());
            });
        page.exportLog();
        QVERIFY(QDir(folder.path()).isEmpty());
        QVERIFY(!model->error());

        // The folder "missing" is never created, so the file cannot be opened and the failure must
        // reach the model's error.
        answer = folder.filePath(QStringLiteral("missing/logcat.txt"));
        page.exportLog();
        QVERIFY(model->error());
        QVERIFY2(model->error()->startsWith(QStringLiteral("Could not write ") + *answer), qPrintable(*model->error()));
        QVERIFY(!QFile::exists(*answer));
    }

    // The chooser stays open while the stream goes on: the file holds the text
    // the user saw when asking. With the model gone meanwhile nothing is written.
    void exportWritesWhatWasShownWhenAsked_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("more log arrives") << "append";
        QTest::newRow("the log is cleared") << "clear";
        QTest::newRow("a new run starts") << "restart";
        QTest::newRow("the page goes") << "page";
        QTest::newRow("the model goes") << "model";
    }

    void exportWritesWhatWasShownWhenAsked()
    {
        QFETCH(QString, meanwhile);
        adb->on(logcat({"*:I"})).step(zygoteLine).holdMs(-1);
        selectDevice();
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("logcat.txt"));
        FileChoosers::Answer pending;
        // Keeps the reply instead of calling it, so exportLog() returns with the question still
        // open and the test decides when the answer comes.
        const FileChoosers::Installed chooser(
            [&](const FileChoosers::Request &, QWidget *, FileChoosers::Answer answer) { pending = std::move(answer); });
        // Held by pointer so that a case can destroy the page while the answer is pending.
        auto page = std::make_unique<LogPage>(model.get(), model->logs());
        model->logs()->setText(activityLine);
        page->exportLog();
        QVERIFY(pending);

        if (meanwhile == QLatin1String("append")) {
            model->logs()->setText(activityLine + zygoteLine);
        } else if (meanwhile == QLatin1String("clear")) {
            page->clear();
        } else if (meanwhile == QLatin1String("restart")) {
            // A new run replaces the old text, and waiting for exactly the zygote line makes sure
            // of that before the answer is given.
            page->start();
            QVERIFY(waitUntil([&] { return model->logs()->text() == zygoteLine; }));
            page->stop();
        } else if (meanwhile == QLatin1String("page")) {
            page.reset();
        } else {
            // The page goes first because it was built on a plain pointer to the model.
            page.reset();
            model.reset();
        }
        // The callback may outlive the page and the model. With only the page gone the file is
        // still written; with the model gone the call must do nothing.
        pending({target});

        if (meanwhile == QLatin1String("model")) {
            QVERIFY(!QFile::exists(target));
            return;
        }
        QCOMPARE(readText(target), activityLine);
        QVERIFY(!model->error());
    }

    void redrawsInTheOtherLanguage()
    {
        LogPage page(model.get(), model->logs());
        // The page already exists, so its labels, placeholder and accessible name must be redrawn
        // on the change, not just translated when built.
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QCOMPARE(child<QLabel>(&page, "logState")->text(), QStringLiteral("已停止"));
        QCOMPARE(child<QPushButton>(&page, "logStart")->text(), L(QStringLiteral("Start")));
        QCOMPARE(child<QLabel>(&page, "matchCount")->text(), QStringLiteral("0 ") + L(QStringLiteral("matching lines")));
        QCOMPARE(child<LogLinesView>(&page, "logView")->placeholderText(), QStringLiteral("等待日志…"));
        QCOMPARE(child<LogLinesView>(&page, "logView")->accessibleName(), QStringLiteral("设备日志"));
        // The setting is static, not tied to this page, and other tests compare English texts, so
        // it is put back. This also checks the switch in the other direction.
        AppLanguage::setSetting(QStringLiteral("en"));
        QCOMPARE(child<QLabel>(&page, "logState")->text(), QStringLiteral("Stopped"));
    }
};

// Supplies main() and runs the slots. The class is declared with Q_OBJECT in a source file, so its
// moc output has to be included below, after the class is complete.
QTEST_MAIN(LogPageTest)
#include "tst_logpage.moc"
