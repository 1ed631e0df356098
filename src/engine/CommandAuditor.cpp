#include "CommandAuditor.h"

#include "AppSettings.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QMutex>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

struct CommandAuditor::Writes {
    QMutex lock;
    quint64 written = 0;  // generation of the log last written
};

namespace {

// The log as the stored value. Its callers write it out at once rather than at
// QSettings' next turn, so the file too is rewritten at most once a second.
void setLog(QSettings &settings, const QByteArray &json)
{
    settings.setValue(QLatin1String(CommandAuditor::key), json);
}

} // namespace

CommandAuditor::CommandAuditor(QSettings *store, QObject *parent)
    : QObject(parent), m_store(store), m_writes(std::make_shared<Writes>())
{
    m_saveTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early.
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_saveTimer, &QTimer::timeout, this, &CommandAuditor::saveInBackground);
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

void CommandAuditor::saveInBackground()
{
    if (!m_unsaved)
        return;
    if (m_writing) {
        // The write in flight reschedules when it is done.
        return;
    }
    m_unsaved = false;
    m_writing = true;
    const quint64 generation = ++m_generation;
    // None: a newer write stepped in and this one wrote nothing.
    using Outcome = std::optional<bool>;
    auto *watcher = new QFutureWatcher<Outcome>(this);
    const AppSettings::Location location(store());
    connect(watcher, &QFutureWatcher<Outcome>::finished, this, [this, watcher, file = location.fileName] {
        watcher->deleteLater();
        m_writing = false;
        m_sinceSave.start();
        if (m_unsaved)
            scheduleSave();
        if (const Outcome saved = watcher->result()) {
            AppSettings::noteOutcome(file, *saved);
            // Still to be written: with the next change, or when the auditor ends.
            if (!*saved)
                m_unsaved = true;
        }
    });
    watcher->setFuture(QtConcurrent::run([writes = m_writes, location, entries = m_entries, generation]() -> Outcome {
        const QByteArray json = AuditLog::toJson(entries);
        QMutexLocker locker(&writes->lock);
        if (generation < writes->written)
            return std::nullopt;
        const std::unique_ptr<QSettings> settings = location.open();
        if (!settings)
            return false;
        const bool saved = AppSettings::writeOutWith(*settings, QLatin1String(key), json);
        writes->written = generation;
        return saved;
    }));
}

void CommandAuditor::flush()
{
    m_saveTimer.stop();
    // A background write still queued or under way must not reach the store
    // after this: its folder may be gone by then (a test's private store), or a
    // newer value written. Writing here with a newer generation makes a queued
    // write step aside, and the lock waits for one under way.
    if (!m_unsaved && !m_writing)
        return;
    m_unsaved = false;
    const quint64 generation = ++m_generation;
    {
        // Waits at most for a write already under way (quitting, or a test).
        QMutexLocker locker(&m_writes->lock);
        setLog(store(), AuditLog::toJson(m_entries));
        AppSettings::save(store());
        m_writes->written = generation;
    }
    m_sinceSave.start();
}
