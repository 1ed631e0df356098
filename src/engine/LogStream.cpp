/*
 * Feeds a child process's output through a decoder into a pending buffer, which a single-shot
 * timer flushes into the text as one batch. Each run has its own generation id, captured by its
 * signal handlers. Stopping or starting replaces the id, so late signals of an earlier run find a
 * mismatch and change nothing.
 */
#include "LogStream.h"

#include "ADBError.h"
#include "ProcessRegistry.h"
#include "TextParsing.h"

#include <QProcess>

LogStream::LogStream(QObject *parent) : QObject(parent)
{
    m_batch.setSingleShot(true);
    connect(&m_batch, &QTimer::timeout, this, &LogStream::flush);
}

// A run still going is handed to the registry, which ends it.
LogStream::~LogStream()
{
    stop();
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
    // Comes before the text is emptied, because stopping flushes the old run's pending text into
    // it.
    stop();
    setText(QString());
    setPaused(false);
    m_generation = QUuid::createUuid();
    m_decoder = Utf8Stream();

    auto *process = new QProcess(this);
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
    connect(process, &QProcess::errorOccurred, this, [this, generation, path](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            handleLaunchFailure(generation, path);
    });

    // Set, like running, before the launch: a failure reported from inside start() needs the
    // process here, and its running = false must not be overwritten afterwards.
    m_process = process;
    setRunning(true);
    ProcessRegistry::instance().start(process, QIODevice::ReadOnly);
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
    m_batch.stop();
    m_pending.clear();
    m_pendingReplaces = false;
    // Pending text is already dropped by now, even when the visible text stays the same.
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT textChanged();
    Q_EMIT textReset();
}

void LogStream::handleChunk(const QUuid &generation, const QString &chunk)
{
    if (generation != m_generation || m_paused || chunk.isEmpty())
        return;
    m_pending += chunk;
    // A batch bigger than the limit replaces the text anyway; keep only what survives.
    if (m_pending.size() > maxCharacters) {
        m_pending = lastCharacters(m_pending, keptCharacters);
        m_pendingReplaces = true;
    }
    // Later chunks do not restart the timer, so steady output still appears about every 30 ms.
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
    // For example, 190,000 characters plus a batch of 15,000 make 205,000 and are cut to about
    // 150,000; views then get a reset, as an append could not tell them what was removed.
    if (m_text.size() > maxCharacters) {
        m_text = lastCharacters(m_text, keptCharacters);
        reset = true;
    }
    // Emptied before the signals, so a slot that leads back here finds nothing to append twice.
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
    // Does not wait for the timer, so the text is complete before running turns false. The ended
    // process stays in m_process until the next stop() retires it.
    flush();
    setRunning(false);
}

void LogStream::handleLaunchFailure(const QUuid &generation, const QString &path)
{
    if (generation != m_generation || !m_process)
        return;
    // The error text is read while the process is still held, before it is handed over.
    const Message message = ADBError::launchFailure(path, m_process->errorString()).text();
    retire(m_process);
    m_process = nullptr;
    setRunning(false);
    Q_EMIT launchFailed(message);
}

void LogStream::retire(QProcess *process)
{
    ProcessRegistry::instance().retire(process, killGraceMs);
}
