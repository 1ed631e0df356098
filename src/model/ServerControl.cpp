#include "ServerControl.h"

#include "ADBError.h"
#include "ADBServerTools.h"
#include "BoundedProcess.h"
#include "ToolPaths.h"

#include <QPointer>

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
    const BoundedResult lsof = co_await BoundedProcess::collect(
        ToolPaths::lsof(), ADBServerTools::listenerArguments(ADBServerTools::defaultPort),
        ADBServerTools::listenerQuerySeconds);
    PortReport report;
    if (!lsof.text.isEmpty())
        report.listeners = ADBServerTools::listeningProcesses(lsof.text, ADBServerTools::defaultPort);
    report.status = lsof.started ? ADBServerTools::portStatus(report.listeners, ADBServerTools::defaultPort)
                                 : ADBServerTools::lsofUnavailableStatus(ADBServerTools::defaultPort);
    co_return report;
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
    std::optional<QString> firstError;
    TextOrigin firstOrigin = TextOrigin::Ours;
    int failures = 0;
    for (const QStringList &arguments : commands) {
        try {
            outputs << co_await m_model.text(arguments);
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            outputs << QString();
            ++failures;
            if (!firstError) {
                firstError = describeError(error);
                firstOrigin = errorOrigin(error);
            }
        }
    }
    const PortReport port = co_await queryPort();
    if (!self)
        co_return;
    QString version = QStringLiteral("Unavailable");
    for (const QString &output : std::as_const(outputs)) {
        if (const auto found = ADBServerTools::version(output)) {
            version = *found;
            break;
        }
    }
    // adb's version text and a port report already in the interface language.
    m_model.setConnectionMessage(QStringLiteral("ADB ") + version + QLatin1Char('\n') + port.status,
                                 TextOrigin::Outside);
    m_model.setOutput(outputs.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + m_model.connectionMessage());
    // Nothing the user asked for happened: say so instead of ": done".
    if (failures == commands.size() && firstError)
        throw firstOrigin == TextOrigin::Outside ? ADBError::toolOutput(*firstError) : ADBError(*firstError);
}
