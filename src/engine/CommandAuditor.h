#pragma once

#include "AuditLog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <memory>

class QSettings;

// The observable, persistent command audit log: newest first, at most 500
// entries, stored as JSON under "commandAuditLog". GUI thread only.
//
// A full log is some 500 KB in the settings file and every store rewrites the
// whole file (tens of milliseconds), so changes are written at most once a second
// (the first at once, later ones gathered by a single-shot timer) on a worker
// thread, one write at a time; and at once, on the calling thread, before the
// application quits and when the auditor goes away.
class CommandAuditor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<AuditEntry> entries READ entries NOTIFY entriesChanged)

public:
    static constexpr auto key = "commandAuditLog";
    static constexpr qsizetype limit = 500;
    static constexpr int writeIntervalMs = 1000;

    // `store` null: the application's settings store, looked up at each use.
    explicit CommandAuditor(QSettings *store = nullptr, QObject *parent = nullptr);
    ~CommandAuditor() override;

    const QList<AuditEntry> &entries() const { return m_entries; }

    void record(const QStringList &arguments, const QString &device, qint64 exitCode, const QDateTime &startedAt,
                const QDateTime &finishedAt);
    void clear();
    QList<AuditEntry> filtered(const QString &query, const QString &device) const;
    QString exportText() const;

    // Writes a pending change now, on the calling thread.
    void flush();

Q_SIGNALS:
    void entriesChanged();

private:
    // Shared with the worker that writes: one write at a time, and never an
    // older log over a newer one.
    struct Writes;

    QSettings &store() const;
    void scheduleSave();
    void saveInBackground();

    QSettings *m_store;
    QList<AuditEntry> m_entries;
    bool m_unsaved = false;
    bool m_writing = false;
    quint64 m_generation = 0;
    std::shared_ptr<Writes> m_writes;
    QTimer m_saveTimer;
    QElapsedTimer m_sinceSave;
};
