/*
 * Forwards calls to the model, except for the gate, which the command runner holds. A caller that
 * takes the gate must release it again.
 */
#include "ModelBackupHost.h"

#include "AppModel.h"
#include "CommandRunner.h"

ModelBackupHost::ModelBackupHost(AppModel &model, CommandRunner &runner) : m_model(model), m_runner(runner) {}

QCoro::Task<QString> ModelBackupHost::text(QStringList arguments, QString serial, double timeout, CancelToken cancel)
{
    return m_model.text(std::move(arguments), std::move(serial), std::nullopt, timeout, std::move(cancel));
}

QList<Device> ModelBackupHost::devices() const
{
    return m_model.devices();
}

bool ModelBackupHost::riskAccepted() const
{
    return m_model.riskAccepted();
}

bool ModelBackupHost::busy() const
{
    return m_model.busy();
}

QCoro::Task<bool> ModelBackupHost::refreshDevices()
{
    return m_model.refresh(false);
}

QCoro::Task<bool> ModelBackupHost::deviceLost(QString serial)
{
    return m_model.deviceLost(std::move(serial));
}

bool ModelBackupHost::takeGate(const Message &status)
{
    // A refused gate leaves the current status text untouched.
    if (!m_runner.takeGate())
        return false;
    m_model.setStatus(status);
    return true;
}

void ModelBackupHost::releaseGate(const Message &status)
{
    // The status is set before the gate opens, so it cannot overwrite the text of whoever takes
    // the gate next.
    m_model.setStatus(status);
    m_runner.releaseGate();
}
