#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>

// The stored JSON conventions shared by every persisted record: identifiers as
// upper-case 36-character UUID texts, dates as seconds since 2001-01-01 UTC.
// Readers return none for a missing key or a value of the wrong type, so one bad
// element makes a stored list unreadable, as the stores expect.
namespace StoredJson {

QString uuid(const QUuid &id);
double date(const QDateTime &moment);

std::optional<QUuid> readUuid(const QJsonObject &object, const char *key);
std::optional<QDateTime> readDate(const QJsonObject &object, const char *key);
std::optional<QString> readString(const QJsonObject &object, const char *key);
std::optional<qint64> readInteger(const QJsonObject &object, const char *key);
std::optional<double> readNumber(const QJsonObject &object, const char *key);

}
