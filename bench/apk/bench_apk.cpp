// APKParser::inspect against `aapt dump badging` on the same files, side by side
// in one run: medians, their ratio, the share of pure parsing (bytes already in
// memory) and the longest stall of the calling thread's event loop.
//   bench_apk [rounds] [apk...]
#include "APKParser.h"
#include "ADBEngine.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

QByteArray unzip(const QString &apk, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/unzip"), QStringList(arguments).replaceInStrings("{apk}", apk));
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

// Measures the longest gap between ticks of a 1 ms timer while it runs.
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
            m_clock.restart();
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return std::max(m_longest, m_clock.nsecsElapsed() / 1e6);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_longest = 0;
};

void measure(const QString &apk, int rounds, const QString &aapt)
{
    const QStringList languages{QStringLiteral("zh-Hans-CN"), QStringLiteral("en-US")};
    std::vector<double> inspectTimes, aaptTimes, parseTimes;
    double stall = 0;
    double engineStall = 0;
    QString label;

    const QByteArray manifest = unzip(apk, {"-p", "{apk}", "AndroidManifest.xml"});
    const QByteArray listing = unzip(apk, {"-Z1", "{apk}"});
    const QByteArray table = unzip(apk, {"-p", "{apk}", "resources.arsc"});

    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        StallProbe probe;
        probe.start();
        clock.start();
        const APKMetadata metadata = runTask(APKParser::inspect(apk, ADBEngine(), languages));
        inspectTimes.push_back(clock.nsecsElapsed() / 1e6);
        stall = std::max(stall, probe.stop());
        label = metadata.label;

        if (!aapt.isEmpty()) {
            clock.restart();
            QProcess process;
            process.start(aapt, {QStringLiteral("dump"), QStringLiteral("badging"), apk});
            process.waitForFinished(60000);
            process.readAllStandardOutput();
            aaptTimes.push_back(clock.nsecsElapsed() / 1e6);
        }

        // The engine alone, extracting the largest entry: its share of the stall.
        probe.start();
        runTask(ADBEngine().run(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-p"), apk, QStringLiteral("resources.arsc")},
                                std::nullopt, APKParser::unzipTimeout, APKParser::tableLimit));
        engineStall = std::max(engineStall, probe.stop());

        clock.restart();
        APKMetadata parsed = APKParser::parseManifest(manifest);
        const APKParser::Listing read = APKParser::readListing(listing);
        parsed = APKParser::withResources(parsed, read.pathDensities,
                                          read.hasResourceTable ? std::optional<QByteArray>(table) : std::nullopt,
                                          true, languages);
        parseTimes.push_back(clock.nsecsElapsed() / 1e6);
    }

    const double inspectMedian = median(inspectTimes);
    const double parseMedian = median(parseTimes);
    std::printf("%s (%.1f MB, table %.1f MB, label \"%s\"), %d rounds\n", qPrintable(QFileInfo(apk).fileName()),
                QFileInfo(apk).size() / 1e6, table.size() / 1e6, qPrintable(label), rounds);
    std::printf("  APKParser::inspect median: %8.2f ms\n", inspectMedian);
    if (!aaptTimes.empty()) {
        const double aaptMedian = median(aaptTimes);
        std::printf("  aapt dump badging median:  %8.2f ms\n", aaptMedian);
        std::printf("  ratio inspect / aapt:      %8.2f\n", inspectMedian / aaptMedian);
    }
    std::printf("  pure parsing median:       %8.2f ms (%.0f%% of inspect)\n", parseMedian,
                100.0 * parseMedian / inspectMedian);
    std::printf("  longest event-loop stall:  %8.2f ms (inspect), %.2f ms (ADBEngine::run of resources.arsc alone)\n",
                stall, engineStall);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 21;
    QStringList apks;
    for (int i = 2; i < argc; ++i)
        apks << QString::fromLocal8Bit(argv[i]);
    if (apks.isEmpty()) {
        apks << QStringLiteral(NERAV_BENCH_SMALL_APK);
        const QString framework = QStringLiteral("/usr/share/android-framework-res/framework-res.apk");
        if (QFileInfo::exists(framework))
            apks << framework;
        else
            std::printf("framework-res.apk is not installed (package android-framework-res); skipped\n");
    }
    const QString aapt = QStandardPaths::findExecutable(QStringLiteral("aapt"));
    if (aapt.isEmpty())
        std::printf("aapt is not installed; no comparison\n");
    for (const QString &apk : std::as_const(apks))
        measure(apk, rounds, aapt);
    return 0;
}
