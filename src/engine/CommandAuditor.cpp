#include "CommandAuditor.h"

#include "AppSettings.h"

#include <QSettings>

CommandAuditor::CommandAuditor(QSettings *store, QObject *parent) : QObject(parent), m_store(store)
{
    // A damaged or foreign value reads as an empty log and stays untouched until
    // the next record or clear replaces it.
    const QVariant stored = this->store().value(QLatin1String(key));
    if (stored.typeId() == QMetaType::QByteArray) {
        if (auto entries = AuditLog::fromJson(stored.toByteArray()))
            m_entries = entries->mid(0, limit);
    }
}

QSettings &CommandAuditor::store() const
{
    return m_store ? *m_store : AppSettings::store();
}

void CommandAuditor::record(const QStringList &arguments, const QString &device, qint64 exitCode,
                            const QDateTime &startedAt, const QDateTime &finishedAt)
{
    AuditEntry entry;
    entry.id = QUuid::createUuid();
    entry.date = finishedAt;
    entry.device = device;
    entry.command = AuditLog::describe(arguments);
    entry.exitCode = exitCode;
    entry.duration = double(startedAt.msecsTo(finishedAt)) / 1000.0;
    entry.category = AuditLog::category(arguments);
    m_entries.prepend(entry);
    if (m_entries.size() > limit)
        m_entries.resize(limit);
    save();
    Q_EMIT entriesChanged();
}

void CommandAuditor::clear()
{
    m_entries.clear();
    save();
    Q_EMIT entriesChanged();
}

QList<AuditEntry> CommandAuditor::filtered(const QString &query, const QString &device) const
{
    QList<AuditEntry> result;
    for (const AuditEntry &entry : m_entries) {
        if (AuditLog::matches(entry, query, device))
            result.append(entry);
    }
    return result;
}

QString CommandAuditor::exportText() const
{
    return AuditLog::csv(m_entries);
}

void CommandAuditor::save()
{
    store().setValue(QLatin1String(key), AuditLog::toJson(m_entries));
}
