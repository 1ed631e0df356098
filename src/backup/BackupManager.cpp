#include "BackupManager.h"

#include "AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

BackupManager::BackupManager(QSettings *store, QObject *parent) : QObject(parent), m_store(store)
{
    m_message = QStringLiteral("No backup running");
    const QVariant stored = this->store().value(QLatin1String(historyKey));
    if (stored.typeId() != QMetaType::QByteArray)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray());
    if (!document.isArray())
        return;
    BackupRecordList history;
    for (const QJsonValue &value : document.array()) {
        auto record = BackupRecord::fromJson(value);
        if (!record)
            return;
        history.append(*record);
    }
    m_history = history.mid(0, historyLimit);
}

QSettings &BackupManager::store() const
{
    return m_store ? *m_store : AppSettings::store();
}

void BackupManager::startMonitoring()
{
    m_monitoring = true;
}

void BackupManager::stopMonitoring()
{
    m_monitoring = false;
}

void BackupManager::cancel()
{
}
