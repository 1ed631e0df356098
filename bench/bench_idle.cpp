// Idle cost of the application with a full 500-entry audit log and a device on the
// home page. The window polls on its own every 5 seconds; on top of that the
// benchmark drives the same poll (device list, then metrics) 720 times in quick
// succession, an hour of polling, while it times every GUI-thread event, counts
// the writes of the settings file and samples the resident memory. A second phase
// runs a burst of recorded commands to show that the audit store is written at
// most once a second however many commands are recorded.
//
//     bench_idle [polls]     (default 720)
#include "BenchFigures.h"
#include "TimedApplication.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "AuditLog.h"
#include "CommandAuditor.h"
#include "MainWindow.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <time.h>

namespace {



// Notices each new version of the settings file (QSettings replaces it whole) by
// sampling its identity every few milliseconds; keeps the times of the writes.
class WriteCounter
{
public:
    explicit WriteCounter(QString path) : m_path(std::move(path))
    {
        m_last = identity();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
        m_timer.start(2);
        m_clock.start();
    }
    void sample()
    {
        const auto now = identity();
        if (now != m_last) {
            m_last = now;
            m_times.push_back(m_clock.elapsed());
        }
    }
    void reset() { m_times.clear(); }
    qsizetype count() const { return qsizetype(m_times.size()); }
    // The most writes seen within any one-second window.
    int mostPerSecond() const
    {
        int most = 0;
        for (size_t first = 0; first < m_times.size(); ++first) {
            int inWindow = 0;
            for (size_t next = first; next < m_times.size() && m_times[next] - m_times[first] < 1000; ++next)
                ++inWindow;
            most = std::max(most, inWindow);
        }
        return most;
    }

private:
    struct Identity {
        qint64 inode = 0;
        qint64 seconds = 0;
        qint64 nanoseconds = 0;
        qint64 size = 0;
        bool operator==(const Identity &) const = default;
    };
    Identity identity() const
    {
        struct stat info {};
        if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
            return {};
#if defined(__APPLE__)
        return {qint64(info.st_ino), qint64(info.st_mtimespec.tv_sec), qint64(info.st_mtimespec.tv_nsec), qint64(info.st_size)};
#else
        return {qint64(info.st_ino), qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec), qint64(info.st_size)};
#endif
    }

    QString m_path;
    Identity m_last;
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<qint64> m_times;
};

// A stand-in adb as a shell script (quick to start) whose metrics change at every
// poll, as a real device's do, so the cards redraw.
const char *adbScript = R"(case "$*" in
"devices -l") printf 'List of devices attached\nR58M123\tdevice usb:1-1 product:p model:Pixel_7 device:p\n' ;;
"-s R58M123 features") printf 'shell_v2\ncmd\nstat_v2\n' ;;
"-s R58M123 shell getprop ro.build.characteristics") echo nosdcard ;;
"-s R58M123 shell dumpsys battery") printf 'present: true\nlevel: 85\nscale: 100\nstatus: 2\n' ;;
"-s R58M123 shell getprop;"*|"-s R58M123 shell cat /proc/meminfo;"*)
  n=$(($$ % 1000))
  getprop() { printf '[ro.product.model]: [Pixel 7]\n[ro.product.manufacturer]: [Google]\n'; }
  cat() { printf 'MemTotal: 7800000 kB\nMemAvailable: %d000 kB\n' $((2000 + n)); }
  df() { printf 'Filesystem 1K-blocks Used Available Use%% Mounted on\n/dev/dm 115208748 45000000 70208748 40%% /data\n'; }
  dumpsys() { case "$1" in battery) printf 'present: true\nlevel: %d\nscale: 100\nstatus: 2\ntemperature: 305\n' $((n % 100)) ;; *) printf 'Load: 5.2 / 4.1 / 3.9\n%d%% TOTAL: 15%% user + 8%% kernel\n' $((n % 100)) ;; esac; }
  eval "$4" ;;
"version") echo 'Android Debug Bridge version 1.0.41' ;;
*) echo "no rule" >&2; echo "$*" >> "$0.unanswered"; exit 1 ;;
esac
)";

struct PollFigures {
    qint64 rssAfterWarmUp = 0;
    qint64 rssAtEnd = 0;
    // Polls whose device list could not be read: figures of failing polls
    // describe something else (the stand-in also notes every command it did
    // not answer).
    int failed = 0;
};

QCoro::Task<void> drivePolls(QPointer<AppModel> model, int polls, PollFigures *figures, bool *done)
{
    for (int poll = 0; poll < polls && model; ++poll) {
        co_await model->refresh(false);
        if (!model)
            break;
        co_await model->refreshMetrics();
        if (!model)
            break;
        // A refresh that overlapped the window's own poll did nothing; one that
        // failed emptied the list.
        if (model->devices().isEmpty())
            ++figures->failed;
        if (poll == 59)
            figures->rssAfterWarmUp = residentKiB();
        // A short pause lets painting and timers run between polls, as they do
        // in the 5 seconds of a real one.
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    figures->rssAtEnd = residentKiB();
    *done = true;
}

QCoro::Task<void> driveRecorded(QPointer<AppModel> model, int commands, int *failed, bool *done)
{
    const QStringList arguments = {QStringLiteral("version")};
    for (int command = 0; command < commands && model; ++command) {
        try {
            co_await model->text(arguments);
        } catch (const std::exception &) {
            ++*failed;
        }
    }
    *done = true;
}

// The benchmark's work failed: its figures would describe failures, so none are printed.
int failed(const char *what)
{
    std::fprintf(stderr, "bench_idle: %s\n", what);
    return 1;
}

void spinUntil(QCoreApplication &app, const bool &done)
{
    while (!done)
        app.processEvents(QEventLoop::WaitForMoreEvents);
}

}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication<QApplication> app(argc, argv);
    const int polls = argc > 1 ? std::max(60, atoi(argv[1])) : 720;
    IsolatedSettings settings;
    AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);

    // A full audit log, as after a working day.
    QList<AuditEntry> full;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < CommandAuditor::limit; ++i)
        full.append(AuditEntry{QUuid::createUuid(), now.addSecs(-i), QStringLiteral("R58M123"),
                               QStringLiteral("shell \"pm list packages -f --user 0\" %1").arg(i), 0, 0.42,
                               QStringLiteral("shell")});
    AppSettings::store().setValue(QLatin1String(CommandAuditor::key), AuditLog::toJson(full));
    AppSettings::store().sync();

    QTemporaryDir tools;
    const QString adb = writeScript(tools.path(), QStringLiteral("adb"), QString::fromLatin1(adbScript));

    AppModel model(adb, false);
    MainWindow window(&model);
    window.show();

    // Start-up: the window's first poll selects the phone and reads its information.
    QElapsedTimer startup;
    startup.start();
    while (startup.elapsed() < 2500)
        app.processEvents(QEventLoop::AllEvents, 50);
    if (model.info().value(QStringLiteral("Model")) != QLatin1String("Pixel 7"))
        return failed("the device information was not read");
    std::printf("longest single event while starting: %.1f ms (%s)\n", app.longestNs / 1e6, qPrintable(app.longestWhat));
    const qsizetype auditBefore = model.auditor()->entries().size();
    const AuditEntry newestBefore = model.auditor()->entries().value(0);

    // Idle polling.
    WriteCounter writes(settings.path());
    app.resetLongest();
    PollFigures figures;
    bool pollsDone = false;
    QElapsedTimer idleClock;
    idleClock.start();
    auto pollTask = drivePolls(&model, polls, &figures, &pollsDone);
    spinUntil(app, pollsDone);
    writes.sample();
    const qint64 idleMs = idleClock.elapsed();
    if (figures.failed > 0)
        return failed(qPrintable(QStringLiteral("%1 of %2 polls did not read the device list")
                                     .arg(figures.failed)
                                     .arg(polls)));
    if (QFile::exists(adb + QStringLiteral(".unanswered")) || !model.cpu() || !model.memory())
        return failed("the stand-in did not answer every command, or the metrics were not read");
    const bool auditUnchanged = model.auditor()->entries().size() == auditBefore
        && model.auditor()->entries().value(0) == newestBefore;
    std::printf("idle: %d polls in %.1f s with a device on the home page and a %lld-entry audit log\n", polls,
                idleMs / 1000.0, static_cast<long long>(auditBefore));
    std::printf("  longest single event while polling: %.1f ms (%s); over 16 ms: %d of %lld events\n",
                app.longestNs / 1e6, qPrintable(app.longestWhat), app.overFrame, static_cast<long long>(app.events));
    std::printf("  longest by the GUI thread's own processor time: %.1f ms (%s)\n", app.longestCpuNs / 1e6,
                qPrintable(app.longestCpuWhat));
    std::printf("  settings writes while polling: %lld (at most %d in any second)\n",
                static_cast<long long>(writes.count()), writes.mostPerSecond());
    std::printf("  audit log unchanged: %s\n", auditUnchanged ? "yes" : "no");
    std::printf("  resident memory: %.1f MB after 60 polls, %.1f MB after %d (%+.1f MB)\n",
                figures.rssAfterWarmUp / 1024.0, figures.rssAtEnd / 1024.0, polls,
                (figures.rssAtEnd - figures.rssAfterWarmUp) / 1024.0);

    // A burst of recorded commands: the audit store is written at most once a second.
    writes.reset();
    app.resetLongest();
    bool burstDone = false;
    QElapsedTimer burstClock;
    burstClock.start();
    constexpr int burst = 200;
    int burstFailed = 0;
    auto burstTask = driveRecorded(&model, burst, &burstFailed, &burstDone);
    spinUntil(app, burstDone);
    if (burstFailed > 0)
        return failed(qPrintable(QStringLiteral("%1 of %2 recorded commands failed").arg(burstFailed).arg(burst)));
    // Let the last gathered write land.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < CommandAuditor::writeIntervalMs + 200)
        app.processEvents(QEventLoop::AllEvents, 20);
    writes.sample();
    std::printf("burst: %d recorded commands in %.1f s\n", burst, burstClock.elapsed() / 1000.0);
    std::printf("  settings writes: %lld (at most %d in any second)\n", static_cast<long long>(writes.count()),
                writes.mostPerSecond());
    std::printf("  longest single event: %.1f ms (%s); by processor time %.1f ms (%s)\n", app.longestNs / 1e6,
                qPrintable(app.longestWhat), app.longestCpuNs / 1e6, qPrintable(app.longestCpuWhat));
    return 0;
}
