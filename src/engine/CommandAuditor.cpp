#include "CommandAuditor.h"

#include "AppSettings.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>

CommandAuditor::CommandAuditor(QSettings *store, QObject *parent) : QObject(parent), m_store(store)
{
    m_saveTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early.
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_saveTimer, &QTimer::timeout, this, &CommandAuditor::flush);
    if (auto *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &CommandAuditor::flush);
    // Read element by element: a damaged entry costs only itself, a foreign value
    // reads as an empty log. Either stays untouched until the next record or
    // clear writes the log.
    const QVariant stored = this->store().value(QLatin1String(key));
    if (stored.typeId() == QMetaType::QByteArray)
        m_entries = AuditLog::fromJson(stored.toByteArray(), limit);
}

CommandAuditor::~CommandAuditor()
{
    flush();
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
    scheduleSave();
    Q_EMIT entriesChanged();
}

void CommandAuditor::clear()
{
    m_entries.clear();
    scheduleSave();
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

void CommandAuditor::scheduleSave()
{
    m_unsaved = true;
    if (m_saveTimer.isActive())
        return;
    const qint64 since = m_sinceSave.isValid() ? m_sinceSave.elapsed() : qint64(writeIntervalMs);
    m_saveTimer.start(int(std::clamp<qint64>(writeIntervalMs - since, 0, writeIntervalMs)));
}

void CommandAuditor::flush()
{
    m_saveTimer.stop();
    if (!m_unsaved)
        return;
    m_unsaved = false;
    QSettings &settings = store();
    settings.setValue(QLatin1String(key), AuditLog::toJson(m_entries));
    // Written now rather than at QSettings' next turn, so the file too is
    // rewritten at most once a second.
    settings.sync();
    m_sinceSave.start();
}
