// Interface timings: how long the event loop stalls while the log page follows
// a flooding log stream with a keyword set, the time per keystroke of a keyword
// typed and erased over a full log, and of a search over a full audit log; the
// longest event and the resident memory around a shell command that prints
// 50 MB, and one that never ends; the same around the alert of a command that
// fails after printing 1.5 million short lines.
// Figures only; the behaviour is checked by tst_logpage, tst_panels, tst_shell
// and tst_navigation.
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "AuditLogPanel.h"
#include "BenchFigures.h"
#include "CommandAuditor.h"
#include "FakeAdb.h"
#include "LogPage.h"
#include "LogStream.h"
#include "MainWindow.h"
#include "NeravApplication.h"
#include "OutputBox.h"
#include "OutputText.h"
#include "TestSupport.h"
#include "TextParsing.h"
#include "TimedApplication.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QAbstractButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

using Application = TimedApplication<QApplication>;

const QString serial = QStringLiteral("R58M");
const QString activityLine =
    QStringLiteral("05-14 10:15:01.456  1234  1290 I ActivityManager: Start proc 4321:com.example/u0a123\n");
const QString zygoteLine = QStringLiteral("05-14 10:15:02.000  1234  1290 W Zygote: <b>not markup</b> 中文\n");

// A steady stream (16 KB every 20 ms for a second), then a burst as fast as the
// pipe goes, shown by the log page with a keyword filter.
void logPageFlood()
{
    FakeAdb adb;
    auto rule = adb.on({"-s", serial, "logcat", "-v", "threadtime", "*:I"}).flood(activityLine + zygoteLine, 20000);
    QString block;
    for (int i = 0; i < 100; ++i)
        block += activityLine + zygoteLine;
    for (int step = 0; step < 50; ++step)
        rule.step(block, 20);
    rule.out(QStringLiteral("END Zygote\n"));

    AppModel model(adb.path(), false);
    model.setDevices({Device{serial, QStringLiteral("device"), QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
    model.setSelected(serial);
    LogPage page(&model, model.logs());
    page.resize(900, 700);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        return;
    page.findChild<QLineEdit *>(QStringLiteral("logKeyword"))->setText(QStringLiteral("zygote"));

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    ticker.start(5);
    clock.start();
    page.start();
    const bool ended = waitUntil([&] { return !model.logs()->running(); }, 30000);
    const qint64 total = clock.elapsed();
    ticker.stop();
    std::printf("log page flood, keyword set: %lld characters in %lld ms%s\n"
                "  longest gap between event-loop turns: %lld ms (target under 50 ms)\n",
                static_cast<long long>((activityLine.size() + zygoteLine.size()) * 25000),
                static_cast<long long>(total), ended ? "" : " (stream did not end)",
                static_cast<long long>(longestGap));
}

// A keyword typed key by key, then erased, over a full log: each key filters
// the whole text again and redraws the log area.
void logKeyword()
{
    FakeAdb adb;
    AppModel model(adb.path(), false);
    QString text;
    while (text.size() + activityLine.size() + zygoteLine.size() <= LogStream::maxCharacters)
        text += activityLine + zygoteLine;
    model.logs()->setText(text);
    LogPage page(&model, model.logs());
    page.resize(900, 700);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        return;
    auto *field = page.findChild<QLineEdit *>(QStringLiteral("logKeyword"));
    field->setFocus();

    const QString keyword = QStringLiteral("zygote");
    QElapsedTimer timer;
    qint64 slowest = 0;
    qint64 total = 0;
    const auto timed = [&](const std::function<void()> &press) {
        timer.start();
        press();
        QCoreApplication::processEvents();
        page.repaint();
        const qint64 took = timer.nsecsElapsed();
        slowest = std::max(slowest, took);
        total += took;
    };
    for (const QChar c : keyword)
        timed([&] { QTest::keyClick(field, c.toLatin1()); });
    const qsizetype matching = page.matchCount();
    for (qsizetype i = 0; i < keyword.size(); ++i)
        timed([&] { QTest::keyClick(field, Qt::Key_Backspace); });
    const int keys = int(keyword.size()) * 2;
    std::printf("log keyword over %lld characters (%lld matching lines): %.2f ms per keystroke, slowest %.2f ms "
                "(target under 16 ms)\n",
                static_cast<long long>(text.size()), static_cast<long long>(matching), total / 1e6 / keys,
                slowest / 1e6);
}

// A query typed key by key over the 500 entries of a full audit log.
void auditSearch()
{
    FakeAdb adb;
    AppModel model(adb.path(), false);
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1000);
    for (qsizetype i = 0; i < CommandAuditor::limit; ++i) {
        const QDateTime begun = start.addSecs(i);
        model.auditor()->record({QStringLiteral("shell"), QStringLiteral("getprop prop%1").arg(i)},
                                i % 2 ? serial : QString(), i % 5 == 0 ? 1 : 0, begun, begun.addMSecs(250));
    }
    QWidget window;
    auto *panel = new AuditLogPanel(&model, model.auditor(), &window);
    window.resize(900, 1400);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return;

    const QString query = QStringLiteral("getprop prop49");
    QElapsedTimer timer;
    qint64 slowest = 0;
    qint64 total = 0;
    for (const QChar c : query) {
        timer.start();
        QTest::keyClick(panel->queryField(), c.toLatin1());
        QCoreApplication::processEvents();
        panel->repaint();
        const qint64 took = timer.nsecsElapsed();
        slowest = std::max(slowest, took);
        total += took;
    }
    std::printf("audit search over %lld entries: %.2f ms per keystroke, slowest %.2f ms (%s)\n",
                static_cast<long long>(CommandAuditor::limit), total / 1e6 / query.size(), slowest / 1e6,
                qPrintable(panel->countText()));
}

double residentMB()
{
    return double(residentKiB()) / 1024.0;
}

// Lets the event loop run until it is idle (posted work, painting).
void settle()
{
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

// The largest output file of a run folder in `temporary` seen while it runs.
class OutputFileProbe
{
public:
    explicit OutputFileProbe(const QString &temporary) : m_temporary(temporary)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QDirIterator runs(m_temporary, {QStringLiteral("nerav-run-*")}, QDir::Dirs);
            while (runs.hasNext())
                m_largest = std::max(m_largest, QFileInfo(runs.next() + QStringLiteral("/out")).size());
        });
        m_timer.start(2);
    }
    double largestMB() const { return double(m_largest) / 1e6; }

private:
    QString m_temporary;
    QTimer m_timer;
    qint64 m_largest = 0;
};

// The shell command "print" as it was shown before the shown ceiling: its whole
// output read, decoded and trimmed, then put in the box whole.
QCoro::Task<void> showWhole(AppModel &model, QPlainTextEdit &box, bool &done)
{
    QStringList arguments;
    arguments << QStringLiteral("-s") << serial << QStringLiteral("shell") << QStringLiteral("print");
    const QByteArray bytes =
        co_await model.engine().run(model.adbPath(), arguments, std::nullopt, AppModel::shellTimeout);
    box.setPlainText(TextParsing::decodeUtf8(bytes).trimmed());
    done = true;
}

// A shell command printing 50 MB (lines of 100 characters) on the Shell page's
// output box, from the request until the box shows all it will show, beside the
// same output taken the way it was before the shown ceiling (read whole, put in
// the box whole with setPlainText); then a command that never ends.
void shellFlood(Application &app)
{
    QTemporaryDir temporary;
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    const QString line = QString(99, u'x') + QLatin1Char('\n');
    constexpr qint64 lines = 500'000;
    FakeAdb adb;
    adb.on({"-s", serial, "shell", "print"}).flood(line, lines);
    // Ten GB if nothing stopped it.
    adb.on({"-s", serial, "shell", "endless"}).flood(line, 100'000'000).holdMs(-1);
    adb.on({"-s", serial, "shell", "echo hi"}).out("hi\n");
    AppModel model(adb.path(), false);
    model.setDevices({Device{serial, QStringLiteral("device"), QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
    model.setSelected(serial);
    OutputBox box(&model);
    box.resize(900, 500);
    box.show();
    if (!QTest::qWaitForWindowExposed(&box))
        return;
    auto *shown = box.findChild<OutputText *>();
    // When the last command's run ended, by the clock given.
    qint64 ended = 0;
    const auto runShell = [&](const QString &command, const QElapsedTimer *clock = nullptr) {
        model.requestShell(command);
        waitUntil([&] { return !model.busy(); }, 120000);
        ended = clock ? clock->elapsed() : 0;
        waitUntil([&] { return shown->complete(); }, 120000);
        settle();
    };
    runShell(QStringLiteral("echo hi"));
    settle();

    const double idle = residentMB();
    app.resetLongest();
    QElapsedTimer clock;
    clock.start();
    runShell(QStringLiteral("print"));
    const qint64 took = clock.elapsed();
    const double longestCpu = double(app.longestCpuNs) / 1e6;
    const double longest = app.takeLongestMs();
    const double after = residentMB();
    model.setOutput({});
    settle();
    const double cleared = residentMB();
    std::printf("shell command printing %.0f MB, shown (stopped at %lld MiB):\n"
                "  longest GUI event %.1f ms (target under 50 ms; processor time %.1f ms), %lld ms until shown\n"
                "  resident memory %.0f MB before, %.0f MB after (%+.0f MB, target within 20 MB), %.0f MB once "
                "cleared\n",
                double(line.size() * lines) / 1e6, qlonglong(ADBEngine::shownCeiling / (1024 * 1024)), longest,
                longestCpu, qlonglong(took), idle, after, after - idle, cleared);

    // As before: the whole output read, decoded and trimmed, then put in the box whole.
    {
        QPlainTextEdit old;
        old.setReadOnly(true);
        old.setFont(shown->font());
        old.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        old.resize(900, 500);
        old.show();
        if (!QTest::qWaitForWindowExposed(&old))
            return;
        settle();
        const double before = residentMB();
        app.resetLongest();
        clock.restart();
        bool done = false;
        auto reading = showWhole(model, old, done);
        waitUntil([&] { return done; }, 120000);
        settle();
        const qint64 oldTook = clock.elapsed();
        const double oldLongestCpu = double(app.longestCpuNs) / 1e6;
        const double oldLongest = app.takeLongestMs();
        const double oldAfter = residentMB();
        std::printf("  before the ceiling (whole output, setPlainText): longest GUI event %.1f ms (processor time "
                    "%.1f ms), %lld ms until shown\n"
                    "  resident memory %.0f MB before, %.0f MB after (%+.0f MB)\n",
                    oldLongest, oldLongestCpu, qlonglong(oldTook), before, oldAfter, oldAfter - before);
    }
    settle();

    // Never ends: stopped at the ceiling; its run folder goes on a worker.
    {
        OutputFileProbe probe(temporary.path());
        const double before = residentMB();
        app.resetLongest();
        clock.restart();
        runShell(QStringLiteral("endless"), &clock);
        const qint64 endlessTook = clock.elapsed();
        const double endlessCpu = double(app.longestCpuNs) / 1e6;
        const bool removed = waitUntil(
            [&] { return QDir(temporary.path()).entryList({QStringLiteral("nerav-run-*")}, QDir::Dirs).isEmpty(); });
        settle();
        std::printf("shell command that never ends: %s, its run ended after %lld ms and its output shown after "
                    "%lld ms, longest GUI event %.1f ms (processor time %.1f ms)\n  largest output file %.1f MB, "
                    "run folder %s, resident memory %+.0f MB\n",
                    model.outputNote().isEmpty() ? "NOT stopped" : "stopped", qlonglong(ended),
                    qlonglong(endlessTook), app.takeLongestMs(), endlessCpu, probe.largestMB(),
                    removed ? "removed" : "LEFT BEHIND", residentMB() - before);
    }
    qputenv("TMPDIR", savedTmp);
}


// A shell command that prints 1.5 million lines of two characters (3 MB) and
// fails: its error alert is built, shown, its details opened, then closed.
void failingFlood(Application &app)
{
    const QString command = QStringLiteral("yes y | head -n 1500000; exit 1");
    FakeAdb adb;
    adb.on({"-s", serial, "shell", command}).flood(QStringLiteral("y\n"), 1'500'000).exit(1);
    adb.on({"devices", "-l"}).out(QStringLiteral("List of devices attached\n") + serial
                                  + QStringLiteral("\tdevice usb:1-1 product:p model:Pixel_7 device:p\n"));
    adb.fallback().out(QString());
    AppModel model(adb.path(), false);
    model.setDevices({Device{serial, QStringLiteral("device"), QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
    model.setSelected(serial);
    MainWindow window(&model);
    window.resize(1000, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return;
    // The stand-in answers no device details: that error's alert is not the one measured.
    waitUntil([&] { return !model.busy(); });
    model.setError(std::nullopt);
    settle();
    const double idle = residentMB();

    app.resetLongest();
    QElapsedTimer clock;
    clock.start();
    model.requestShell(command);
    QPointer<QMessageBox> alert;
    const auto detailsFilled = [&] {
        auto *details = alert ? alert->findChild<OutputText *>(QStringLiteral("alertDetails")) : nullptr;
        return details && details->complete();
    };
    const bool shown = waitUntil([&] {
        alert = window.findChild<QMessageBox *>(QStringLiteral("errorAlert"));
        return alert && alert->isVisible() && detailsFilled();
    }, 120000);
    settle();
    const qint64 took = clock.elapsed();
    const double builtCpu = double(app.longestCpuNs) / 1e6;
    const QString builtWhat = app.longestWhat;
    const int builtOver = app.overFrame;
    const double built = app.takeLongestMs();
    const double open = residentMB();
    const auto *details = shown ? alert->findChild<OutputText *>(QStringLiteral("alertDetails")) : nullptr;
    const qsizetype detailCharacters = details ? details->document()->characterCount() : -1;

    double opened = 0;
    int openedOver = 0;
    if (shown) {
        for (QAbstractButton *button : alert->buttons()) {
            if (alert->buttonRole(button) == QMessageBox::ActionRole)
                button->click();
        }
        waitUntil([&] { return details->isVisible(); });
        settle();
        openedOver = app.overFrame;
        opened = app.takeLongestMs();
        alert->buttons().value(0)->click();
        waitUntil([&] { return alert.isNull() && !model.error(); });
    }
    settle();
    const double closed = residentMB();
    std::printf("failing command printing 1.5 M lines (3 MB), its alert %s after %lld ms:\n"
                "  while built and shown: longest GUI event %.1f ms (%s; processor time %.1f ms), %d over 16 ms "
                "(target none)\n"
                "  details opened: longest GUI event %.1f ms, %d over 16 ms; details hold %lld characters\n"
                "  resident memory %.0f MB before, %.0f MB with the alert, %.0f MB once closed (%+.0f MB)\n",
                shown ? "shown" : "NOT SHOWN", qlonglong(took), built, qPrintable(builtWhat), builtCpu, builtOver,
                opened, openedOver, qlonglong(detailCharacters), idle, open, closed, closed - idle);
}
}

int main(int argc, char *argv[])
{
    NeravApplication::returnLargeBuffers();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    IsolatedSettings settings;
    AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
    AppLanguage::setSetting(QStringLiteral("en"));
    // Names given on the command line run only those cases.
    const QStringList only = app.arguments().mid(1);
    const auto wanted = [&only](const char *name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    // Only the shell cases read the event timings.
    app.timing = false;
    if (wanted("log-flood"))
        logPageFlood();
    if (wanted("log-keyword"))
        logKeyword();
    if (wanted("audit-search"))
        auditSearch();
    app.timing = true;
    if (wanted("shell-flood"))
        shellFlood(app);
    if (wanted("failing-flood"))
        failingFlood(app);
    return 0;
}
