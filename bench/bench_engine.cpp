// Overhead of one ADBEngine run against a bare QProcess start and wait of the
// same tiny executable, and how long a graceful stop takes for a child that
// obeys SIGTERM and for one that ignores it. Prints medians and the ratio.
#include "BenchFigures.h"
#include "ADBEngine.h"
#include "FakeAdb.h"
#include "ProcessRegistry.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Milliseconds from stopGracefully() to the child's end, one stop per round.
std::vector<double> stopTimes(int rounds, bool ignoreTerm, int graceMs)
{
    FakeAdb adb;
    auto rule = adb.on({"hold"}).holdMs(-1);
    if (ignoreTerm)
        rule.ignoreTerm();
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        QProcess process;
        process.setProgram(adb.path());
        process.setArguments({"hold"});
        ProcessRegistry::instance().start(&process, QIODevice::ReadOnly);
        // The stand-in records its call once its signal handling is set up.
        waitUntil([&] { return adb.calls().size() > round; });
        QElapsedTimer clock;
        clock.start();
        ProcessRegistry::instance().stopGracefully(&process, graceMs);
        waitUntil([&] { return process.state() == QProcess::NotRunning; }, 10000);
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return times;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 300;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("true"));
    ADBEngine engine;

    std::vector<double> bare;
    std::vector<double> engineRuns;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.start(program, {});
        process.waitForFinished();
        bare.push_back(clock.nsecsElapsed() / 1e6);

        clock.restart();
        runTask(engine.run(program, {}));
        engineRuns.push_back(clock.nsecsElapsed() / 1e6);
    }
    const double bareMedian = median(bare);
    const double engineMedian = median(engineRuns);
    std::printf("rounds: %d\nbare QProcess median: %.3f ms\nADBEngine::run median: %.3f ms\nratio: %.2f\n"
                "engine max: %.3f ms\n",
                rounds, bareMedian, engineMedian, engineMedian / bareMedian,
                *std::max_element(engineRuns.begin(), engineRuns.end()));

    constexpr int stopRounds = 20;
    constexpr int graceMs = 200;
    std::printf("graceful stop, obeys SIGTERM: median %.3f ms\n", median(stopTimes(stopRounds, false, graceMs)));
    std::printf("graceful stop, ignores SIGTERM (%d ms grace): median %.3f ms\n", graceMs,
                median(stopTimes(stopRounds, true, graceMs)));
    return 0;
}
