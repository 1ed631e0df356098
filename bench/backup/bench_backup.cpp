// Backup runs on the stand-in adb's device tree, in a temporary folder on disk:
//   throughput  a full start() run of 5,000 files of 1-8 KB, and of one 1 GiB
//               file, against the stand-in's bare `pull -a` of the same folder
//               plus one sync (the run flushes before its manifest), medians of 5;
//   GUI stall   the longest single event on the GUI thread from start() until the
//               pull begins, from the last copy until the run is idle, and from
//               Cancel until a working folder of 5,000 files is gone;
//   memory      peak RSS growth over a run of 500 files and of 5,000 files.
// A line of medians tells where each run's time goes, against the bare copy.
// NERAV_BENCH_LONGEST=1 names the longest event of each window;
// NERAV_BENCH_PHASES=1 prints the phases of every run.
#include "BenchFigures.h"
#include "TimedApplication.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "BackupManager.h"
#include "FakeAdb.h"
#include "ProcessRegistry.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

const QString serial = QStringLiteral("BENCH");


using Application = TimedApplication<QCoreApplication>;
Application *application = nullptr;

// The longest event since the last call, in ms; starts the next window.
double takeStall(const char *window)
{
    const double ms = double(application->longestNs) / 1e6;
    if (qEnvironmentVariableIsSet("NERAV_BENCH_LONGEST"))
        std::printf("  (%s: %s, %.1f ms)\n", window, qPrintable(application->longestWhat), ms);
    application->resetLongest();
    return ms;
}

qint64 smallFiles(const QString &folder, int count)
{
    qint64 total = 0;
    auto *random = QRandomGenerator::global();
    for (int i = 0; i < count; ++i) {
        const QString sub = folder + QStringLiteral("/d%1").arg(i / 100, 3, 10, QChar(u'0'));
        if (i % 100 == 0)
            QDir().mkpath(sub);
        QFile file(sub + QStringLiteral("/f%1.bin").arg(i));
        file.open(QIODevice::WriteOnly);
        const QByteArray bytes(int(random->bounded(1024, 8193)), 's');
        file.write(bytes);
        total += bytes.size();
    }
    return total;
}

qint64 bigFile(const QString &folder)
{
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/big.bin"));
    file.open(QIODevice::WriteOnly);
    const QByteArray block(8 * 1024 * 1024, 'b');
    for (int i = 0; i < 128; ++i)
        file.write(block);
    return file.size();
}

// Where the time of one run or one bare copy goes, in ms.
struct Phases {
    double beforePull = 0;  // run: start() until the pull begins (folders made, folder test)
    double pull = 0;        // run: the pull; bare: the pull
    double afterPull = 0;   // run: flush, manifest, rename, record; bare: the sync
};

struct Bench {
    AppModel *model;
    FakeAdb *adb;
    QString destination;

    BackupManager *manager() const { return model->backups(); }

    bool save(const QStringList &folders)
    {
        BackupProfile profile(serial, QStringLiteral("Bench"));
        profile.destination = destination;
        profile.folders = folders;
        try {
            return manager()->save(profile);
        } catch (const std::exception &) {
            return false;
        }
    }

    void clearDestination()
    {
        QDir(destination).removeRecursively();
        QDir().mkpath(destination);
    }

    // One run; the stall windows as described at the top.
    bool run(double *seconds, double *startStall, double *finishStall, Phases *phases = nullptr)
    {
        const qsizetype calls = adb->calls().size();
        takeStall("before");
        QElapsedTimer clock;
        qint64 endedNs = 0;
        // The end as the run reports it, not as a poll notices it.
        const QMetaObject::Connection watch = QObject::connect(manager(), &BackupManager::runningChanged, manager(),
                                                               [&] {
                                                                   if (!manager()->running())
                                                                       endedNs = clock.nsecsElapsed();
                                                               });
        clock.start();
        manager()->start(manager()->profiles().first());
        QElapsedTimer poll;
        poll.start();
        const bool pulling = waitUntil([&] {
            if (poll.elapsed() < 5)
                return false;
            poll.restart();
            return adb->calls().size() >= calls + 2 || !manager()->running();
        }, 600000);
        *startStall = takeStall("start");
        const double pullAt = double(clock.nsecsElapsed()) / 1e6;
        const bool copied = pulling && waitUntil([&] {
            return manager()->completed() == manager()->total() || !manager()->running();
        }, 600000);
        takeStall("copy");
        const double copiedAt = double(clock.nsecsElapsed()) / 1e6;
        const bool ended = copied && waitUntil([&] { return !manager()->running(); }, 600000);
        QObject::disconnect(watch);
        *seconds = double(endedNs) / 1e9;
        *finishStall = takeStall("finish");
        if (qEnvironmentVariableIsSet("NERAV_BENCH_PHASES"))
            std::printf("  phases: pull begins %.1f ms, copied %.1f ms, idle %.1f ms\n", pullAt, copiedAt, *seconds * 1e3);
        if (phases)
            *phases = {pullAt, copiedAt - pullAt, *seconds * 1e3 - copiedAt};
        return ended && manager()->message() == QLatin1String("Backup completed");
    }

    bool baseline(const QString &folder, double *seconds, Phases *phases)
    {
        const QString target = destination + QStringLiteral("/baseline");
        QElapsedTimer clock;
        clock.start();
        try {
            runTask(model->engine().run(model->adbPath(), {QStringLiteral("-s"), serial, QStringLiteral("pull"),
                                                           QStringLiteral("-a"), folder, target},
                                        std::nullopt, 3600));
        } catch (const std::exception &error) {
            std::printf("baseline failed: %s\n", error.what());
            return false;
        }
        const double pulled = double(clock.nsecsElapsed()) / 1e6;
        ::sync();
        *seconds = double(clock.nsecsElapsed()) / 1e9;
        *phases = {0, pulled, *seconds * 1e3 - pulled};
        takeStall("baseline");
        return true;
    }

    // One folder test as the run makes it, alone: what the run pays per folder
    // on top of the pull.
    double folderTest(const QString &folder)
    {
        QElapsedTimer clock;
        clock.start();
        const QString line = QStringLiteral("test -d ") + folder + QStringLiteral(" && test -r ") + folder;
        try {
            runTask(model->engine().run(model->adbPath(), {QStringLiteral("-s"), serial, QStringLiteral("shell"), line},
                                        std::nullopt, 15));
        } catch (const std::exception &) {
            return -1;
        }
        return double(clock.nsecsElapsed()) / 1e6;
    }
};

void throughput(Bench &bench, const char *label, const QString &folder, qint64 bytes, double *startMax,
                double *finishMax)
{
    if (!bench.save({folder})) {
        std::printf("%s: profile not saved\n", label);
        return;
    }
    QList<double> runs;
    QList<double> bare;
    QList<double> runBefore, runPull, runAfter, barePull, bareSync, tests;
    for (int i = 0; i < 5; ++i) {
        double seconds = 0;
        double startStall = 0;
        double finishStall = 0;
        Phases phases;
        bench.clearDestination();
        ::sync();
        if (!bench.baseline(folder, &seconds, &phases))
            return;
        bare << seconds;
        barePull << phases.pull;
        bareSync << phases.afterPull;
        tests << bench.folderTest(folder);
        bench.clearDestination();
        ::sync();
        if (!bench.run(&seconds, &startStall, &finishStall, &phases)) {
            std::printf("%s: run failed: %s %s\n", label, qPrintable(bench.manager()->message()),
                        qPrintable(bench.manager()->history().value(0).details.left(300)));
            return;
        }
        runs << seconds;
        runBefore << phases.beforePull;
        runPull << phases.pull;
        runAfter << phases.afterPull;
        *startMax = std::max(*startMax, startStall);
        *finishMax = std::max(*finishMax, finishStall);
    }
    const double mb = double(bytes) / 1e6;
    std::printf("%s (%.0f MB): start() run %.3f s (%.1f MB/s), bare pull -a + sync %.3f s (%.1f MB/s), "
                "throughput ratio %.2f (target >= 0.90)\n",
                label, mb, median(runs), mb / median(runs), median(bare), mb / median(bare),
                median(bare) / median(runs));
    std::printf("  medians: run = %.0f ms before the pull (folders made, folder test) + %.0f ms pull + %.0f ms after "
                "(flush, manifest, rename, record); bare = %.0f ms pull + %.0f ms sync; one folder test alone %.0f ms\n",
                median(runBefore), median(runPull), median(runAfter), median(barePull), median(bareSync),
                median(tests));
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    Application app(argc, argv);
    application = &app;
    IsolatedSettings settings;
    AppLanguage::setSetting(QStringLiteral("en"));
    AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);

    // On disk, not in memory: the flush before the manifest is part of the cost.
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/nerav-bench-backup-XXXXXX"));
    const QString sdcard = root.filePath(QStringLiteral("sdcard"));
    FakeAdb adb;
    adb.deviceTree().sdcard(sdcard);
    auto model = std::make_unique<AppModel>(adb.path(), false);
    model->setDevices({Device{serial, QStringLiteral("device"), QStringLiteral("Bench"), QStringLiteral("USB")}});
    Bench bench{model.get(), &adb, root.filePath(QStringLiteral("destination"))};
    QDir().mkpath(bench.destination);

    const qint64 small = smallFiles(sdcard + QStringLiteral("/Small"), 5000);
    smallFiles(sdcard + QStringLiteral("/Fewer"), 500);
    const qint64 big = bigFile(sdcard + QStringLiteral("/Big"));
    ::sync();

    double startMax = 0;
    double finishMax = 0;
    throughput(bench, "5,000 files of 1-8 KB", QStringLiteral("/sdcard/Small"), small, &startMax, &finishMax);
    throughput(bench, "one 1 GiB file", QStringLiteral("/sdcard/Big"), big, &startMax, &finishMax);
    std::printf("longest GUI-thread event: at start %.1f ms, at finish %.1f ms (over all runs; limit 50 ms)\n",
                startMax, finishMax);

    // Cancel while the big file is pulled, after 5,000 files were copied.
    bench.clearDestination();
    if (bench.save({QStringLiteral("/sdcard/Small"), QStringLiteral("/sdcard/Big")})) {
        adb.deviceTree().rate(64 * 1024 * 1024);
        bench.manager()->start(bench.manager()->profiles().first());
        waitUntil([&] { return bench.manager()->completed() == 1; }, 600000);
        takeStall("cancel: copying");
        QElapsedTimer clock;
        clock.start();
        bench.manager()->cancel();
        waitUntil([&] { return !bench.manager()->running(); }, 600000);
        const double cancelStall = takeStall("cancel");
        const QStringList left = QDir(bench.destination + QStringLiteral("/Nerav-Backups"))
                                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        std::printf("Cancel with 5,000 files copied: idle after %.0f ms, longest GUI-thread event %.1f ms, "
                    "%s, message \"%s\"\n",
                    double(clock.nsecsElapsed()) / 1e6, cancelStall,
                    QDir(bench.destination + QStringLiteral("/Nerav-Backups/") + left.value(0))
                            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        ? "working folder removed"
                        : "working folder LEFT",
                    qPrintable(bench.manager()->message()));
        adb.deviceTree().rate(0);
    }

    // Memory: peak growth over one run of each size.
    for (const auto &[folder, count] : {std::pair{QStringLiteral("/sdcard/Fewer"), 500},
                                        std::pair{QStringLiteral("/sdcard/Small"), 5000}}) {
        bench.clearDestination();
        bench.save({folder});
        double seconds = 0;
        double startStall = 0;
        double finishStall = 0;
        // One run first, so what every run allocates once is in place.
        bench.run(&seconds, &startStall, &finishStall);
        bench.clearDestination();
        const qint64 before = statusKiB("VmRSS:");
        resetPeak();
        bench.run(&seconds, &startStall, &finishStall);
        std::printf("peak RSS growth over a run of %d files: %lld KiB\n", count,
                    qlonglong(statusKiB("VmHWM:") - before));
    }

    model.reset();
    waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 5000);
    return 0;
}
