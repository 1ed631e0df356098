#pragma once

#include "Utf8Stream.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class PtyProcess;

// The end of a transfer.
struct TransferOutcome {
    enum class Kind { Failed, Finished, Cancelled };
    Kind kind = Kind::Finished;
    QString message;  // for Failed, ready to show

    static TransferOutcome failed(const QString &message) { return {Kind::Failed, message}; }
    static TransferOutcome finished() { return {Kind::Finished, {}}; }
    static TransferOutcome cancelled() { return {Kind::Cancelled, {}}; }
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
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(double percent READ percent NOTIFY percentChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY detailChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString direction READ direction NOTIFY directionChanged)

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

    bool active() const { return m_active; }
    double percent() const { return m_percent; }
    const QString &detail() const { return m_detail; }
    const QString &name() const { return m_name; }
    const QString &direction() const { return m_direction; }

Q_SIGNALS:
    void activeChanged();
    void percentChanged();
    void detailChanged();
    void nameChanged();
    void directionChanged();

private:
    // How long a child may take to end after SIGTERM before it gets SIGKILL.
    static constexpr int killGraceMs = 500;

    void retireCurrent();
    void handleOutput(const QByteArray &bytes);
    void appendText(const QString &chunk);
    void handleEnd(int status);
    void setActive(bool active);
    void setPercent(double percent);
    void setDetail(const QString &detail);

    bool m_active = false;
    double m_percent = 0;
    QString m_detail;
    QString m_name;
    QString m_direction;
    bool m_cancelled = false;
    QString m_buffer;
    std::unique_ptr<PtyProcess> m_process;
    Completion m_completion;
    Utf8Stream m_decoder;
    QString m_unfinishedControl;  // an escape sequence cut off at the end of the last chunk
};
