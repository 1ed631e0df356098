#include "ADBEngine.h"

#include "ADBError.h"
#include "EventLatch.h"
#include "OutputDrain.h"
#include "ProcessRegistry.h"
#include "TemporarySpace.h"
#include "TextParsing.h"
#include "ToolPaths.h"
#include "TreeRemover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

enum Event { LaunchFailed = 1, Finished, Deadline, Cancelled, Overflowed, WriteFailed };


// The bytes of a file, or the reason it could not be read.
struct FileContents {
    QByteArray bytes;
    std::optional<QString> error;
};

// At most `limit` bytes when one is given.
FileContents readFile(const QString &path, qint64 limit = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    return {limit < 0 ? file.readAll() : file.read(limit), std::nullopt};
}

// Large outputs (a resource table runs to tens of megabytes) are read on a worker
// thread so the GUI thread never waits on the copy.
constexpr qint64 readOnWorkerAbove = 1024 * 1024;

QCoro::Task<QByteArray> readOutput(QString path, qint64 limit = -1)
{
    FileContents contents;
    if (QFileInfo(path).size() > readOnWorkerAbove && (limit < 0 || limit > readOnWorkerAbove))
        contents = co_await QtConcurrent::run(readFile, path, limit);
    else
        contents = readFile(path, limit);
    if (contents.error)
        throw OutputDrain::readError(*contents.error);
    co_return contents.bytes;
}

// How long a child that outlived its time-out may take to end after SIGTERM.
constexpr int deadlineGraceMs = 200;

// What a run holds while it starts: its two files, the drain's three pipes,
// and what QProcess makes (the child's standard input, the pipe that reports
// its start, the handle on the child).
constexpr int descriptorsPerRun = 13;
// Left free for the rest of the application: every new thread takes one, and
// GLib's event loop ends the whole process when it finds none.
constexpr int descriptorsLeftFree = 16;

// Whether a run can have its descriptors and leave the rest enough, tried for
// real: the process may hold any number, and what fails for want of one
// (QProcess among them) does not always say so. errno tells why not.
bool descriptorsAvailable()
{
    std::array<int, descriptorsPerRun + descriptorsLeftFree> held;
    held.fill(-1);
    bool available = true;
    for (int &fd : held) {
        fd = held.front() < 0 ? ::open("/dev/null", O_RDONLY | O_CLOEXEC)
                              : ::fcntl(held.front(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            available = false;
            break;
        }
    }
    const int error = errno;
    for (const int fd : held) {
        if (fd >= 0)
            ::close(fd);
    }
    errno = error;
    return available;
}

class RunFolder;

// Every run still going. GUI thread only.
QSet<RunFolder *> &liveRuns()
{
    static QSet<RunFolder *> runs;
    return runs;
}

// The per-run working folder holding "out" and "err", which the run's drain
// writes; removed when the run ends, or at once by end() when the run will
// never resume.
class RunFolder
{
public:
    explicit RunFolder(OutputDrain::Limits limits)
        : m_folder(QDir::tempPath() + QStringLiteral("/nerav-run-XXXXXX"))
    {
        if (!m_folder.isValid())
            throw TemporarySpace::noWorkingFolder(m_folder.errorString());
        // Removed by name, here as at the end: QTemporaryDir's removal lists
        // the folder, which takes a descriptor, and a run that failed for
        // want of one would leave its folder behind.
        m_folder.setAutoRemove(false);
        try {
            m_drain = std::make_unique<OutputDrain>(outPath(), errPath(), limits);
        } catch (...) {
            remove(QFile::encodeName(m_folder.path()));
            throw;
        }
        liveRuns().insert(this);
    }
    ~RunFolder()
    {
        liveRuns().remove(this);
        m_drain.reset();
        // Freeing a large output holds a thread for long: a worker does it.
        if (!std::exchange(m_removed, true))
            QThreadPool::globalInstance()->start([folder = QFile::encodeName(m_folder.path())] { remove(folder); });
    }
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    QString outPath() const { return m_folder.filePath(QStringLiteral("out")); }
    QString errPath() const { return m_folder.filePath(QStringLiteral("err")); }
    OutputDrain &drain() { return *m_drain; }

    // The child whose output the folder holds.
    void setChild(QProcess *child) { m_child = child; }

    // Kills the child (SIGKILL), lets the drain go and removes the folder now.
    void end()
    {
        if (m_child && m_child->state() != QProcess::NotRunning)
            m_child->kill();
        m_drain->abandon();
        if (!std::exchange(m_removed, true))
            remove(QFile::encodeName(m_folder.path()));
    }

private:
    // The folder holds what the run made in it and nothing else: its two
    // files go by name, and then the folder, without a descriptor. Anything
    // else found there goes with the folder's tree.
    static void remove(const QByteArray &folder)
    {
        for (const char *name : {"/out", "/err"}) {
            if (::unlink(QByteArray(folder + name).constData()) != 0 && errno != ENOENT)
                break;
        }
        if (::rmdir(folder.constData()) != 0 && errno != ENOENT)
            TreeRemover::remove(folder);
    }

    QTemporaryDir m_folder;
    std::unique_ptr<OutputDrain> m_drain;
    QPointer<QProcess> m_child;
    bool m_removed = false;
};

// The executable with its arguments. Its two outputs are the drain's pipes,
// set in the child; Qt makes none of its own.
void prepare(QProcess &process, const QString &path, const QStringList &arguments, bool hasInput)
{
    process.setProgram(path);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    if (!hasInput)
        process.setStandardInputFile(QProcess::nullDevice());
}

// What each file of a run keeps. The caller's own limit holds standard output
// to what it may read; else a run's ceiling, and the caller's room beyond it,
// hold both.
OutputDrain::Limits limitsOf(std::optional<qint64> maxOutputBytes, qint64 ceiling)
{
    return {maxOutputBytes.value_or(ceiling), ceiling};
}

// A run whose output passed its ceiling. An own read fails; shown output is what
// came before the ceiling, whatever the status of the child we stopped.
// `room` is what the caller adds to the output beyond the ceiling and takes off.
QCoro::Task<ADBEngine::Output> stoppedOutput(const RunFolder &folder, qint64 ceiling, qint64 room,
                                             ADBEngine::Use use)
{
    if (use == ADBEngine::Use::Read)
        throw ADBError(ADBEngine::stoppedMessage(ceiling), ADBError::Kind::TooLarge);
    ADBEngine::Output output;
    output.out = co_await readOutput(folder.outPath(), ceiling + room);
    TextParsing::dropCutCharacter(output.out);
    QByteArray err = readFile(folder.errPath(), ceiling).bytes;
    TextParsing::dropCutCharacter(err);
    output.errText = TextParsing::decodeUtf8(err);
    output.stopped = true;
    co_return output;
}

// One latch for every way the wait can end; events are kept even when they come
// before the wait begins.
void watchForEnd(EventLatch &end, QProcess *process, OutputDrain &drain, const CancelToken &cancel)
{
    QObject::connect(&drain, &OutputDrain::alarmed, &end, [&end](int alarm) {
        end.fire(alarm == OutputDrain::Overflowed ? Overflowed : WriteFailed);
    });
    QObject::connect(process, &QProcess::errorOccurred, &end, [&end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end.fire(LaunchFailed);
    });
    QObject::connect(process, &QProcess::finished, &end, [&end] { end.fire(Finished); });
    QObject::connect(cancel.notifier(), &CancelNotifier::cancelRequested, &end, [&end] { end.fire(Cancelled); });
    if (cancel.isCancelled())
        end.fire(Cancelled);
}

// Starts the child and hands it its input, then closes its standard input.
void launch(QProcess *process, const std::optional<QString> &input, std::function<void()> childSetup)
{
    ProcessRegistry::instance().start(process, input ? QIODevice::ReadWrite : QIODevice::ReadOnly,
                                      std::move(childSetup));
    if (input) {
        process->write(input->toUtf8());
        process->closeWriteChannel();
    }
}

// The first event of the latch, or Deadline once `timeout` has passed. The clock
// starts now, after the launch and the input. Precise: a coarse timer may fire up
// to 5 % early.
QCoro::Task<int> firstEventBefore(EventLatch &end, double timeout)
{
    QTimer deadline;
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &end, [&end] { end.fire(Deadline); });
    deadline.start(std::chrono::milliseconds(qint64(timeout * 1000.0)));
    co_return co_await end.wait();
}

// A run that did not finish: the launch failed, or the caller cancelled, or the
// deadline passed. A child still running is ended first. Always throws.
QCoro::Task<void> throwUnfinished(QProcess *process, int ended, QString path, double timeout)
{
    if (ended == LaunchFailed)
        throw ADBError::launchFailure(path, process->errorString());
    ProcessRegistry::instance().stopGracefully(process, ended == Cancelled ? 0 : deadlineGraceMs);
    co_await ProcessRegistry::untilEnded(process);
    if (ended == Cancelled)
        throw ADBError::cancelled();
    throw ADBError(ADBEngine::timeoutMessage(timeout), ADBError::Kind::TimedOut);
}

// A signal is a failure described by the child's words, else by the signal;
// a status is the caller's to judge (throwForStatus()).
void throwIfCrashed(const QProcess &process, const ADBEngine::Output &output)
{
    if (process.exitStatus() == QProcess::NormalExit)
        return;
    const QString message = output.errText + TextParsing::decodeUtf8(output.out);
    if (!message.trimmed().isEmpty())
        throw ADBError::toolOutput(message, process.exitCode());
    throw ADBError(QStringLiteral("The command was ended by a signal (status {0})."),
                   {QString::number(process.exitCode())});
}

} // namespace

QByteArray ADBEngine::Output::result() const
{
    return out.isEmpty() ? errText.toUtf8() : out;
}

QCoro::Task<std::optional<ADBError>> ADBEngine::statusFailure(int status, Output output)
{
    if (status == 0)
        co_return std::nullopt;
    if (output.out.size() + output.errText.size() <= decodeOnWorkerAbove)
        co_return statusError(status, output);
    co_return co_await QtConcurrent::run(&ADBEngine::statusError, status, output);
}

QCoro::Task<void> ADBEngine::throwForStatus(int status, Output output)
{
    const std::optional<ADBError> failure = co_await statusFailure(status, std::move(output));
    if (failure)
        throw *failure;
}

ADBError ADBEngine::statusError(int status, const Output &output)
{
    const QString message = output.errText + TextParsing::decodeUtf8(output.out);
    // An empty message would leave the user with nothing to go on.
    if (!message.trimmed().isEmpty())
        return ADBError::toolOutput(message, status);
    return ADBError(QStringLiteral("The command failed with exit status {0}."), {QString::number(status)});
}

Message ADBEngine::timeoutMessage(double timeout)
{
    return Message::filled(QStringLiteral("Operation timed out ({0} seconds). Check the device connection."),
                           {QString::number(qint64(timeout))});
}

QString ADBEngine::tooLargeMessage()
{
    return QStringLiteral("The parsed data is too large to safely inspect this APK.");
}

Message ADBEngine::stoppedMessage(qint64 ceiling)
{
    return Message::filled(QStringLiteral("Output stopped after {0} MiB."), {QString::number(ceiling / (1024 * 1024))});
}

QString ADBEngine::invalidEndpointMessage()
{
    return QStringLiteral("Enter a valid host:port, such as 192.168.1.10:37123.");
}

QCoro::Task<QByteArray> ADBEngine::run(QString path,
                                       QStringList arguments,
                                       std::optional<QString> input,
                                       double timeout,
                                       std::optional<qint64> maxOutputBytes,
                                       CancelToken cancel,
                                       Use use) const
{
    const Output output = co_await runForOutput(std::move(path), std::move(arguments), std::move(input), timeout,
                                                maxOutputBytes, std::move(cancel), use);
    co_return output.result();
}

QCoro::Task<ADBEngine::Output> ADBEngine::runForOutput(QString path,
                                                       QStringList arguments,
                                                       std::optional<QString> input,
                                                       double timeout,
                                                       std::optional<qint64> maxOutputBytes,
                                                       CancelToken cancel,
                                                       Use use) const
{
    const Output output = co_await runForStatus(std::move(path), std::move(arguments), std::move(input), timeout,
                                                maxOutputBytes, std::move(cancel), use);
    co_await throwForStatus(output.status, output);
    co_return output;
}

QCoro::Task<ADBEngine::Output> ADBEngine::runForStatus(QString path,
                                                       QStringList arguments,
                                                       std::optional<QString> input,
                                                       double timeout,
                                                       std::optional<qint64> maxOutputBytes,
                                                       CancelToken cancel,
                                                       Use use,
                                                       qint64 ceilingRoom) const
{
    const qint64 ceiling = use == Use::Shown ? shownCeiling : readCeiling;
    if (!descriptorsAvailable())
        throw ADBError::launchFailure(path, qt_error_string(errno));
    // A private working folder (mode 0700): the files hold device output.
    RunFolder folder(limitsOf(maxOutputBytes, ceiling + ceilingRoom));
    OwnedProcess process(new QProcess);
    folder.setChild(process.get());
    prepare(*process, path, arguments, input.has_value());
    EventLatch end;
    watchForEnd(end, process.get(), folder.drain(), cancel);
    launch(process.get(), input, folder.drain().childSetup());
    folder.drain().childStarted();

    const int ended = co_await firstEventBefore(end, timeout);
    if (ended == Overflowed || ended == WriteFailed) {
        // Nothing the child writes from here on is kept: it need not run on.
        ProcessRegistry::instance().stopGracefully(process.get(), 0);
        co_await ProcessRegistry::untilEnded(process.get());
    } else if (ended != Finished) {
        co_await throwUnfinished(process.get(), ended, path, timeout);
    }
    folder.drain().childEnded();
    const OutputDrain::Outcome drained = co_await folder.drain().finished(cancel);
    // Output the folder could not hold is never taken for the whole of it.
    if (drained.writeError != 0)
        throw OutputDrain::writeError(drained.writeError);
    if (drained.readError != 0)
        throw OutputDrain::readError(qt_error_string(drained.readError));
    if (drained.outOverflowed && maxOutputBytes)
        throw ADBError(ADBEngine::tooLargeMessage(), ADBError::Kind::TooLarge);
    if (drained.outOverflowed || drained.errOverflowed)
        co_return co_await stoppedOutput(folder, ceiling, ceilingRoom, use);

    Output output;
    output.out = co_await readOutput(folder.outPath());
    // An unreadable error file counts as empty.
    output.errText = TextParsing::decodeUtf8(readFile(folder.errPath()).bytes);
    throwIfCrashed(*process, output);
    output.status = process->exitCode();
    co_return output;
}

void ADBEngine::endAllRuns()
{
    for (RunFolder *run : std::as_const(liveRuns()))
        run->end();
}

QString ADBEngine::resolve(const QString &name, const QString &configured)
{
    QString candidate = configured.trimmed();
    if (candidate == QLatin1String("~"))
        candidate = QDir::homePath();
    else if (candidate.startsWith(QLatin1String("~/")))
        candidate = QDir::homePath() + candidate.mid(1);

    QStringList candidates;
    if (!candidate.isEmpty()) {
        if (QFileInfo(candidate).isDir())
            candidate = QDir(candidate).filePath(name);
        candidates << candidate;
    } else {
        for (const QString &folder : ToolPaths::defaultSearchFolders())
            candidates << folder + QLatin1Char('/') + name;
        const QString pathVariable = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
        for (const QString &folder : pathVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts))
            candidates << folder + QLatin1Char('/') + name;
    }

    for (const QString &path : std::as_const(candidates)) {
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    throw ADBError(QStringLiteral("Could not find an executable {0} . In Settings, select the Android SDK "
                                  "platform-tools executable for {1}."),
                   {name, name});
}

QString ADBEngine::endpoint(const QString &text)
{
    const QString trimmed = text.trimmed();
    const auto reject = [] { return ADBError(invalidEndpointMessage()); };
    if (!trimmed.contains(QLatin1Char(':')) || trimmed.startsWith(QLatin1Char('-')))
        throw reject();
    for (const QChar c : trimmed) {
        if (c.isSpace())
            throw reject();
    }
    const qsizetype colon = trimmed.lastIndexOf(QLatin1Char(':'));
    if (colon == 0)
        throw reject();
    const auto port = TextParsing::integer(QStringView(trimmed).mid(colon + 1));
    if (!port || *port < 1 || *port > 65535)
        throw reject();
    return trimmed;
}
