#pragma once

#include "Message.h"
#include "Observable.h"
#include "Utf8Stream.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class PtyProcess;

// The end of a transfer.
struct TransferOutcome {
    enum class Kind { Failed, Finished, Cancelled };
    Kind kind = Kind::Finished;
    Message message;  // for Failed: TransferProgress::failure of what adb printed, or why it did not start
    // For Failed after adb ran: the end of its output and its exit status, so
    // that the caller can tell the failure again once it knows whether the
    // device is still there.
    QString output;
    std::optional<int> exitStatus;

    static TransferOutcome failed(const Message &message) { return {Kind::Failed, message, {}, std::nullopt}; }
    static TransferOutcome failed(const QString &output, int exitStatus);
    static TransferOutcome finished() { return {Kind::Finished, {}, {}, std::nullopt}; }
    static TransferOutcome cancelled() { return {Kind::Cancelled, {}, {}, std::nullopt}; }
    bool operator==(const TransferOutcome &other) const
    {
        return kind == other.kind && (kind != Kind::Failed || message == other.message);
    }
};

// The single push or pull with live progress. adb prints its "[ 42%]" progress
// only to a terminal, so the child's output goes to a pseudo-terminal.
class TransferJob : public QObject
{
    Q_OBJECT
    // What the progress strip shows; each tells its observers only when it changes.
    NERAV_PROPERTY(bool, active, setActive)
    NERAV_PROPERTY(double, percent, setPercent)
    NERAV_PROPERTY(QString, detail, setDetail)
    NERAV_PROPERTY(QString, name, setName)
    NERAV_PROPERTY(QString, direction, setDirection)

public:
    using Completion = std::function<void(const TransferOutcome &)>;
    static constexpr qsizetype bufferLimit = 4000;
    static constexpr qsizetype bufferKept = 2000;

    explicit TransferJob(QObject *parent = nullptr);
    ~TransferJob() override;

    // Replaces any current transfer: its process is ended and, once it has ended,
    // its completion gets `cancelled` (queued; the job's fields belong to the new
    // transfer). Every failure, a launch failure included, arrives through
    // `completion`, which is called at most once, on the GUI thread, after
    // `active` is false.
    void start(const QString &executable, const QStringList &arguments, const QString &name,
               const QString &direction, Completion completion);

    // SIGTERM, then SIGKILL if the child is still alive after a short grace.
    void cancel();

    QString progressText() const;

private:
    // How long a child may take to end after SIGTERM before it gets SIGKILL.
    static constexpr int killGraceMs = 500;

    void retireCurrent();
    void handleOutput(const QByteArray &bytes);
    void appendText(const QString &chunk);
    void handleEnd(int status);

    bool m_cancelled = false;
    QString m_buffer;
    std::unique_ptr<PtyProcess> m_process;
    Completion m_completion;
    Utf8Stream m_decoder;
    QString m_unfinishedControl;  // an escape sequence cut off at the end of the last chunk
};
