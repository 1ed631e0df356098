#include "ServerControl.h"

#include "ADBError.h"
#include "ADBServerTools.h"
#include "BoundedProcess.h"
#include "ToolPaths.h"

#include <QPointer>

namespace {

// The report after a server action: adb's version as it wrote it (or our
// "Unavailable") and our port report, each shown in the interface language
// whenever the report is drawn. Built outside the coroutine: GCC 12 mishandles
// braced lists there.
Message serverReport(const QStringList &outputs, const Message &port)
{
    Message version = Message::ours(QStringLiteral("Unavailable"));
    for (const QString &output : outputs) {
        if (const auto found = ADBServerTools::version(output)) {
            version = Message::outside(*found);
            break;
        }
    }
    return Message::composed(QStringLiteral("ADB {0}\n{1}"), {version, port});
}

} // namespace

ServerControl::ServerControl(AppModel &model) : m_model(model)
{
}

void ServerControl::start()
{
    run(QStringLiteral("Start ADB Server"), ADBServerTools::startCommands());
}

void ServerControl::stop()
{
    run(QStringLiteral("Stop ADB Server"), ADBServerTools::stopCommands());
}

void ServerControl::restart()
{
    run(QStringLiteral("Restart ADB Server"), ADBServerTools::restartCommands());
}

QCoro::Task<ServerControl::PortReport> ServerControl::queryPort()
{
    const int port = ADBServerTools::serverPort();
    const BoundedResult lsof = co_await BoundedProcess::collect(
        ToolPaths::lsof(), ADBServerTools::listenerArguments(port), ADBServerTools::listenerQuerySeconds);
    co_return portReport(port, lsof);
}

ServerControl::PortReport ServerControl::portReport(int port, const BoundedResult &lsof)
{
    PortReport report;
    report.port = port;
    if (!lsof.text.isEmpty())
        report.listeners = ADBServerTools::listeningProcesses(lsof.text, port);
    report.status = lsof.started ? ADBServerTools::portStatus(report.listeners, port)
                                 : ADBServerTools::lsofUnavailableStatus(port);
    return report;
}

void ServerControl::run(const QString &title, const QList<QStringList> &commands)
{
    if (!m_model.riskAccepted() || m_model.busy() || m_model.riskPrompt())
        return;
    // Once the operation has released busy, the device list follows the server.
    m_model.perform(title, [this, commands] { return operation(commands); }, [this] { m_model.refresh(false); });
}

QCoro::Task<void> ServerControl::operation(QList<QStringList> commands)
{
    QPointer<AppModel> self(&m_model);
    QStringList outputs;
    std::optional<Message> firstError;
    int failures = 0;
    for (const QStringList &arguments : commands) {
        try {
            outputs << co_await m_model.text(arguments);
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            outputs << QString();
            ++failures;
            if (!firstError)
                firstError = errorMessage(error);
        }
    }
    const PortReport port = co_await queryPort();
    if (!self)
        co_return;
    const Message report = serverReport(outputs, port.status);
    m_model.setConnectionMessage(report);
    // The output keeps the report as it reads now.
    m_model.setOutput(outputs.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + report.shown());
    // Nothing the user asked for happened: say so instead of ": done".
    if (failures == commands.size() && firstError)
        throw ADBError(*firstError, ADBError::Kind::General);
}
