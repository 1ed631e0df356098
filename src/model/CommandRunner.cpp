/*
 * Runs adb commands for the model and decides when a user operation may start. An operation takes
 * the busy gate in perform(), starts on the next turn of the event loop, calls text() for its adb
 * work, and ends in runOperation(), which sets the status, opens the gate and reports the result.
 * Recorded commands stay in m_running while they are under way, so that shut-down can still log
 * them. Because the model can be destroyed during any wait, the coroutines watch it through a
 * QPointer and touch no member once it is gone.
 */
#include "CommandRunner.h"

#include "ADBError.h"
#include "AppSettings.h"
#include "CommandAuditor.h"
#include "ConnectOutcome.h"
#include "TextParsing.h"
#include "WirelessBookmarks.h"

#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

QString trimmedText(const QByteArray &bytes)
{
    return TextParsing::decodeUtf8(bytes).trimmed();
}

}

CommandRunner::CommandRunner(AppModel &model, QSettings *riskDefaults) : m_model(model), m_riskDefaults(riskDefaults)
{
    // Until the stored answer is true, takeGate() refuses every operation; the prompt set here is
    // what confirmRisk() later needs to find.
    const bool accepted = riskStore().value(QStringLiteral("riskAcknowledged"), false).toBool();
    m_model.setRiskAccepted(accepted);
    if (!accepted)
        m_model.setRiskPrompt(RiskPrompt());
}

QSettings &CommandRunner::riskStore() const
{
    return m_riskDefaults ? *m_riskDefaults : AppSettings::store();
}

QCoro::Task<QString> CommandRunner::text(QStringList arguments, std::optional<QString> serial,
                                         std::optional<QString> input, double timeout,
                                         std::optional<CancelToken> cancel, AppModel::Audit audit, bool *stopped,
                                         std::optional<ADBError> *lineFailure)
{
    QPointer<AppModel> self(&m_model);
    // Shared between this coroutine and m_running: endRunningCommands() may write the entry first,
    // and the `recorded` flag in the same object then stops a second one.
    const auto running = std::make_shared<Running>(Running{arguments, serial, QDateTime::currentDateTime()});
    if (audit == AppModel::Audit::Recorded)
        m_running.append(running);
    QByteArray bytes;
    bool stoppedAtCeiling = false;
    std::optional<ADBError> statusFailure;
    std::exception_ptr failure;
    try {
        const QString path = m_model.adbPath();
        QStringList processArguments = arguments;
        // Only the outcome check sees the "-s" form. The shell and the audit log get the serial
        // separately from the arguments.
        if (serial)
            processArguments = QStringList{QStringLiteral("-s"), *serial} + arguments;
        // Built apart: GCC 12 miscompiles conditional temporaries inside co_await.
        const CancelToken token = cancel ? *cancel : m_model.lifetime();
        const ADBEngine::Use use = stopped ? ADBEngine::Use::Shown : ADBEngine::Use::Read;
        const DeviceShell::LineStatus lineStatus =
            lineFailure ? DeviceShell::LineStatus::Result : DeviceShell::LineStatus::Failure;
        const ADBEngine::Output output = co_await m_model.shell().run(path, serial, arguments, input, timeout,
                                                                      std::nullopt, token, use, lineStatus);
        statusFailure = co_await ADBEngine::statusFailure(output.status, output);
        ConnectOutcome::check(processArguments, output);
        // A failed line's words are its error; its output is only what it printed.
        bytes = statusFailure ? output.out : output.result();
        stoppedAtCeiling = output.stopped;
    } catch (...) {
        // The exception is kept, not passed on at once, so that a failed command also leaves
        // m_running and gets its audit entry.
        failure = std::current_exception();
    }
    if (!self)
        throw ADBError::cancelled();

    if (audit == AppModel::Audit::Recorded) {
        m_running.removeOne(running);
        // Exit code 1 covers three cases: an exception, output cut at the ceiling, and a shell
        // line whose status is handed to the caller through `lineFailure`.
        record(*running, failure || stoppedAtCeiling || statusFailure ? 1 : 0);
    }
    // Only a command that succeeded may stamp or save its address: a refused
    // connection is not a "last connected" moment.
    if (failure)
        std::rethrow_exception(failure);
    wirelessBookkeeping(arguments);
    if (stopped)
        *stopped = stoppedAtCeiling;
    if (lineFailure)
        *lineFailure = std::move(statusFailure);
    // The copy costs milliseconds per MiB, more where fresh memory is slow to map.
    if (bytes.size() > ADBEngine::decodeOnWorkerAbove)
        co_return co_await QtConcurrent::run(trimmedText, bytes);
    co_return trimmedText(bytes);
}

void CommandRunner::record(Running &command, qint64 exitCode)
{
    if (command.recorded)
        return;
    command.recorded = true;
    // A command without a serial is logged under the device selected at this moment, or under an
    // empty name when there is none.
    m_model.auditor()->record(command.arguments, command.serial ? *command.serial : m_model.selected().value_or(QString()),
                              exitCode, command.startedAt, QDateTime::currentDateTime());
}

void CommandRunner::endRunningCommands()
{
    // The list is emptied before the loop, and each entry is marked as recorded. The order of the
    // three steps matters: the entries must exist before the flush writes the log.
    for (const std::shared_ptr<Running> &command : std::exchange(m_running, {}))
        record(*command, 1);
    ADBEngine::endAllRuns();
    m_model.auditor()->flush();
}

void CommandRunner::wirelessBookkeeping(const QStringList &arguments)
{
    // Not "pair": a pairing address is not a connection address (Android 11 and
    // later pair on a port of their own), so it could never reconnect.
    static const QStringList subcommands = {QStringLiteral("connect"), QStringLiteral("disconnect")};
    if (arguments.isEmpty() || !subcommands.contains(arguments.first()))
        return;
    WirelessBookmarks *wireless = m_model.wireless();
    // The first argument that parses as an endpoint is the address, and the search ends there; the
    // others are passed over.
    for (const QString &argument : arguments) {
        QString address;
        try {
            address = ADBEngine::endpoint(argument);
        } catch (const ADBError &) {
            continue;
        }
        const auto &saved = wireless->devices();
        const bool known = std::any_of(saved.cbegin(), saved.cend(),
                                       [&](const SavedWirelessDevice &entry) { return entry.address == address; });
        if (known) {
            wireless->markConnected(address, QDateTime::currentDateTime());
        } else {
            try {
                // The adb command has already succeeded, so a bookmark that cannot be saved must
                // not turn it into a failure.
                wireless->save(address, QString(), QString());
            } catch (const ADBError &) {
            }
        }
        return;
    }
}

bool CommandRunner::takeGate()
{
    // Nothing is awaited between this test and setBusy(), so two callers on the model's thread
    // cannot both get the gate.
    if (!m_model.riskAccepted() || m_model.busy())
        return false;
    m_model.setBusy(true);
    return true;
}

void CommandRunner::releaseGate()
{
    m_model.setBusy(false);
}

void CommandRunner::perform(const QString &title, AppModel::Operation operation, std::function<void()> afterward)
{
    // A refused call leaves no trace: the status stays as it was, and neither the operation nor
    // `afterward` runs.
    if (!takeGate())
        return;
    m_model.setStatus(title);
    // The body starts after perform() has returned, as callers expect.
    QTimer::singleShot(0, &m_model, [this, title, operation = std::move(operation), afterward = std::move(afterward)] {
        // The lambda is gone once the timer has fired, so runOperation() takes its parameters by
        // value and keeps them in its own frame across the waits.
        runOperation(title, operation, afterward);
    });
}

QCoro::Task<void> CommandRunner::runOperation(QString title, AppModel::Operation operation,
                                              std::function<void()> afterward)
{
    QPointer<AppModel> self(&m_model);
    std::optional<Message> failure;
    try {
        co_await operation();
    } catch (const std::exception &error) {
        failure = errorMessage(error);
    } catch (...) {
        failure = Message::ours(QStringLiteral("The operation failed."));
    }
    // With the model gone there is no gate to release and nobody to tell.
    if (!self)
        co_return;
    if (failure) {
        m_model.setError(*failure);
        m_model.setStatus(Message::outcome(title, false));
    } else {
        m_model.setStatus(Message::outcome(title, true));
    }
    // The gate opens before the signal and the callback, so that either of them can start the next
    // operation with perform().
    releaseGate();
    Q_EMIT m_model.operationFinished(title, !failure);
    if (afterward)
        afterward();
}

void CommandRunner::command(const QString &title, const QStringList &arguments, double timeout)
{
    if (title == QLatin1String("Shell")) {
        // The leading word is dropped and the rest joined, because requestShell() adds "shell"
        // itself: {"shell", "ls", "-l"} becomes "ls -l". Fewer than two arguments give an empty
        // line, which it ignores.
        requestShell(arguments.size() < 2 ? QString() : arguments.mid(1).join(QLatin1Char(' ')));
        return;
    }
    if (!m_model.selected())
        return;
    // Copied now, so that a later change of selection cannot send the command to another device.
    const QString serial = *m_model.selected();
    perform(title, [this, arguments, serial, timeout] { return commandOperation(arguments, serial, timeout); }, {});
}

QCoro::Task<void> CommandRunner::commandOperation(QStringList arguments, QString serial, double timeout)
{
    QPointer<AppModel> self(&m_model);
    bool stopped = false;
    // Passing &stopped asks for output meant for showing, which may be cut. The message set with
    // the output then tells the user so.
    const QString result =
        co_await text(arguments, serial, std::nullopt, timeout, std::nullopt, AppModel::Audit::Recorded, &stopped);
    if (self)
        m_model.setOutput(result, stopped ? ADBEngine::stoppedMessage(ADBEngine::shownCeiling) : Message());
}

void CommandRunner::requestShell(const QString &line)
{
    // perform() tests the first two conditions again. The open prompt, the missing selection and
    // the device that is not ready are turned away only here.
    if (!m_model.riskAccepted() || m_model.busy() || m_model.riskPrompt() || !m_model.selected())
        return;
    const QString serial = *m_model.selected();
    if (!m_model.deviceReady() || line.isEmpty())
        return;
    perform(QStringLiteral("Shell"), [this, line, serial] { return shellOperation(line, serial); }, {});
}

QCoro::Task<void> CommandRunner::shellOperation(QString line, QString serial)
{
    QPointer<AppModel> self(&m_model);
    QStringList arguments;
    // The line stays one single argument, so the device's shell does the splitting and quoting,
    // not this program.
    arguments << QStringLiteral("shell") << line;
    bool stopped = false;
    const QString result = co_await text(arguments, serial, std::nullopt, AppModel::shellTimeout, std::nullopt,
                                         AppModel::Audit::Recorded, &stopped);
    if (self)
        m_model.setOutput(result, stopped ? ADBEngine::stoppedMessage(ADBEngine::shownCeiling) : Message());
}

void CommandRunner::confirmRisk(const QString &phrase)
{
    // The phrase counts only while the prompt is open and no operation runs; otherwise nothing
    // changes.
    if (!RiskPrompt::accepts(phrase) || !m_model.riskPrompt() || m_model.busy())
        return;
    QSettings &store = riskStore();
    store.setValue(QStringLiteral("riskAcknowledged"), true);
    // The answer is stored before the gate opens, so the constructor finds it at the next start.
    AppSettings::save(store);
    m_model.setRiskAccepted(true);
    m_model.setRiskPrompt(std::nullopt);
    m_model.setStatus(QStringLiteral("I understand the risks"));
}
