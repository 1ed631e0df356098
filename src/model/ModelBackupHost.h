#pragma once

#include "BackupHost.h"

class AppModel;
class CommandRunner;

// The model's side of the backups: commands through the command runner (audited
// like every user command), the model's device list and risk state, and the
// runner's busy gate.
class ModelBackupHost : public BackupHost
{
    Q_OBJECT
public:
    ModelBackupHost(AppModel &model, CommandRunner &runner);

    QCoro::Task<QString> text(QStringList arguments, QString serial, double timeout, CancelToken cancel) override;
    QList<Device> devices() const override;
    bool riskAccepted() const override;
    bool busy() const override;
    QCoro::Task<bool> refreshDevices() override;
    QCoro::Task<bool> deviceLost(QString serial) override;
    bool takeGate(const Message &status) override;
    void releaseGate(const Message &status) override;

private:
    AppModel &m_model;
    CommandRunner &m_runner;
};
