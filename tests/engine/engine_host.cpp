// The engine in a process started as the application starts (ProcessLimits
// first), for the tests of what the process's limits do to the runs:
//     engine_host <runs> <program> [arguments...]
// starts <runs> runs of the program at once and, once all have ended, one more
// ("/bin/sh -c 'echo next'": the process goes on). It prints one line per run,
// in order, then the last run's, then its own limit on open files:
//     done <bytes> <first line of the output>
//     failed <message>
//     next done <bytes> <first line> | next failed <message>
//     files <soft> <hard>
// The runs' working folders go where TMPDIR points.
#include "ADBEngine.h"
#include "ProcessLimits.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

struct Host {
    ADBEngine engine;
    QString program;
    QStringList arguments;
    QStringList results;
    int left = 0;
};

QString described(const QByteArray &output)
{
    const QByteArray firstLine = output.left(output.indexOf('\n'));
    return QStringLiteral("done %1 %2").arg(output.size()).arg(QString::fromUtf8(firstLine.left(200)));
}

QString failed(const ADBError &error)
{
    return QStringLiteral("failed ") + error.message();
}

QCoro::Task<QString> runOnce(const ADBEngine &engine, QString program, QStringList arguments)
{
    try {
        co_return described(co_await engine.run(program, arguments));
    } catch (const ADBError &error) {
        co_return failed(error);
    }
}

void report(const Host &host, const QString &next)
{
    for (const QString &result : host.results)
        std::printf("%s\n", qPrintable(result));
    std::printf("next %s\n", qPrintable(next));
    struct rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    std::printf("files %llu %llu\n", static_cast<unsigned long long>(files.rlim_cur),
                static_cast<unsigned long long>(files.rlim_max));
    std::fflush(stdout);
}

// Outside the coroutine: GCC 12 rejects a QStringLiteral in one.
QStringList nextRun()
{
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("echo next")};
}

QCoro::Task<void> finish(Host &host)
{
    const QStringList run = nextRun();
    const QString next = co_await runOnce(host.engine, run.first(), run.mid(1));
    report(host, next);
    QCoreApplication::exit(0);
}

QCoro::Task<void> runAndCount(Host &host, int index)
{
    host.results[index] = co_await runOnce(host.engine, host.program, host.arguments);
    if (--host.left == 0)
        co_await finish(host);
}

} // namespace

int main(int argc, char *argv[])
{
    ProcessLimits::applyAtStart();
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    Host host;
    const int runs = arguments.at(1).toInt();
    host.program = arguments.at(2);
    host.arguments = arguments.mid(3);
    host.results = QStringList(runs);
    host.left = runs;
    QTimer::singleShot(0, &application, [&host, runs] {
        for (int i = 0; i < runs; ++i)
            runAndCount(host, i);
    });
    return application.exec();
}
