// The app-name lookup over 200 packages whose pulls copy labels.apk, with the
// package page open, against its parts run by hand in the same run: a raw
// `pm path`, a raw `adb pull` (the stand-in adb) and APKParser::inspect. Also the
// longest stall of the GUI thread during the lookup. Figures only.
//   bench_appnames [packages] [rounds]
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
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString serial = QStringLiteral("R58M123");
const QString devicePath = QStringLiteral("/data/app/x/base.apk");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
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

// The longest gap between ticks of a 1 ms timer.
struct StallProbe {
    QTimer timer;
    QElapsedTimer clock;
    double longest = 0;
    StallProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longest = std::max(longest, clock.nsecsElapsed() / 1e6);
            clock.restart();
        });
    }
    void start()
    {
        longest = 0;
        clock.start();
        timer.start();
    }
    double stop()
    {
        timer.stop();
        return std::max(longest, clock.nsecsElapsed() / 1e6);
    }
};

}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    IsolatedSettings settings;
    AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
    AppLanguage::setSetting(QStringLiteral("en"));
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;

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
    std::vector<double> paths, pulls, inspects, lookups, stalls;
    for (int round = 0; round < rounds; ++round) {
        // The parts by hand, one package's worth at a time.
        for (int i = 0; i < count; ++i) {
            paths.push_back(rawRun(adb.path(), {QStringLiteral("-s"), serial, QStringLiteral("shell"),
                                                QStringLiteral("pm"), QStringLiteral("path"), ids.at(i)}));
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
        model.fetchAppNames();
        waitUntil([&] { return !model.fetchingNames(); }, 600000);
        lookups.push_back(timer.nsecsElapsed() / 1e6 / count);
        stalls.push_back(probe.stop());
    }
    const double path = median(paths);
    const double pull = median(pulls);
    const double inspect = median(inspects);
    const double sum = path + pull + inspect;
    const double lookup = median(lookups);
    std::printf("app names over %d packages, %d rounds (%s)\n"
                "  by hand per package: pm path %.2f ms + pull %.2f ms + inspect %.2f ms = %.2f ms\n"
                "  lookup per package: %.2f ms = %.2f x the sum (target <= 1.2); %.2f ms over the raw pull, %.2f ms "
                "over the sum\n"
                "  longest GUI-thread stall during a lookup: %.1f ms (target under 50 ms)\n",
                count, rounds, qPrintable(model.nameProgress()), path, pull, inspect, sum, lookup, lookup / sum,
                lookup - pull, lookup - sum, *std::max_element(stalls.begin(), stalls.end()));
    return 0;
}
