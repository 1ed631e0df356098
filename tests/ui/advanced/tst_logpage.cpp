#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "FileChoosers.h"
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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTest>
#include <memory>

namespace {

const QString serial = QStringLiteral("R58M");

QStringList logcat(const QStringList &filter = {})
{
    return QStringList{"-s", serial, "logcat", "-v", "threadtime"} + filter;
}

const QString activityLine =
    QStringLiteral("05-14 10:15:01.456  1234  1290 I ActivityManager: Start proc 4321:com.example/u0a123\n");
const QString zygoteLine = QStringLiteral("05-14 10:15:02.000  1234  1290 W Zygote: <b>not markup</b> 中文\n");

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class LogPageTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:

    void selectDevice(const QString &state = QStringLiteral("device"))
    {
        model->setDevices({Device{serial, state, QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
        model->setSelected(serial);
    }

    template<typename T>
    static T *child(QWidget *page, const char *name)
    {
        T *widget = page->findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }

    static QString shown(LogPage &page) { return child<QPlainTextEdit>(&page, "logView")->toPlainText(); }

private Q_SLOTS:
    void init()
    {
        setUpFixture();
        makeModel();
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    // The count follows LogcatFilter::matchCount of the whole text however the
    // text arrives in pieces.
    void counterMatchesTheWholeText_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("keyword");
        QTest::newRow("whole lines") << QStringList{"a x\n", "b\n", "c X\n"} << "x";
        QTest::newRow("line split inside the keyword") << QStringList{"one zyg", "ote\ntwo\n", "zygote"} << "Zygote";
        QTest::newRow("no line feed at all") << QStringList{"x", "x", "x"} << "x";
        QTest::newRow("CR LF split between CR and LF") << QStringList{"x\r", "\ny\r\n", "x"} << "x";
        QTest::newRow("empty pieces and empty lines") << QStringList{"", "\n\n", "", "x\n\n"} << "x";
        QTest::newRow("keyword trimmed") << QStringList{"an error\n", "fine\n"} << " \tError\n";
        QTest::newRow("blank keyword counts nothing") << QStringList{"a\n", "b\n"} << "  ";
        QTest::newRow("starts with a line feed") << QStringList{"\nx", "\n"} << "x";
    }

    void counterMatchesTheWholeText()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, keyword);
        for (qsizetype first = 0; first <= pieces.size(); ++first) {
            // The first `first` pieces are already there when the keyword is set.
            LogMatchCounter counter;
            QString text = pieces.mid(0, first).join(QString());
            counter.reset(text, keyword);
            for (const QString &piece : pieces.mid(first)) {
                counter.append(piece);
                text += piece;
                QCOMPARE(counter.count(), LogcatFilter::matchCount(text, keyword));
            }
            QCOMPARE(counter.count(), LogcatFilter::matchCount(text, keyword));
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
        LogPage page(model.get(), model->logs());
        QVERIFY(!child<QPushButton>(&page, "logStart")->isEnabled());
        if (!state.isEmpty())
            selectDevice(state);
        QCOMPARE(child<QPushButton>(&page, "logStart")->isEnabled(), enabled);
        QVERIFY(!child<QPushButton>(&page, "logStop")->isEnabled());
        for (const char *name : {"logClear", "logExport", "pauseReception", "logKeyword"})
            QVERIFY2(child<QWidget>(&page, name)->isEnabled(), name);
        // Copy needs text.
        QVERIFY(!child<QPushButton>(&page, "copyMatching")->isEnabled());
        page.start();
        QCOMPARE(model->logs()->running(), enabled);
        if (enabled)
            QVERIFY(waitUntil([&] { return adb->argumentLists() == QList<QStringList>{logcat({"*:I"})}; }));
        else
            QVERIFY(adb->argumentLists().isEmpty());
    }

    void startPauseStop()
    {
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
        // From here each batch is added at the end of the shown document; nothing is read again.
        qsizetype removed = 0;
        int changes = 0;
        connect(child<QPlainTextEdit>(&page, "logView")->document(), &QTextDocument::contentsChange, this,
                [&](int, int charsRemoved, int) {
                    removed += charsRemoved;
                    ++changes;
                });
        QVERIFY(!start->isEnabled());
        QVERIFY(stop->isEnabled());
        QCOMPARE(state->text(), QStringLiteral("Receiving"));
        QVERIFY(waitUntil([&] { return shown(page) == activityLine + zygoteLine; }));
        QCOMPARE(adb->argumentLists(), QList<QStringList>{logcat({"*:I"})});
        QCOMPARE(removed, 0);
        QCOMPARE(changes, 2);
        // Log text is plain text, never markup.
        QCOMPARE(child<QPlainTextEdit>(&page, "logView")->document()->toPlainText(), activityLine + zygoteLine);
        QVERIFY(child<QPushButton>(&page, "copyMatching")->isEnabled());

        child<QCheckBox>(&page, "pauseReception")->click();
        QVERIFY(model->logs()->paused());
        QCOMPARE(state->text(), QStringLiteral("Receiving"));
        model->logs()->setPaused(false);
        QVERIFY(!child<QCheckBox>(&page, "pauseReception")->isChecked());

        stop->click();
        QVERIFY(!model->logs()->running());
        QVERIFY(start->isEnabled());
        QVERIFY(!stop->isEnabled());
        QCOMPARE(state->text(), QStringLiteral("Stopped"));
        QCOMPARE(shown(page), activityLine + zygoteLine);
    }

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
        if (!script.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(script.toUtf8());
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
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

    void keywordCountsWithoutHidingLines()
    {
        LogPage page(model.get(), model->logs());
        auto *keyword = child<QLineEdit>(&page, "logKeyword");
        auto *count = child<QLabel>(&page, "matchCount");
        auto *hint = child<QLabel>(&page, "keywordHint");
        auto *copy = child<QPushButton>(&page, "copyMatching");
        QVERIFY(!copy->isEnabled());
        model->logs()->setText(QStringLiteral("a x\nb\nc X\n"));
        QVERIFY(copy->isEnabled());
        QCOMPARE(count->text(), QStringLiteral("0 matching lines"));
        QVERIFY(hint->isHidden());

        keyword->setText(QStringLiteral("x"));
        QCOMPARE(page.matchCount(), 2);
        QCOMPARE(count->text(), QStringLiteral("2 matching lines"));
        QVERIFY(!hint->isHidden());
        QCOMPARE(shown(page), QStringLiteral("a x\nb\nc X\n"));
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a x\nc X"));

        // A blank keyword counts nothing and hides the hint, yet copies every line.
        keyword->setText(QStringLiteral(" \t"));
        QCOMPARE(page.matchCount(), 0);
        QVERIFY(hint->isHidden());
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a x\nb\nc X\n"));

        child<QPushButton>(&page, "logClear")->click();
        QVERIFY(model->logs()->text().isEmpty());
        QVERIFY(shown(page).isEmpty());
        QVERIFY(!copy->isEnabled());
        keyword->setText(QStringLiteral("x"));
        QCOMPARE(page.matchCount(), 0);
    }

    // At full speed the view follows the stream batch by batch: its document
    // always equals the bounded text and the count equals a full recount. (How
    // long the event loop stalls meanwhile is measured by bench_ui.)
    void followsAFlood()
    {
        // A steady stream (16 KB every 20 ms for a second), then a burst as fast as the pipe goes.
        auto rule = adb->on(logcat({"*:I"})).flood(activityLine + zygoteLine, 20000);
        QString block;
        for (int i = 0; i < 100; ++i)
            block += activityLine + zygoteLine;
        for (int step = 0; step < 50; ++step)
            rule.step(block, 20);
        rule.out(QStringLiteral("END Zygote\n"));
        selectDevice();
        LogPage page(model.get(), model->logs());
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        child<QLineEdit>(&page, "logKeyword")->setText(QStringLiteral("zygote"));

        page.start();
        QVERIFY(waitUntil([&] { return !model->logs()->running(); }, 30000));

        const QString &text = model->logs()->text();
        QVERIFY(text.endsWith(QStringLiteral("END Zygote\n")));
        QVERIFY(text.size() <= LogStream::maxCharacters);
        QCOMPARE(shown(page), text);
        QVERIFY(child<QPlainTextEdit>(&page, "logView")->document()->characterCount() <= LogStream::maxCharacters + 1);
        QCOMPARE(page.matchCount(), LogcatFilter::matchCount(text, QStringLiteral("zygote")));
    }

    void reopeningShowsTheTextWithFreshInputs()
    {
        model->logs()->setText(activityLine);
        {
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
            old.write("old contents that are longer than the new ones ............................................");
        }
        LogPage page(model.get(), model->logs());
        QList<FileChoosers::Request> asked;
        const FileChoosers::Installed chooser([&](const FileChoosers::Request &request, QWidget *,
                                                  const FileChoosers::Answer &answer) {
            asked << request;
            answer({target});
        });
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
        std::optional<QString> answer;
        const FileChoosers::Installed chooser(
            [&](const FileChoosers::Request &, QWidget *, const FileChoosers::Answer &reply) {
                reply(answer ? QStringList{*answer} : QStringList());
            });
        page.exportLog();
        QVERIFY(QDir(folder.path()).isEmpty());
        QVERIFY(!model->error());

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
        const FileChoosers::Installed chooser(
            [&](const FileChoosers::Request &, QWidget *, FileChoosers::Answer answer) { pending = std::move(answer); });
        auto page = std::make_unique<LogPage>(model.get(), model->logs());
        model->logs()->setText(activityLine);
        page->exportLog();
        QVERIFY(pending);

        if (meanwhile == QLatin1String("append")) {
            model->logs()->setText(activityLine + zygoteLine);
        } else if (meanwhile == QLatin1String("clear")) {
            page->clear();
        } else if (meanwhile == QLatin1String("restart")) {
            page->start();
            QVERIFY(waitUntil([&] { return model->logs()->text() == zygoteLine; }));
            page->stop();
        } else if (meanwhile == QLatin1String("page")) {
            page.reset();
        } else {
            page.reset();
            model.reset();
        }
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
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QCOMPARE(child<QLabel>(&page, "logState")->text(), QStringLiteral("已停止"));
        QCOMPARE(child<QPushButton>(&page, "logStart")->text(), L(QStringLiteral("Start")));
        QCOMPARE(child<QLabel>(&page, "matchCount")->text(), QStringLiteral("0 ") + L(QStringLiteral("matching lines")));
        QCOMPARE(child<QPlainTextEdit>(&page, "logView")->placeholderText(), QStringLiteral("等待日志…"));
        AppLanguage::setSetting(QStringLiteral("en"));
        QCOMPARE(child<QLabel>(&page, "logState")->text(), QStringLiteral("Stopped"));
    }
};

QTEST_MAIN(LogPageTest)
#include "tst_logpage.moc"
