#include "ADBEngine.h"

#include "ADBError.h"
#include "EventLatch.h"
#include "ProcessRegistry.h"
#include "TextParsing.h"
#include "ToolPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace {

enum Event { LaunchFailed = 1, Finished, Deadline, Cancelled };


// The bytes of a file, or the reason it could not be read.
struct FileContents {
    QByteArray bytes;
    std::optional<QString> error;
};

FileContents readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    return {file.readAll(), std::nullopt};
}

// Large outputs (a resource table runs to tens of megabytes) are read on a worker
// thread so the GUI thread never waits on the copy.
constexpr qint64 readOnWorkerAbove = 1024 * 1024;

QCoro::Task<QByteArray> readOutput(QString path)
{
    FileContents contents;
    if (QFileInfo(path).size() > readOnWorkerAbove)
        contents = co_await QtConcurrent::run(readFile, path);
    else
        contents = readFile(path);
    if (contents.error)
        throw ADBError(QStringLiteral("Could not read the command output: %1").arg(*contents.error),
                       ADBError::Kind::FileSystem);
    co_return contents.bytes;
}

QByteArray readOptional(const QString &path)
{
    return readFile(path).bytes;
}

// How long a child that outlived its time-out may take to end after SIGTERM.
constexpr int deadlineGraceMs = 200;

// The per-run working folder holding "out" and "err"; removed when the run ends.
class RunFolder
{
public:
    RunFolder() : m_folder(QDir::tempPath() + QStringLiteral("/nerav-run-XXXXXX"))
    {
        if (!m_folder.isValid())
            throw ADBError(QStringLiteral("Could not create a working folder: %1").arg(m_folder.errorString()),
                           ADBError::Kind::FileSystem);
        m_folder.setAutoRemove(false);
    }
    ~RunFolder()
    {
        QFile::remove(filePath(QStringLiteral("out")));
        QFile::remove(filePath(QStringLiteral("err")));
        if (!QDir().rmdir(m_folder.path()))
            QDir(m_folder.path()).removeRecursively();
    }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
};

QString exitDescription(const QProcess &process)
{
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("The command was ended by a signal (status %1).").arg(process.exitCode());
    return QStringLiteral("The command failed with exit status %1.").arg(process.exitCode());
}

} // namespace

QString ADBEngine::timeoutMessage(double timeout)
{
    return QStringLiteral("Operation timed out (%1 seconds). Check the device connection.")
        .arg(qint64(timeout));
}

QString ADBEngine::tooLargeMessage()
{
    return QStringLiteral("The parsed data is too large to safely inspect this APK.");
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
                                       CancelToken cancel) const
{
    // A private working folder (mode 0700): the files hold device output.
    RunFolder folder;
    const QString outPath = folder.filePath(QStringLiteral("out"));
    const QString errPath = folder.filePath(QStringLiteral("err"));
    OwnedProcess process(new QProcess);
    process->setProgram(path);
    process->setArguments(arguments);
    process->setStandardOutputFile(outPath, QIODevice::Truncate);
    process->setStandardErrorFile(errPath, QIODevice::Truncate);
    std::function<void()> childSetup;
    if (maxOutputBytes) {
        // The kernel stops the child as soon as a file it writes passes the
        // ceiling, so a hostile archive cannot fill the disk before we look. The
        // ceiling applies to every file the child writes (its error text too), so
        // it never goes below 1 MiB; the exact limit is checked after the end.
        const rlim_t limit = rlim_t(std::max<qint64>(*maxOutputBytes, 1024 * 1024)) + 1;
        childSetup = [limit] {
            const struct rlimit size = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &size);
            const struct rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            ::signal(SIGXFSZ, SIG_DFL);
        };
    }

    // One latch for every way the wait can end; events are kept even when they
    // come before the wait begins.
    EventLatch end;
    QObject::connect(process.get(), &QProcess::errorOccurred, &end, [&end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end.fire(LaunchFailed);
    });
    QObject::connect(process.get(), &QProcess::finished, &end, [&end] { end.fire(Finished); });
    QObject::connect(cancel.notifier(), &CancelNotifier::cancelRequested, &end, [&end] { end.fire(Cancelled); });
    if (cancel.isCancelled())
        end.fire(Cancelled);

    if (!input)
        process->setStandardInputFile(QProcess::nullDevice());
    ProcessRegistry::instance().start(process.get(), input ? QIODevice::ReadWrite : QIODevice::ReadOnly,
                                      std::move(childSetup));
    if (input) {
        process->write(input->toUtf8());
        process->closeWriteChannel();
    }

    // The clock starts after the launch and the input. Precise: a coarse timer
    // may fire up to 5 % early.
    QTimer deadline;
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &end, [&end] { end.fire(Deadline); });
    deadline.start(std::chrono::milliseconds(qint64(timeout * 1000.0)));

    const int ended = co_await end.wait();
    deadline.stop();

    if (ended == LaunchFailed)
        throw ADBError::launchFailure(path, process->errorString());
    if (ended == Cancelled || ended == Deadline) {
        ProcessRegistry::instance().stopGracefully(process.get(), ended == Cancelled ? 0 : deadlineGraceMs);
        co_await ProcessRegistry::untilEnded(process.get());
        if (ended == Cancelled)
            throw ADBError::cancelled();
        throw ADBError(timeoutMessage(timeout), ADBError::Kind::TimedOut);
    }

    if (maxOutputBytes) {
        const QFileInfo out(outPath);
        if (!out.exists())
            throw ADBError(QStringLiteral("Could not read the size of the command output."),
                           ADBError::Kind::FileSystem);
        if (out.size() > *maxOutputBytes)
            throw ADBError(tooLargeMessage(), ADBError::Kind::TooLarge);
    }

    const QByteArray outBytes = co_await readOutput(outPath);
    const QString command = arguments.value(0);
    const bool failed = process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0;
    const bool connection = command == QLatin1String("connect") || command == QLatin1String("pair");
    if (!failed && !connection && !outBytes.isEmpty())
        co_return outBytes;

    const QString outText = TextParsing::decodeUtf8(outBytes);
    const QString errText = TextParsing::decodeUtf8(readOptional(errPath));
    if (failed) {
        const QString message = errText + outText;
        // An empty message would leave the user with nothing to go on.
        if (message.trimmed().isEmpty())
            throw ADBError(exitDescription(*process));
        throw ADBError::toolOutput(message);
    }

    if (connection) {
        const QString joined = outText + errText;
        const QString lowered = joined.toLower();
        if (lowered.contains(QLatin1String("failed")) || lowered.contains(QLatin1String("cannot"))
            || lowered.contains(QLatin1String("error:")))
            throw ADBError::toolOutput(joined);
    }

    if (!outBytes.isEmpty())
        co_return outBytes;
    co_return errText.toUtf8();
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
    throw ADBError(QStringLiteral("Could not find an executable %1 . In Settings, select the Android SDK "
                                  "platform-tools executable for %2.")
                       .arg(name, name));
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
