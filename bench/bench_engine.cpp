// Overhead of one ADBEngine run against a bare QProcess start and wait of the
// same tiny executable, how long a graceful stop takes for a child that obeys
// SIGTERM and for one that ignores it, and what a device shell line costs with
// the status trailer (a device without shell_v2) and without it, and 200 short
// commands one after the other. Prints medians and the ratio.
#include "BenchFigures.h"
#include "ADBEngine.h"
#include "DeviceShell.h"
#include "FakeAdb.h"
#include "ProcessRegistry.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <utility>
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

// Milliseconds of `shell true` sent as it is and sent with the status trailer,
// to the same shell_v2 stand-in: what the trailer itself costs the device (one
// child shell and an echo), without the stand-in's own legacy emulation.
std::pair<std::vector<double>, std::vector<double>> trailerOnlyTimes(int rounds)
{
    FakeAdb adb;
    QTemporaryDir device;
    adb.deviceTree().workingFolder(device.path());
    const ADBEngine engine;
    const QString line = QStringLiteral("true");
    const QStringList plain{QStringLiteral("-s"), QStringLiteral("R58M123"), QStringLiteral("shell"), line};
    QStringList wrapped = plain;
    wrapped.last() = DeviceShell::withTrailer(line, QStringLiteral("0123456789abcdef0123456789abcdef"));
    std::vector<double> without;
    std::vector<double> with;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        runTask(engine.run(adb.path(), plain));
        without.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        runTask(engine.run(adb.path(), wrapped));
        with.push_back(clock.nsecsElapsed() / 1e6);
    }
    return {without, with};
}

// Milliseconds of one `shell true` through DeviceShell on the stand-in's device
// tree, the features already known, one run per round.
std::vector<double> shellLineTimes(int rounds, bool legacy)
{
    FakeAdb adb;
    QTemporaryDir device;
    adb.deviceTree().workingFolder(device.path());
    if (legacy)
        adb.legacyShell();
    DeviceShell shell;
    const QString serial = QStringLiteral("R58M123");
    const auto line = [&] {
        return shell.run(adb.path(), serial, {QStringLiteral("shell"), QStringLiteral("true")}, std::nullopt,
                         ADBEngine::defaultTimeout, std::nullopt, CancelToken());
    };
    runTask(line());
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        runTask(line());
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return times;
}

// Milliseconds for `count` runs of `echo hi`, one after the other, start to end.
double echoRuns(const ADBEngine &engine, int count)
{
    const QString echo = QStandardPaths::findExecutable(QStringLiteral("echo"));
    QElapsedTimer clock;
    clock.start();
    for (int run = 0; run < count; ++run)
        runTask(engine.run(echo, {QStringLiteral("hi")}));
    return clock.nsecsElapsed() / 1e6;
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

    constexpr int echoes = 200;
    std::vector<double> echoTimes;
    for (int round = 0; round < 5; ++round)
        echoTimes.push_back(echoRuns(engine, echoes));
    std::printf("%d x echo hi: median of 5 rounds %.1f ms (%.3f ms a run)\n", echoes, median(echoTimes),
                median(echoTimes) / echoes);

    const int shellRounds = std::min(rounds, 100);
    const double plainLine = median(shellLineTimes(shellRounds, false));
    const double trailerLine = median(shellLineTimes(shellRounds, true));
    std::printf("shell line on a shell_v2 device (no trailer): median %.3f ms\n"
                "shell line without shell_v2 (status trailer): median %.3f ms\n"
                "trailer cost: %.3f ms per line\n",
                plainLine, trailerLine, trailerLine - plainLine);
    const auto [without, with] = trailerOnlyTimes(shellRounds);
    std::printf("same shell_v2 stand-in, line as given / with the trailer: median %.3f / %.3f ms "
                "(device-side trailer cost %.3f ms)\n",
                median(without), median(with), median(with) - median(without));

    constexpr int stopRounds = 20;
    constexpr int graceMs = 200;
    std::printf("graceful stop, obeys SIGTERM: median %.3f ms\n", median(stopTimes(stopRounds, false, graceMs)));
    std::printf("graceful stop, ignores SIGTERM (%d ms grace): median %.3f ms\n", graceMs,
                median(stopTimes(stopRounds, true, graceMs)));
    return 0;
}
