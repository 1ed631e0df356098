#pragma once

#include "AuditLog.h"

#include <QObject>

class QSettings;

// The observable, persistent command audit log: newest first, at most 500
// entries, stored as JSON under "commandAuditLog". GUI thread only.
class CommandAuditor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<AuditEntry> entries READ entries NOTIFY entriesChanged)

public:
    static constexpr auto key = "commandAuditLog";
    static constexpr qsizetype limit = 500;

    // `store` null: the application's settings store, looked up at each use.
    explicit CommandAuditor(QSettings *store = nullptr, QObject *parent = nullptr);

    const QList<AuditEntry> &entries() const { return m_entries; }

    void record(const QStringList &arguments, const QString &device, qint64 exitCode, const QDateTime &startedAt,
                const QDateTime &finishedAt);
    void clear();
    QList<AuditEntry> filtered(const QString &query, const QString &device) const;
    QString exportText() const;

Q_SIGNALS:
    void entriesChanged();

private:
    QSettings &store() const;
    void save();

    QSettings *m_store;
    QList<AuditEntry> m_entries;
};
