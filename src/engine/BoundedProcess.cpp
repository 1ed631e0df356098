/*
 * Runs a child process until the first of four events: a failed launch, its own end, the deadline
 * or a cancel request. Output gathers in a buffer meanwhile, and the signals meet in one latch
 * that the coroutine awaits. After a deadline or a cancel the child is stopped and awaited again
 * before the result is built.
 */
#include "BoundedProcess.h"

#include "EventLatch.h"
#include "ProcessRegistry.h"
#include "TextParsing.h"

#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

enum Event { LaunchFailed = 1, Finished, Deadline, Cancelled };

} // namespace

QCoro::Task<BoundedResult> BoundedProcess::collect(QString path, QStringList arguments, double duration, int graceMs,
                                                   std::optional<CancelToken> cancel)
{
    if (cancel && cancel->isCancelled()) {
        BoundedResult nothing;
        nothing.cancelled = true;
        co_return nothing;
    }
    OwnedProcess process(new QProcess);
    process->setProgram(path);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // A tool that reads standard input meets its end at once instead of waiting for text.
    process->setStandardInputFile(QProcess::nullDevice());

    // The bytes are decoded once at the end, so a character split between two
    // reads is not broken.
    QByteArray collected;
    QObject::connect(process.get(), &QProcess::readyReadStandardOutput, process.get(),
                     [&collected, raw = process.get()] { collected += raw->readAllStandardOutput(); });

    EventLatch end;
    // Other errors are left alone here: after a crash, finished is emitted as well and ends the
    // wait.
    QObject::connect(process.get(), &QProcess::errorOccurred, &end, [&end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end.fire(LaunchFailed);
    });
    QObject::connect(process.get(), &QProcess::finished, &end, [&end] { end.fire(Finished); });
    if (cancel)
        QObject::connect(cancel->notifier(), &CancelNotifier::cancelRequested, &end, [&end] { end.fire(Cancelled); });

    // The signals are connected before the start, so a launch that fails immediately is still
    // noticed.
    ProcessRegistry::instance().start(process.get(), QIODevice::ReadOnly);

    // Precise: a coarse timer may fire up to 5 % early.
    QTimer deadline;
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &end, [&end] { end.fire(Deadline); });
    // A duration of 0.2 is raised to 500 ms, and 2.5 gives 2500 ms.
    deadline.start(std::chrono::milliseconds(qint64(std::max(duration, minimumDuration) * 1000.0)));

    const int ended = co_await end.wait();
    deadline.stop();
    if (ended == LaunchFailed)
        co_return BoundedResult{};

    if (ended == Deadline || ended == Cancelled) {
        ProcessRegistry::instance().stopGracefully(process.get(), graceMs);
        co_await ProcessRegistry::untilEnded(process.get());
    }

    collected += process->readAllStandardOutput();
    BoundedResult result{TextParsing::decodeUtf8(collected), true, std::nullopt, ended == Cancelled};
    // A stopped tool gets no exit code, even if it answers the stop with a status of its own.
    if (ended == Finished && process->exitStatus() == QProcess::NormalExit)
        result.exitCode = process->exitCode();
    co_return result;
}
