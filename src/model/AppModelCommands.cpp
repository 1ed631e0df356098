// The command runner: the one road from a page to an adb child process and back.
#include "AppModel.h"

#include "ADBError.h"
#include "CommandAuditor.h"
#include "TextParsing.h"
#include "WirelessBookmarks.h"

#include <QPointer>
#include <QTimer>

// Runs adb commands and user operations and publishes their results. A titled request goes through
// perform(), which takes the busy gate and posts runOperation() to the event loop; the operation
// then awaits text(), which runs adb, records the command and throws on failure. runOperation()
// turns that exception into the error and status texts and releases the gate. Each coroutine here
// holds a QPointer and touches no member after a wait in which the model was destroyed.
QCoro::Task<QString> AppModel::text(QStringList arguments, std::optional<QString> serial,
                                    std::optional<QString> input, double timeout,
                                    std::optional<CancelToken> cancel)
{
    QPointer<AppModel> self(this);
    const QDateTime startedAt = QDateTime::currentDateTime();
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        // Resolved inside the try, so a missing adb is also recorded in the audit log as a failed
        // command.
        const QString path = adbPath();
        QStringList processArguments = arguments;
        if (serial)
            processArguments = QStringList{QStringLiteral("-s"), *serial} + arguments;
        // Built apart: GCC 12 miscompiles conditional temporaries inside co_await.
        const CancelToken token = cancel ? *cancel : m_lifetime;
        bytes = co_await m_engine.run(path, processArguments, input, timeout, std::nullopt, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw ADBError::cancelled();

    // The entry holds the arguments without the "-s serial" prefix. A command given no serial,
    // such as "devices -l", is entered under the device selected when it ends, or under an empty
    // serial when there is none.
    m_auditor->record(arguments, serial ? *serial : m_selected.value_or(QString()), failure ? 1 : 0, startedAt,
                      QDateTime::currentDateTime());
    // Only a command that succeeded may stamp or save its address: a refused
    // connection is not a "last connected" moment.
    if (failure)
        std::rethrow_exception(failure);
    wirelessBookkeeping(arguments);
    co_return TextParsing::decodeUtf8(bytes).trimmed();
}

void AppModel::wirelessBookkeeping(const QStringList &arguments)
{
    static const QStringList subcommands = {QStringLiteral("connect"), QStringLiteral("pair"),
                                            QStringLiteral("disconnect")};
    if (arguments.isEmpty() || !subcommands.contains(arguments.first()))
        return;
    for (const QString &argument : arguments) {
        QString address;
        try {
            address = ADBEngine::endpoint(argument);
        } catch (const ADBError &) {
            // An argument that endpoint() refuses is passed over; the first one it accepts is
            // recorded and ends the loop.
            continue;
        }
        const auto &saved = m_wireless->devices();
        const bool known = std::any_of(saved.cbegin(), saved.cend(),
                                       [&](const SavedWirelessDevice &entry) { return entry.address == address; });
        if (known) {
            m_wireless->markConnected(address, QDateTime::currentDateTime());
        } else {
            // The adb command has already succeeded, so an ADBError from saving must not make
            // text() throw.
            try {
                m_wireless->save(address, QString(), QString());
            } catch (const ADBError &) {
            }
        }
        return;
    }
}

void AppModel::perform(const QString &title, Operation operation, std::function<void()> afterward)
{
    if (!m_riskAccepted || m_busy)
        return;
    // Taken before the posted body starts, so a second perform() call in between is refused.
    setBusy(true);
    setStatus(title);
    // The body starts after perform() has returned, as callers expect.
    QTimer::singleShot(0, this, [this, title, operation = std::move(operation), afterward = std::move(afterward)] {
        // The coroutine copies its arguments into its own frame, which it needs because this
        // lambda may be gone before the operation ends.
        runOperation(title, operation, afterward);
    });
}

QCoro::Task<void> AppModel::runOperation(QString title, Operation operation, std::function<void()> afterward)
{
    QPointer<AppModel> self(this);
    std::optional<QString> failure;
    try {
        co_await operation();
    } catch (const std::exception &error) {
        failure = describeError(error);
    } catch (...) {
        failure = QStringLiteral("The operation failed.");
    }
    if (!self)
        co_return;
    if (failure) {
        setError(*failure);
        setStatus(title + QStringLiteral(": failed"));
    } else {
        setStatus(title + QStringLiteral(": done"));
    }
    // Released before the signal and `afterward`, so either may start the next perform(); both
    // also run after a failure.
    setBusy(false);
    Q_EMIT operationFinished(title, !failure);
    if (afterward)
        afterward();
}

void AppModel::command(const QString &title, const QStringList &arguments, double timeout)
{
    if (title == QLatin1String("Shell")) {
        // The leading "shell" is dropped and the rest joined: {"shell", "ls", "-l"} becomes "ls
        // -l". Fewer than two arguments give an empty line, which requestShell() refuses. The run
        // is limited by shellTimeout, not by `timeout`.
        requestShell(arguments.size() < 2 ? QString() : arguments.mid(1).join(QLatin1Char(' ')));
        return;
    }
    if (!m_selected)
        return;
    const QString serial = *m_selected;
    perform(title, [this, arguments, serial, timeout] { return commandOperation(arguments, serial, timeout); });
}

QCoro::Task<void> AppModel::commandOperation(QStringList arguments, QString serial, double timeout)
{
    QPointer<AppModel> self(this);
    const QString result = co_await text(arguments, serial, std::nullopt, timeout);
    if (self)
        setOutput(result);
}

void AppModel::requestShell(const QString &line)
{
    if (!m_riskAccepted || m_busy || m_riskPrompt || !m_selected)
        return;
    const QString serial = *m_selected;
    if (!deviceReady() || line.isEmpty())
        return;
    perform(QStringLiteral("Shell"), [this, line, serial] { return shellOperation(line, serial); });
}

QCoro::Task<void> AppModel::shellOperation(QString line, QString serial)
{
    QPointer<AppModel> self(this);
    QStringList arguments;
    arguments << QStringLiteral("shell") << line;
    const QString result = co_await text(arguments, serial, std::nullopt, shellTimeout);
    if (self)
        setOutput(result);
}
