// Interface timings: how long the event loop stalls while the log page follows
// a flooding log stream with a keyword set, the time per keystroke of a keyword
// typed and erased over a full log, and of a search over a full audit log.
// Figures only; the behaviour is checked by tst_logpage and tst_panels.
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "AuditLogPanel.h"
#include "CommandAuditor.h"
#include "FakeAdb.h"
#include "LogPage.h"
#include "LogStream.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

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

}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    IsolatedSettings settings;
    AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
    AppLanguage::setSetting(QStringLiteral("en"));
    logPageFlood();
    logKeyword();
    auditSearch();
    return 0;
}
