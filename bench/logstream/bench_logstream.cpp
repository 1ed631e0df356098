// Feeds LogStream from the stand-in adb printing logcat lines as fast as it can
// and reports the lines accepted per second, the longest single event handling
// on the GUI thread and the longest gap between event-loop iterations.
#include "FakeAdb.h"
#include "LogStream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Times every event the application delivers. A pipe read arrives as a socket
// notifier event; a batch is appended by the stream's timer event. The longest
// event of all is the longest time the GUI thread was held by one piece of work.
class TimedApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        QElapsedTimer clock;
        clock.start();
        const bool result = QCoreApplication::notify(receiver, event);
        const qint64 elapsed = clock.nsecsElapsed();
        longestEventNs = std::max(longestEventNs, elapsed);
        if (type == QEvent::SockAct) {
            ++reads;
            longestReadNs = std::max(longestReadNs, elapsed);
        } else if (type == QEvent::Timer && receiver != heartbeat) {
            ++batchEvents;
            longestBatchNs = std::max(longestBatchNs, elapsed);
        }
        return result;
    }

    QObject *heartbeat = nullptr;
    qint64 longestEventNs = 0;
    qint64 longestReadNs = 0;
    qint64 longestBatchNs = 0;
    qint64 reads = 0;
    qint64 batchEvents = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    TimedApplication app(argc, argv);
    const qint64 lines = argc > 1 ? std::max<qint64>(1000, QByteArray(argv[1]).toLongLong()) : 1'000'000;
    const QString line = QStringLiteral(
        "05-14 10:15:01.456  1234  1290 I ActivityManager: Start proc 4321:com.example.app/u0a123 for activity\n");

    FakeAdb adb;
    adb.on({"-s", "BENCH", "logcat", "-v", "threadtime"}).flood(line, lines).out(QStringLiteral("END\n"));

    LogStream stream;
    qint64 batches = 0;
    // A view that follows the batches: it copies only what was added.
    QString view;
    QObject::connect(&stream, &LogStream::appended, [&](const QString &chunk) {
        ++batches;
        view += chunk;
    });
    QObject::connect(&stream, &LogStream::textReset, [&] {
        ++batches;
        view = stream.text();
    });

    // Event-loop heartbeat: the longest gap between two turns of the loop.
    qint64 longestGapNs = 0;
    QElapsedTimer gapClock;
    QTimer heartbeat;
    heartbeat.setInterval(0);
    app.heartbeat = &heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (gapClock.isValid())
            longestGapNs = std::max(longestGapNs, gapClock.nsecsElapsed());
        gapClock.restart();
    });

    QElapsedTimer clock;
    bool started = false;
    QObject::connect(&stream, &LogStream::runningChanged, [&] {
        if (started && !stream.running())
            app.quit();
    });
    QTimer::singleShot(0, [&] {
        heartbeat.start();
        app.longestEventNs = app.longestReadNs = app.longestBatchNs = 0;
        app.reads = app.batchEvents = 0;
        clock.start();
        stream.start(adb.path(), QStringLiteral("BENCH"), QString());
        started = true;
    });
    app.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    heartbeat.stop();

    const bool complete = stream.text().endsWith(QStringLiteral("END\n"));
    const bool bounded = stream.text().size() <= LogStream::maxCharacters;
    const double perSecond = double(lines) / seconds;
    std::printf("lines: %lld (%.1f MB)\n", qlonglong(lines), double(lines) * line.size() / 1e6);
    std::printf("elapsed: %.3f s\n", seconds);
    std::printf("lines accepted per second: %.0f\n", perSecond);
    std::printf("batches seen by the view: %lld\n", qlonglong(batches));
    std::printf("text: %lld characters, bounded: %s, ends with the last line: %s, view equals text: %s\n",
                qlonglong(stream.text().size()), bounded ? "yes" : "no", complete ? "yes" : "no",
                view == stream.text() ? "yes" : "no");
    std::printf("reads: %lld, longest read: %.2f ms\n", qlonglong(app.reads), app.longestReadNs / 1e6);
    std::printf("timer events (batch appends): %lld, longest: %.2f ms\n", qlonglong(app.batchEvents),
                app.longestBatchNs / 1e6);
    std::printf("longest single event handling: %.2f ms\n", app.longestEventNs / 1e6);
    std::printf("longest gap between event-loop turns: %.2f ms\n", longestGapNs / 1e6);
    const bool met = perSecond >= 50000 && bounded && complete && app.longestEventNs < 50'000'000
        && longestGapNs < 50'000'000;
    std::printf("target (>= 50,000 lines/s, no stall over 50 ms): %s\n", met ? "met" : "MISSED");
    return 0;
}
