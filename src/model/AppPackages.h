#pragma once

#include "AppModel.h"

// The installed apps of the selected device for its current Android user: the
// package lists, disabling and enabling (singly and in batches, each change read
// back from the device) and uninstalling.
class AppPackages
{
public:
    explicit AppPackages(AppModel &model);

    void loadPackages();
    void setFrozen(const QString &id, bool frozen);
    void setFrozenBatch(const QStringList &ids, bool frozen);
    void uninstall(const QString &id);

    // The body of setFrozen: checks the user, runs the change, reads the disabled
    // list back and verifies it.
    QCoro::Task<void> executeFrozen(QString id, bool frozen, QString serial, qint64 expectedUser);

    static QString userChangedMessage();
    static QString unverifiedMessage();

private:
    bool mayChangeApps() const;
    QCoro::Task<void> loadOperation(QString serial);
    QCoro::Task<void> batchOperation(QStringList ids, bool frozen, QString serial, qint64 expectedUser);
    QCoro::Task<void> uninstallOperation(QString id, QString serial);
    // Reads the current user and fails unless it is `expectedUser`.
    QCoro::Task<void> checkUser(QString serial, qint64 expectedUser);
    QCoro::Task<StringSet> readDisabled(QString serial, qint64 user);

    AppModel &m_model;
};
