// The app-name lookup over 200 packages whose pulls copy labels.apk, with the
// package page open, against its parts run by hand in the same run: a raw
// `pm path`, a raw `adb pull` (the stand-in adb) and APKParser::inspect. The
// packages are taken in rounds that alternate the parts by hand with the lookup,
// so a busy machine weighs on both alike. Also the longest stall of the GUI
// thread during the lookups. Figures only.
//   bench_appnames [packages] [rounds]
#include "BenchFigures.h"
#include "StallProbe.h"
#include "APKParser.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "PackageManagerView.h"
#include "Pages.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const QString serial = QStringLiteral("R58M123");
const QString devicePath = QStringLiteral("/data/app/x/base.apk");

// Processor time of the calling thread, in milliseconds.
double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Milliseconds of one run of the stand-in, started and awaited by hand.
double rawRun(const QString &program, const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    process.readAll();
    return timer.nsecsElapsed() / 1e6;
}


}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    IsolatedSettings settings;
    AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
    AppLanguage::setSetting(QStringLiteral("en"));
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;

    FakeAdb adb;
    adb.on({QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("path"),
            QStringLiteral("*")})
        .out(QStringLiteral("package:") + devicePath + QLatin1Char('\n'));
    adb.on({QStringLiteral("-s"), serial, QStringLiteral("pull"), devicePath, QStringLiteral("*")})
        .copies(QStringLiteral(NERAV_BENCH_LABELS_APK));

    AppModel model(adb.path(), false);
    model.setDevices({Device{serial, QStringLiteral("device"), QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
    model.setSelected(serial);
    // One package whose label is accepted; the others read the same APK and are
    // refused for naming another package, after the same work.
    QStringList ids{QStringLiteral("com.nerav.fixture.labels")};
    for (int i = 1; i < count; ++i)
        ids << QStringLiteral("com.vendor.app%1").arg(i, 4, 10, QLatin1Char('0'));
    model.setPackages(ids);

    QScrollArea window;
    window.setWidgetResizable(true);
    window.setWidget(new PackageManagerView(&model, Pages::inspectPackages));
    window.resize(1000, 800);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    QTemporaryDir folder;
    const QString local = folder.filePath(QStringLiteral("app.apk"));
    std::vector<double> paths, pulls, inspects, lookups, stalls, guiWork, ratios;
    const int perRound = std::max(1, count / rounds);
    for (int round = 0; round < rounds; ++round) {
        const QStringList share = ids.mid(round * perRound, perRound);
        model.setPackages(share);
        const size_t first = paths.size();
        // The parts by hand, one package's worth at a time.
        for (int i = 0; i < share.size(); ++i) {
            paths.push_back(rawRun(adb.path(), {QStringLiteral("-s"), serial, QStringLiteral("shell"),
                                                QStringLiteral("pm"), QStringLiteral("path"), share.at(i)}));
            pulls.push_back(rawRun(adb.path(), {QStringLiteral("-s"), serial, QStringLiteral("pull"), devicePath, local}));
            QElapsedTimer timer;
            timer.start();
            runTask(APKParser::inspect(local));
            inspects.push_back(timer.nsecsElapsed() / 1e6);
            QFile::remove(local);
        }
        // The lookup through the model.
        model.setAppNames({});
        StallProbe probe;
        probe.start();
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadMs();
        // The application's own event loop, which sleeps while nothing happens.
        QEventLoop loop;
        QObject::connect(&model, &AppModel::fetchingNamesChanged, &loop, [&] {
            if (!model.fetchingNames())
                loop.quit();
        });
        model.fetchAppNames();
        if (model.fetchingNames())
            loop.exec();
        const double perPackage = timer.nsecsElapsed() / 1e6 / share.size();
        lookups.push_back(perPackage);
        guiWork.push_back((threadMs() - cpuBefore) / share.size());
        double byHand = 0;
        for (size_t i = first; i < paths.size(); ++i)
            byHand += paths[i] + pulls[i] + inspects[i];
        ratios.push_back(perPackage / (byHand / share.size()));
        stalls.push_back(probe.stop());
    }
    const double path = median(paths);
    const double pull = median(pulls);
    const double inspect = median(inspects);
    const double sum = path + pull + inspect;
    const double lookup = median(lookups);
    std::printf("app names over %d packages in %d rounds (last: %s)\n"
                "  by hand per package (medians): pm path %.2f ms + pull %.2f ms + inspect %.2f ms = %.2f ms\n"
                "  lookup per package (median of rounds): %.2f ms = %.2f x the sum (median ratio of the rounds %.2f; "
                "target <= 1.2); %.2f ms over the raw pull, %.2f ms over the sum\n"
                "  GUI-thread processor time per package during the lookup: %.2f ms\n"
                "  longest GUI-thread stall during a lookup: %.1f ms (target under 50 ms)\n",
                perRound * rounds, rounds, qPrintable(model.nameProgress()), path, pull, inspect, sum, lookup,
                lookup / sum, median(ratios), lookup - pull, lookup - sum, median(guiWork), *std::max_element(stalls.begin(), stalls.end()));
    return 0;
}
