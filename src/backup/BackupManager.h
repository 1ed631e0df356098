#pragma once

#include "BackupRecord.h"
#include "Observable.h"

#include <QList>
#include <QObject>

class QSettings;

using BackupRecordList = QList<BackupRecord>;

// Backup profiles, history, the monitor and the running backup, owned by the model.
class BackupManager : public QObject
{
    Q_OBJECT
    NERAV_PROPERTY(BackupRecordList, history, setHistory)
    NERAV_PROPERTY(bool, running, setRunning)
    NERAV_PROPERTY(QString, message, setMessage)

public:
    static constexpr auto profilesKey = "backupProfiles";
    static constexpr auto historyKey = "backupHistory";
    static constexpr qsizetype historyLimit = 30;

    explicit BackupManager(QSettings *store = nullptr, QObject *parent = nullptr);

    bool monitoring() const { return m_monitoring; }
    void startMonitoring();
    void stopMonitoring();
    void cancel();

private:
    QSettings &store() const;

    QSettings *m_store;
    bool m_monitoring = false;
};
