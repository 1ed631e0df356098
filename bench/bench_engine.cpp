// Overhead of one ADBEngine run against a bare QProcess start and wait of the
// same tiny executable. Prints medians and their ratio.
#include "ADBEngine.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
}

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
    return 0;
}
