#pragma once

#include "AppModel.h"

#include <memory>

class QSettings;

// The command runner: the one road from a page to an adb child process and back.
// `text` runs one command and records it in the audit log; `perform` runs one
// user operation under the busy and risk gates; `command` and `requestShell` are
// the two ready-made operations; `confirmRisk` opens the risk gate. The runner
// owns `busy`: user operations and backups take the one busy gate through it.
class CommandRunner
{
public:
    // `riskDefaults` holds "riskAcknowledged"; null means the application store.
    CommandRunner(AppModel &model, QSettings *riskDefaults);

    // With `stopped`, the output is for showing: it has the shown ceiling, and
    // `stopped` tells whether the command was stopped there (recorded as failed).
    // With `lineFailure`, a shell line that ran and ended with a non-zero status
    // gives its output, and the failure that status would have thrown goes there
    // (recorded as failed).
    QCoro::Task<QString> text(QStringList arguments, std::optional<QString> serial, std::optional<QString> input,
                              double timeout, std::optional<CancelToken> cancel, AppModel::Audit audit,
                              bool *stopped = nullptr, std::optional<ADBError> *lineFailure = nullptr);
    void perform(const QString &title, AppModel::Operation operation, std::function<void()> afterward);
    // The one busy gate, taken by perform() and by a backup run: false, changing
    // nothing, while it is held or the risks are not acknowledged.
    bool takeGate();
    void releaseGate();
    void command(const QString &title, const QStringList &arguments, double timeout);
    void requestShell(const QString &line);
    void confirmRisk(const QString &phrase);

    // At shut-down, whose event loop no longer resumes them: every recorded
    // command still running is recorded as failed (exit code 1), every run's
    // child is ended and its working folder removed, and the audit log is written.
    void endRunningCommands();

private:
    // A recorded command under way; `recorded` once its audit entry is written.
    struct Running {
        QStringList arguments;
        std::optional<QString> serial;
        QDateTime startedAt;
        bool recorded = false;
    };
    void record(Running &command, qint64 exitCode);

    QSettings &riskStore() const;
    QCoro::Task<void> runOperation(QString title, AppModel::Operation operation, std::function<void()> afterward);
    QCoro::Task<void> commandOperation(QStringList arguments, QString serial, double timeout);
    QCoro::Task<void> shellOperation(QString line, QString serial);
    void wirelessBookkeeping(const QStringList &arguments);

    AppModel &m_model;
    QSettings *m_riskDefaults;
    QList<std::shared_ptr<Running>> m_running;
};
