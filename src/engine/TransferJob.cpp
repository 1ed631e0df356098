#include "TransferJob.h"

#include "AppLanguage.h"
#include "PtyProcess.h"
#include "TransferProgress.h"

#include <utility>

TransferOutcome TransferOutcome::failed(const QString &output, int exitStatus)
{
    return {Kind::Failed, TransferProgress::failure(output, exitStatus, false), output, exitStatus};
}

TransferJob::TransferJob(QObject *parent) : QObject(parent) {}

// A transfer still running when the job goes away is killed with it (the
// PtyProcess destructor), so no adb child outlives the application.
TransferJob::~TransferJob() = default;

void TransferJob::start(const QString &executable, const QStringList &arguments, const QString &name,
                        const QString &direction, Completion completion)
{
    // Replace the current transfer: nothing of it reaches the job's fields again.
    retireCurrent();
    m_cancelled = true;
    setActive(false);
    setPercent(0);
    setDetail(QString());
    m_buffer.clear();
    m_cancelled = false;

    setName(name);
    setDirection(direction);
    m_decoder = Utf8Stream();
    m_unfinishedControl.clear();
    m_completion = std::move(completion);
    setActive(true);

    auto process = std::make_unique<PtyProcess>();
    PtyProcess *raw = process.get();
    connect(raw, &PtyProcess::outputReady, this, [this, raw](const QByteArray &bytes) {
        if (m_process.get() == raw)
            handleOutput(bytes);
    });
    connect(raw, &PtyProcess::finished, this, [this, raw](int status) {
        if (m_process.get() == raw)
            handleEnd(status);
    });
    if (!raw->start(executable, arguments)) {
        const QString message = raw->errorString();
        setActive(false);
        const Completion done = std::exchange(m_completion, nullptr);
        if (done)
            done(TransferOutcome::failed(Message::outside(message)));
        return;
    }
    m_process = std::move(process);
}

void TransferJob::cancel()
{
    if (!m_active)
        return;
    m_cancelled = true;
    if (m_process)
        m_process->stopGracefully(killGraceMs);
}

QString TransferJob::progressText() const
{
    if (!m_active)
        return m_detail;
    QString text = L(m_direction) + QLatin1Char(' ') + m_name;
    if (m_percent > 0)
        text += QStringLiteral(u" \u00B7 ") + QString::asprintf("%.0f%%", m_percent);
    return text;
}

void TransferJob::retireCurrent()
{
    if (!m_process)
        return;
    PtyProcess *old = m_process.release();
    old->disconnect(this);
    // Kept as a child until it has ended, so it dies with the job at the latest.
    old->setParent(this);
    // Its caller learns that it was cancelled once it has really ended (the
    // partial file is complete by then), queued: never from inside start(), and
    // without touching the fields, which belong to the new transfer by now.
    const Completion done = std::exchange(m_completion, nullptr);
    connect(
        old, &PtyProcess::finished, this,
        [old, done] {
            old->deleteLater();
            if (done)
                done(TransferOutcome::cancelled());
        },
        Qt::QueuedConnection);
    old->stopGracefully(killGraceMs);
}

void TransferJob::handleOutput(const QByteArray &bytes)
{
    const QString decoded = m_unfinishedControl + m_decoder.decode(bytes);
    appendText(TransferProgress::withoutTerminalControls(decoded, &m_unfinishedControl));
}

void TransferJob::appendText(const QString &chunk)
{
    if (chunk.isEmpty())
        return;
    const QList<double> found = TransferProgress::percents(chunk);
    if (!found.isEmpty())
        setPercent(found.last());
    m_buffer += chunk;
    if (m_buffer.size() > bufferLimit)
        m_buffer = lastCharacters(m_buffer, bufferKept);
    setDetail(TransferProgress::summary(m_buffer));
}

void TransferJob::handleEnd(int status)
{
    // Called from the process's own signal: it is deleted once that returns.
    m_process.release()->deleteLater();
    // An unfinished character at the very end becomes a replacement character;
    // an unfinished escape sequence is dropped.
    appendText(m_decoder.finish());
    m_unfinishedControl.clear();

    setActive(false);
    TransferOutcome outcome;
    if (m_cancelled) {
        setDetail(L(QStringLiteral("Cancelled")));
        outcome = TransferOutcome::cancelled();
    } else if (status != 0) {
        outcome = TransferOutcome::failed(m_buffer, status);
    } else {
        setPercent(100);
        setDetail(L(QStringLiteral("Finished")));
        outcome = TransferOutcome::finished();
    }
    const Completion done = std::exchange(m_completion, nullptr);
    if (done)
        done(outcome);
}
