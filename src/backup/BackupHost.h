#pragma once

#include "CancelToken.h"
#include "Device.h"
#include "Message.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

// What backups need from the application that runs them: its adb command road,
// its device list and risk state, and the one busy gate that keeps a backup and
// a user operation apart. The application model provides it; the manager holds
// it weakly, so a run that outlives it stops touching it. GUI thread only.
class BackupHost : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // One adb command on `serial` through the application's command runner: one
    // audit entry, the time-out, and `cancel` stopping the child. Returns the
    // trimmed output or throws the runner's error unchanged.
    virtual QCoro::Task<QString> text(QStringList arguments, QString serial, double timeout, CancelToken cancel) = 0;

    virtual QList<Device> devices() const = 0;
    virtual bool riskAccepted() const = 0;
    // Whether the busy gate is held, by a user operation or by a backup.
    virtual bool busy() const = 0;

    // Renews the device list without reporting a failure. True when this call
    // read the list.
    virtual QCoro::Task<bool> refreshDevices() = 0;
    // Whether `serial` has left: the list, read afresh even while the gate is
    // held (unrecorded), does not show it ready. False when it could not be read.
    virtual QCoro::Task<bool> deviceLost(QString serial) = 0;

    // Takes the busy gate and shows `status`; false, changing nothing, while the
    // gate is held or the risks are not acknowledged.
    virtual bool takeGate(const Message &status) = 0;
    // Shows `status`, then frees the gate.
    virtual void releaseGate(const Message &status) = 0;
};
