#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// One recorded adb command of the command runner.
struct AuditEntry {
    QUuid id;
    QDateTime date;      // when the command finished
    QString device;      // serial, empty when none
    QString command;     // AuditLog::describe of the arguments
    qint64 exitCode = 0; // 0 success, 1 any failure
    double duration = 0; // seconds
    QString category;    // package, transfer, logcat, server, wireless, shell, other

    bool operator==(const AuditEntry &) const = default;
};
Q_DECLARE_METATYPE(AuditEntry)

// Formatting, matching and the stored and exported forms of the audit log.
namespace AuditLog {

inline constexpr auto csvHeader = "time,device,exit_code,duration_seconds,category,command";

// Arguments holding a blank or a double quote are wrapped in double quotes.
QString describe(const QStringList &arguments);

// The category of a command, by its first argument.
QString category(const QStringList &arguments);

// One CSV field: quoted (inner quotes doubled) when it holds a comma, a double
// quote, a line feed or a carriage return.
QString escape(const QString &field);

// Header line and one line per entry, joined by line feeds, no final line feed.
QString csv(const QList<AuditEntry> &entries);

// The audit panel's search (command, device, category, exit code) and device filter.
bool matches(const AuditEntry &entry, const QString &query, const QString &device);

// The stored JSON form: an array of objects with the seven keys; dates as seconds
// since 2001-01-01 UTC, identifiers as upper-case UUIDs.
QByteArray toJson(const QList<AuditEntry> &entries);

// The entries of such an array, read element by element (StoredJson::readList):
// an element that lacks a key or has a value of the wrong type is skipped, the
// others keep their order; data that is no array gives no entries. At most `limit`
// entries when it is not negative.
QList<AuditEntry> fromJson(const QByteArray &data, qsizetype limit = -1);
// One stored entry, or none.
std::optional<AuditEntry> entryFromJson(const QJsonValue &value);

}
