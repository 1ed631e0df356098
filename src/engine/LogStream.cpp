#include "LogStream.h"

#include "ADBError.h"
#include "ProcessRegistry.h"
#include "TextParsing.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// Long enough for fork and exec; a slower start is not waited for, and its
// failure then ends the run like an exit.
constexpr int startWaitMs = 50;

} // namespace

LogStream::LogStream(QObject *parent) : QObject(parent)
{
    m_batch.setSingleShot(true);
    connect(&m_batch, &QTimer::timeout, this, &LogStream::flush);
}

LogStream::~LogStream()
{
    stop();
    // Children still ending after stop() are killed now rather than left behind.
    for (QProcess *process : findChildren<QProcess *>()) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
}

QStringList LogStream::arguments(const QString &serial, const QString &filter)
{
    QStringList result{QStringLiteral("-s"), serial, QStringLiteral("logcat"), QStringLiteral("-v"),
                       QStringLiteral("threadtime")};
    for (const QStringView word : TextParsing::tokens(filter))
        result << word.toString();
    return result;
}

void LogStream::start(const QString &path, const QString &serial, const QString &filter)
{
    stop();
    setText(QString());
    setPaused(false);
    m_generation = QUuid::createUuid();
    m_decoder = Utf8Stream();

    auto *process = new QProcess(this);
    ProcessRegistry::instance().track(process);
    process->setProgram(path);
    process->setArguments(arguments(serial, filter));
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    const QUuid generation = m_generation;
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process, generation] {
        if (generation == m_generation)
            handleChunk(generation, m_decoder.decode(process->readAllStandardOutput()));
    });
    connect(process, &QProcess::finished, this, [this, generation] { handleEnd(generation); });
    connect(process, &QProcess::errorOccurred, this, [this, generation](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            handleEnd(generation);
    });

    process->start(QIODevice::ReadOnly);
    process->waitForStarted(startWaitMs);
    if (process->state() == QProcess::NotRunning) {
        const ADBError error = ADBError::launchFailure(path, process->errorString());
        process->disconnect(this);
        process->deleteLater();
        throw error;
    }
    m_process = process;
    setRunning(true);
}

void LogStream::stop()
{
    // Text that arrived before the stop is kept; nothing of this run counts after it.
    flush();
    m_generation = QUuid::createUuid();
    if (m_process) {
        retire(m_process);
        m_process = nullptr;
    }
    setRunning(false);
}

void LogStream::setText(const QString &text)
{
    m_text = text;
    Q_EMIT textChanged();
    Q_EMIT textReset();
}

void LogStream::setPaused(bool paused)
{
    m_paused = paused;
    Q_EMIT pausedChanged();
}

void LogStream::setRunning(bool running)
{
    m_running = running;
    Q_EMIT runningChanged();
}

void LogStream::handleChunk(const QUuid &generation, const QString &chunk)
{
    if (generation != m_generation || m_paused || chunk.isEmpty())
        return;
    m_pending += chunk;
    // A batch bigger than the limit replaces the text anyway; keep only what survives.
    if (m_pending.size() > maxCharacters) {
        m_pending = m_pending.right(keptCharacters);
        m_pendingReplaces = true;
    }
    if (!m_batch.isActive())
        m_batch.start(batchIntervalMs);
}

void LogStream::flush()
{
    m_batch.stop();
    if (m_pending.isEmpty())
        return;
    bool reset = m_pendingReplaces;
    if (m_pendingReplaces)
        m_text = m_pending;
    else
        m_text += m_pending;
    if (m_text.size() > maxCharacters) {
        m_text = m_text.right(keptCharacters);
        reset = true;
    }
    const QString batch = std::exchange(m_pending, QString());
    m_pendingReplaces = false;
    Q_EMIT textChanged();
    if (reset)
        Q_EMIT textReset();
    else
        Q_EMIT appended(batch);
}

void LogStream::handleEnd(const QUuid &generation)
{
    if (generation != m_generation || !m_process)
        return;
    // The last words of a run that ended by itself belong to the text.
    handleChunk(generation, m_decoder.decode(m_process->readAllStandardOutput()) + m_decoder.finish());
    flush();
    setRunning(false);
}

void LogStream::retire(QProcess *process)
{
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Nobody reads the rest: a child that goes on writing meets a closed pipe.
    process->closeReadChannel(QProcess::StandardOutput);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->terminate();
    QTimer::singleShot(killGraceMs, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}
