#pragma once

#include "AuditLog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QSettings;

// The observable, persistent command audit log: newest first, at most 500
// entries, stored as JSON under "commandAuditLog". GUI thread only.
//
// A full log is some 60 KB of JSON and its store rewrites the whole settings file,
// so changes are written at most once a second (the first at once, later ones
// gathered by a single-shot timer), and always before the application quits and
// when the auditor goes away.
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

    // Writes a pending change now.
    void flush();

Q_SIGNALS:
    void entriesChanged();

private:
    QSettings &store() const;
    void scheduleSave();

    QSettings *m_store;
    QList<AuditEntry> m_entries;
    bool m_unsaved = false;
    QTimer m_saveTimer;
    QElapsedTimer m_sinceSave;
};
