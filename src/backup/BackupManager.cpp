#include "BackupManager.h"

#include "AppSettings.h"
#include "StoredJson.h"

#include <QSettings>

BackupManager::BackupManager(QSettings *store, QObject *parent) : QObject(parent), m_store(store)
{
    m_message = QStringLiteral("No backup running");
    // Element by element: a damaged record costs only itself.
    m_history = StoredJson::readList(this->store().value(QLatin1String(historyKey)), BackupRecord::fromJson,
                                     historyLimit);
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
