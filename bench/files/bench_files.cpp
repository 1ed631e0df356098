// File Manager figures on the stand-in adb's device tree (the device-side script
// really runs, in dash and in mksh; parsing, sorting and the model are real):
//   listing  a 10,000-entry folder through loadFiles until the rows are in the
//            page, against `adb shell ls -la` of the same folder, medians;
//   search   50,000 entries in 400 folders: time, peak RSS growth when nothing
//            matches and per result when everything does;
//   transfer 512 MiB pulled and pushed through the transfer job with the strip
//            shown, against the bare stand-in on a drained pseudo-terminal.
//   cancel   a 20,000-file folder download cancelled about half-way: the longest
//            GUI event from Cancel until the cancellation is reported (the
//            pulled files removed by then).
//   export   a failed Extract App of two 256 MiB APKs (the third pull fails) on
//            the temporary folder's disk: the longest GUI event while it runs and
//            its pulled files are removed on a worker, against the same removal
//            done in one GUI event (the old way); then the removal time of the
//            engine's per-run folder (two small files), which stays on the GUI
//            thread.
// Each part reports the longest single event on the GUI thread while it ran
// (NERAV_BENCH_LONGEST=1 names it). Parts can be chosen: bench_files listing search.
#include "BenchFigures.h"
#include "TimedApplication.h"
#include "AndroidPaths.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "DeviceFileList.h"
#include "DeviceFilesView.h"
#include "DeviceSearchPanel.h"
#include "FakeAdb.h"
#include "LocalDestination.h"
#include "ProcessRegistry.h"
#include "PtyProcess.h"
#include "TestSupport.h"
#include "TransferJob.h"
#include "TransferProgressView.h"
#include "TreeRemover.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// The model's selected device and the -s argument of the direct adb calls and of the pm path rule
// must name the same serial, so all of them take it from here.
const QString serial = QStringLiteral("BENCH");


using Application = TimedApplication<QApplication>;
// Set by main before any part runs; stallMs and resetStall dereference it without a check.
Application *application = nullptr;

// Covers the time since the last resetStall and clears nothing itself, so each measurement needs a
// reset before it and a read before unrelated work starts. 12,500,000 ns come back as 12.5.
double stallMs()
{
    if (qEnvironmentVariableIsSet("NERAV_BENCH_LONGEST"))
        std::printf("  (longest: %s)\n", qPrintable(application->longestWhat));
    return double(application->longestNs) / 1e6;
}

void resetStall()
{
    application->resetLongest();
}

// Returns false when the file cannot be opened, which the callers report as missing room.
bool writeSized(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(1024 * 1024, 'n');
    // Whole 1 MiB blocks are written, so a size between two blocks is rounded up: 1.5 MiB would
    // give a 2 MiB file. The callers pass exact multiples, 512 and 256 MiB.
    for (qint64 written = 0; written < size; written += block.size())
        file.write(block);
    return true;
}

QString scratchRoot()
{
    // Memory-backed when there is one: the copies then measure the pipeline,
    // not the disk.
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

// True only when an operation ends within two minutes and the signal's second argument says it
// succeeded. The first signal after the start decides, whichever operation sent it, so the model
// should be idle when this is called.
bool finishes(AppModel &model, const std::function<void()> &start)
{
    // The spy listens before start() runs, so an operation that ends inside that call is still
    // seen.
    QSignalSpy spy(&model, &AppModel::operationFinished);
    start();
    return waitUntil([&] { return spy.count() > 0; }, 120000) && spy.first().at(1).toBool();
}

// Alternates a load through the model with a plain ls of the same folder, so that drift in the
// machine's speed touches both medians alike. Any failed load or wrong row count ends the whole
// part without a summary for that shell.
void listing(AppModel &model, FakeAdb &adb, const QString &root)
{
    const QString folder = root + QStringLiteral("/DCIM/Camera");
    QDir().mkpath(folder);
    // Each temporary QFile creates an empty file and closes it at once; the number is padded to
    // six digits, so 42 becomes IMG_20240101_000042.jpg.
    for (int i = 0; i < 10000; ++i)
        QFile(folder + QStringLiteral("/IMG_20240101_%1.jpg").arg(i, 6, 10, QChar(u'0'))).open(QIODevice::WriteOnly);

    DeviceFilesView view(&model);
    view.resize(900, 700);
    view.show();
    for (const QString &shell : {QStringLiteral("/usr/bin/dash"), QStringLiteral("/usr/bin/mksh")}) {
        // A shell that is not installed is skipped without a message, so its line is simply absent
        // from the output.
        if (!QFileInfo(shell).isExecutable())
            continue;
        adb.deviceTree().shell(shell);
        QList<double> loads;
        QList<double> plain;
        qsizetype processes = 0;
        resetStall();
        for (int run = 0; run < 11; ++run) {
            // The previous run's rows are dropped, and the events this causes handled, before the
            // clock starts; otherwise clearing 10,000 rows would be charged to the load.
            model.setFiles({});
            QCoreApplication::processEvents();
            const qsizetype before = adb.calls().size();
            resetStall();
            QElapsedTimer clock;
            clock.start();
            if (!finishes(model, [&] { model.loadFiles(folder); }) || view.listModel()->rowCount() != 10000) {
                std::printf("listing failed: %s\n", qPrintable(model.error().value_or(QString())));
                return;
            }
            // Handled inside the timed span, so that layout and paint work still queued when the
            // operation reports its end counts towards the load.
            QCoreApplication::processEvents();
            loads << double(clock.nsecsElapsed()) / 1e6;
            processes = adb.calls().size() - before;
            const double stall = stallMs();

            clock.restart();
            const QStringList arguments{QStringLiteral("-s"), serial, QStringLiteral("shell"),
                                        QStringLiteral("ls -la ") + AndroidPaths::quote(folder)};
            // The plain listing goes through the same engine, so the ratio compares the work
            // around the listing and not two ways of starting a process.
            runTask(model.engine().run(model.adbPath(), arguments));
            plain << double(clock.nsecsElapsed()) / 1e6;
            // Runs count from 0 to 10, so this prints the stall of the last load alone, not the
            // worst of the eleven.
            if (run == 10)
                std::printf("  longest GUI event during a load: %.1f ms\n", stall);
        }
        std::printf("listing 10,000 entries (%s): loadFiles %.0f ms, adb shell ls -la %.0f ms, ratio %.2f; "
                    "%lld adb process(es) per load\n",
                    qPrintable(QFileInfo(shell).fileName()), median(loads), median(plain),
                    median(loads) / median(plain), qlonglong(processes));
    }
}

// Searches one tree twice, first for a text that no file name contains and then for one that all
// of them contain, so the memory growth of the second can be set against the number of results.
void search(AppModel &model, FakeAdb &adb, const QString &root)
{
    adb.deviceTree().shell(QStringLiteral("/bin/sh"));
    const QString start = root + QStringLiteral("/search");
    for (int folder = 0; folder < 400; ++folder) {
        // Folder 0 is the start folder itself and the other 399 lie directly below it as d001 to
        // d399, which makes 400 folders of 125 files, or 50,000 files.
        const QString path = folder == 0 ? start : start + QStringLiteral("/d%1").arg(folder, 3, 10, QChar(u'0'));
        QDir().mkpath(path);
        for (int file = 0; file < 125; ++file)
            QFile(path + QStringLiteral("/file_%1_%2.dat").arg(folder).arg(file)).open(QIODevice::WriteOnly);
    }
    model.setFilesPath(start);
    DeviceSearchPanel panel(&model);
    panel.show();
    for (const QString &text : {QStringLiteral("zzz"), QStringLiteral("file")}) {
        // Results of the earlier search go before the baseline is read, so they are not held while
        // this search is measured.
        model.setSearchResults({});
        QCoreApplication::processEvents();
        const qint64 baseline = statusKiB("VmRSS:");
        // Without a reset, a high-water mark left by the listing part or the first search would be
        // taken for the growth of this one.
        resetPeak();
        resetStall();
        QElapsedTimer clock;
        clock.start();
        model.startDeviceSearch(DeviceSearchQuery{text, DeviceSearchQuery::Sort::Name, false, 1, 400});
        waitUntil([&] { return !model.searching(); }, 600000);
        QCoreApplication::processEvents();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        // Peak minus baseline in KiB, held at zero if the peak reads lower. A rise from 100,000 to
        // 120,480 KiB prints as 20.0 MB, and over 50,000 results as 419 bytes each.
        const qint64 growth = std::max<qint64>(0, statusKiB("VmHWM:") - baseline);
        const qsizetype results = model.searchResults().size();
        std::printf("search 50,000 entries in 400 folders for \"%s\": %.1f s, %lld results, peak RSS growth %.1f MB",
                    qPrintable(text), seconds, qlonglong(results), double(growth) / 1024.0);
        // The search without matches has no figure per result; the check also avoids a division by
        // zero.
        if (results > 0)
            std::printf(" (%.0f bytes per result)", double(growth) * 1024.0 / double(results));
        std::printf(", longest GUI event %.1f ms, status \"%s\"\n", stallMs(), qPrintable(model.status()));
    }
}

// The stand-in alone on a pseudo-terminal whose output is only drained.
double bareSeconds(const QStringList &arguments)
{
    // Both signals are connected before the start, so neither early output nor an early end is
    // missed. The result is in seconds, or -1 when the program could not be started.
    PtyProcess process;
    bool done = false;
    QObject::connect(&process, &PtyProcess::outputReady, [](const QByteArray &) {});
    QObject::connect(&process, &PtyProcess::finished, [&] { done = true; });
    QElapsedTimer clock;
    clock.start();
    if (!process.start(FakeAdb::executable(), arguments))
        return -1;
    waitUntil([&] { return done; }, 600000);
    return double(clock.nsecsElapsed()) / 1e9;
}

void transfer(AppModel &model, FakeAdb &adb, const QString &root)
{
    adb.deviceTree();
    constexpr qint64 size = 512LL * 1024 * 1024;
    const QString device = root + QStringLiteral("/device");
    const QString host = root + QStringLiteral("/host");
    QDir().mkpath(device);
    QDir().mkpath(host);
    const QString source = device + QStringLiteral("/movie.bin");
    const QString local = host + QStringLiteral("/upload.bin");
    if (!writeSized(source, size) || !writeSized(local, size)) {
        std::printf("transfer: no room for 2 x 512 MiB in %s\n", qPrintable(root));
        return;
    }
    if (!finishes(model, [&] { model.loadFiles(device); }))
        return;
    // The device folder holds only movie.bin at this point, so the first entry is the file to
    // pull.
    const DeviceFile movie = model.files().value(0);
    TransferProgressView strip(&model, model.transfer());
    strip.resize(600, 100);

    QList<double> barePull, jobPull, barePush, jobPush;
    double longest = 0;
    for (int run = 0; run < 5; ++run) {
        const QString pulled = host + QStringLiteral("/pulled.bin");
        barePull << bareSeconds({QStringLiteral("-s"), serial, QStringLiteral("pull"), source, pulled});
        QFile::remove(pulled);
        resetStall();
        QElapsedTimer clock;
        clock.start();
        model.downloadWithProgress(movie, pulled);
        strip.show();
        waitUntil([&] { return !model.transfer()->active(); }, 600000);
        jobPull << double(clock.nsecsElapsed()) / 1e9;
        longest = std::max(longest, stallMs());
        // A pull of the wrong size is reported, but its time stays in the list; after such a
        // message the pull median should not be relied on.
        if (QFileInfo(pulled).size() != size)
            std::printf("pull through the job failed: %s\n", qPrintable(model.error().value_or(QString())));
        QFile::remove(pulled);

        const QString pushed = device + QStringLiteral("/upload.bin");
        barePush << bareSeconds({QStringLiteral("-s"), serial, QStringLiteral("push"), local, pushed});
        QFile::remove(pushed);
        resetStall();
        clock.restart();
        // Only the local path is passed here, while the removal below expects the file in the
        // device folder, so the folder loaded before the loop has to stay the current one.
        model.uploadWithProgress(local);
        waitUntil([&] { return !model.transfer()->active(); }, 600000);
        jobPush << double(clock.nsecsElapsed()) / 1e9;
        longest = std::max(longest, stallMs());
        // The model can still be busy after the transfer itself has ended. Waiting after the time
        // is taken keeps that work out of the push figure and lets it finish before the file goes.
        waitUntil([&] { return !model.busy(); });
        QFile::remove(pushed);
    }
    // The ratio divides bare seconds by job seconds, which equals job speed over bare speed, so
    // 1.000 means no overhead. With 0.50 s bare and 0.55 s for the job, 1024 and 931 MiB/s give
    // 0.909.
    const double mib = double(size) / (1024.0 * 1024.0);
    std::printf("pull 512 MiB: job %.0f MiB/s, bare %.0f MiB/s, ratio %.3f\n", mib / median(jobPull),
                mib / median(barePull), median(barePull) / median(jobPull));
    std::printf("push 512 MiB: job %.0f MiB/s, bare %.0f MiB/s, ratio %.3f\n", mib / median(jobPush),
                mib / median(barePush), median(barePush) / median(jobPush));
    std::printf("  longest GUI event during the transfers: %.1f ms\n", longest);
}

// Many small files are used rather than a few large ones, because the cost of removing them grows
// with their number: about 10,000 have arrived at the half-way mark. Together the 20,000 files
// take 78 MiB.
void cancel(AppModel &model, FakeAdb &adb, const QString &root)
{
    constexpr int count = 20000;
    const QString device = root + QStringLiteral("/cancel-device");
    const QString folder = device + QStringLiteral("/Camera");
    const QString host = root + QStringLiteral("/cancel-host");
    QDir().mkpath(folder);
    QDir().mkpath(host);
    const QByteArray content(4096, 'c');
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/IMG_%1.jpg").arg(i, 6, 10, QChar(u'0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            std::printf("cancel: could not write the device folder in %s\n", qPrintable(root));
            return;
        }
    }
    adb.deviceTree().rate(0).progressEvery(256 * 1024);
    // The parent is loaded, not Camera itself, so that the folder appears as an entry that can be
    // downloaded as a whole. It is the only entry there.
    if (!finishes(model, [&] { model.loadFiles(device); }) || model.files().isEmpty())
        return;
    const DeviceFile camera = model.files().first();
    // A non-empty output is the sign, further down, that the cancellation has been reported; text
    // left from before would end that wait at once.
    model.setOutput(QString());
    model.downloadWithProgress(camera, host + QStringLiteral("/Camera"));
    // The wait also ends when the transfer stops early, so the check below must tell a download
    // that reached half-way from one that is already over.
    waitUntil([&] { return model.transfer()->percent() >= 50 || !model.transfer()->active(); }, 600000);
    if (!model.transfer()->active()) {
        std::printf("cancel: the download ended before it could be cancelled\n");
        return;
    }
    // Events of the download so far are forgotten here, so the figure covers only the time from
    // Cancel to the report.
    resetStall();
    QElapsedTimer clock;
    clock.start();
    model.cancelTransfer();
    waitUntil([&] { return !model.output().isEmpty(); }, 600000);
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    const double stall = stallMs();
    // Hidden entries count too, so a working folder whose name starts with a dot is noticed as a
    // leftover.
    const bool clean = QDir(host).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    std::printf("cancel a %d-file folder download at %.0f%%: reported after %.0f ms, longest GUI event %.1f ms "
                "(limit 50 ms), %s\n",
                count, model.transfer()->percent(), elapsed, stall,
                clean ? "pulled files removed" : "pulled files LEFT");
}


// Each of the five rounds runs the failing export and then repeats its pulls and removal by hand,
// so both ways delete the same amount from the same disk. A round that does not go as planned ends
// the part without figures.
void failedExport(AppModel &model, FakeAdb &adb, const QString &root)
{
    constexpr qint64 apkSize = 256LL * 1024 * 1024;
    const QString device = root + QStringLiteral("/export-device");
    QDir().mkpath(device);
    const QString base = device + QStringLiteral("/base.apk");
    const QString split = device + QStringLiteral("/split_a.apk");
    if (!writeSized(base, apkSize) || !writeSized(split, apkSize)) {
        std::printf("export: no room for 2 x 256 MiB in %s\n", qPrintable(root));
        return;
    }
    const QString id = QStringLiteral("com.bench.export");
    // The answer names three packages but the third file is never created, so the export fails
    // only after two pulls of 256 MiB have left something to remove.
    adb.on({QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("path"), id})
        .out(QStringLiteral("package:%1\npackage:%2\npackage:%3/missing.apk\n").arg(base, split, device));
    // On a disk: freeing a large file's blocks is what held the GUI thread.
    QTemporaryDir destination(QDir::tempPath() + QStringLiteral("/nerav-bench-export-XXXXXX"));
    const auto empty = [&] { return QDir(destination.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    QList<double> worker, workerEnds, guiThread;
    QString workerLongest;
    for (int round = 0; round < 5; ++round) {
        QSignalSpy ended(&model, &AppModel::operationFinished);
        // Cleared so that an error printed below belongs to this round.
        model.setError(std::nullopt);
        resetStall();
        QElapsedTimer clock;
        clock.start();
        model.extract(id, destination.path());
        // Success would be wrong here: the round counts only if the operation ended, reported
        // failure and had already emptied the destination when it did so.
        if (!waitUntil([&] { return !ended.isEmpty(); }, 600000) || ended.first().at(1).toBool() || !empty()) {
            std::printf("export: did not fail cleanly: %s\n", qPrintable(model.error().value_or(QString())));
            return;
        }
        workerEnds << double(clock.nsecsElapsed()) / 1e6;
        const QString what = application->longestWhat;
        worker << stallMs();
        // The list already holds this round's value, so the test is true when it is the largest so
        // far. For stalls of 4, 9 and 6 ms the name kept is that of the second round.
        if (worker.last() >= *std::max_element(worker.cbegin(), worker.cend()))
            workerLongest = what;

        // The old way: the same pulls, then the removal in one GUI event.
        const QString working = destination.path() + QStringLiteral("/.Nerav-export-old");
        QDir().mkpath(working);
        bareSeconds({QStringLiteral("-s"), serial, QStringLiteral("pull"), base, working + QStringLiteral("/base.apk")});
        bareSeconds({QStringLiteral("-s"), serial, QStringLiteral("pull"), split, working + QStringLiteral("/split_a.apk")});
        bool removed = false;
        // The pulls above are preparation; the reset leaves the removal as the only large piece of
        // work in the measured span.
        resetStall();
        // The timer makes the removal run as an event, which is what the application times; called
        // directly from here it would run outside any event and not show up.
        QTimer::singleShot(0, &model, [&] { removed = QDir(working).removeRecursively(); });
        if (!waitUntil([&] { return removed; }, 600000) || !empty()) {
            std::printf("export: the old way's folder stayed\n");
            return;
        }
        guiThread << stallMs();
    }
    // Needs a list that is not empty, since it dereferences the maximum; every list passed to it
    // has been filled by its complete loop.
    const auto longest = [](const QList<double> &values) { return *std::max_element(values.cbegin(), values.cend()); };
    std::printf("failed export of 512 MiB (2 APKs, third pull fails), %lld rounds: longest GUI event from Extract until "
                "the failure is told, removal on a worker: median %.1f ms, max %.1f ms (%s), told after %.0f ms; the "
                "same removal in one GUI event (old way): median %.1f ms, max %.1f ms\n",
                qlonglong(worker.size()), median(worker), longest(worker), qPrintable(workerLongest), median(workerEnds),
                median(guiThread), longest(guiThread));

    // The engine's per-run folder as a run leaves it ("out" and "err"), removed
    // by the remover and, alternating, by the two unlinks and the rmdir it used
    // before.
    QList<double> runFolder, plainCalls;
    // Even rounds use the remover and odd ones the plain calls, 200 each, so that changes in the
    // disk's state affect both alike.
    for (int round = 0; round < 400; ++round) {
        QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/nerav-run-XXXXXX"));
        // The timed call deletes the folder itself, so the automatic removal is switched off.
        folder.setAutoRemove(false);
        QFile out(folder.filePath(QStringLiteral("out")));
        QFile err(folder.filePath(QStringLiteral("err")));
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(4096, 'o')) != 4096 || !err.open(QIODevice::WriteOnly))
            return;
        // Closing first flushes the 4 KiB to the file, so the clock below sees only the removal.
        out.close();
        err.close();
        QElapsedTimer clock;
        clock.start();
        bool complete = true;
        if (round % 2 == 0) {
            complete = TreeRemover::remove(folder.path()).complete();
            runFolder << double(clock.nsecsElapsed()) / 1e3;
        } else {
            // The order matters: rmdir succeeds only on an empty folder, so both files have to go
            // first, and a failed step skips the rest.
            complete = QFile::remove(out.fileName()) && QFile::remove(err.fileName()) && QDir().rmdir(folder.path());
            plainCalls << double(clock.nsecsElapsed()) / 1e3;
        }
        if (!complete)
            std::printf("run folder: not removed\n");
    }
    std::printf("engine run folder (4 KiB out, empty err) removed on the GUI thread, %lld rounds each: remover median "
                "%.0f us, max %.0f us; two unlinks and rmdir (old way) median %.0f us, max %.0f us\n",
                qlonglong(runFolder.size()), median(runFolder), longest(runFolder), median(plainCalls),
                longest(plainCalls));
}

}

// Settings, language and the selected device are in place before any part runs, and the parts then
// share one model and one scratch folder, in a fixed order whatever the order of the arguments.
int main(int argc, char *argv[])
{
    // Comes before anything asks for a standard location, so that Qt's test folders are used
    // instead of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    Application app(argc, argv);
    application = &app;
    IsolatedSettings settings;
    AppLanguage::setSetting(QStringLiteral("en"));
    AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
    FakeAdb adb;
    adb.deviceTree();
    auto model = std::make_unique<AppModel>(adb.path(), false);
    model->setDevices({Device{serial, QStringLiteral("device"), QStringLiteral("Bench"), QStringLiteral("USB")}});
    // The parts call loadFiles and the transfers without naming a device, so they depend on this
    // selection.
    model->setSelected(serial);

    QTemporaryDir root(scratchRoot() + QStringLiteral("/nerav-bench-files-XXXXXX"));
    const QStringList parts = app.arguments().mid(1);
    // No arguments means all parts. A name that matches none is ignored without a message, so a
    // misspelt one alone runs nothing.
    const auto wanted = [&](const char *part) { return parts.isEmpty() || parts.contains(QLatin1String(part)); };
    if (wanted("listing"))
        listing(*model, adb, root.path());
    if (wanted("search"))
        search(*model, adb, root.path());
    if (wanted("transfer"))
        transfer(*model, adb, root.path());
    if (wanted("cancel"))
        cancel(*model, adb, root.path());
    if (wanted("export"))
        failedExport(*model, adb, root.path());
    model.reset();
    waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 5000);
    return 0;
}
