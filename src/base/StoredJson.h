#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <optional>
#include <type_traits>

// The stored JSON conventions shared by every persisted record: identifiers as
// upper-case 36-character UUID texts, dates as seconds since 2001-01-01 UTC.
// The field readers return none for a missing key or a value of the wrong type;
// a record's decoder returns none when any required field is bad.
namespace StoredJson {

QString uuid(const QUuid &id);
double date(const QDateTime &moment);

std::optional<QUuid> readUuid(const QJsonObject &object, const char *key);
// None also for a number that is no moment QDateTime can hold (1e300).
std::optional<QDateTime> readDate(const QJsonObject &object, const char *key);
std::optional<QString> readString(const QJsonObject &object, const char *key);
std::optional<qint64> readInteger(const QJsonObject &object, const char *key);
std::optional<double> readNumber(const QJsonObject &object, const char *key);

// --- Stored lists, read element by element ----------------------------------------
//
// A stored list is the value under one key of the settings store: JSON data (a
// byte array holding a JSON array, the form of "savedWirelessDevices",
// "shellBookmarks", "commandAuditLog", "backupHistory", "backupProfiles"), or a
// list of plain values ("shellHistory"). Reading it:
//   - every element goes through the caller's decoder, which returns the record
//     or none; an element that gives none is skipped and costs only itself;
//   - the records kept stay in stored order; with a `limit`, reading stops once
//     that many are kept;
//   - a value that is no array (damaged JSON, a number, no value at all) reads
//     as an empty list;
//   - reading never writes: a damaged element stays in the store until the
//     store's next real change writes the list it holds.
//
//     m_history = StoredJson::readList(store().value(key), BackupRecord::fromJson, historyLimit);

// The elements of a stored value as JSON values: the array held by JSON data
// (bytes), or the items of a stored list of values; otherwise none.
QJsonArray elements(const QVariant &stored);
// The array held by JSON data; none when the data is not a JSON array.
QJsonArray elements(const QByteArray &data);

// `decode` is any callable taking const QJsonValue & and returning std::optional<T>.
template<typename Decode>
auto readList(const QJsonArray &array, Decode &&decode, qsizetype limit = -1)
{
    using Result = std::remove_cvref_t<std::invoke_result_t<Decode &, const QJsonValue &>>;
    using Record = typename Result::value_type;
    QList<Record> records;
    for (const QJsonValue &element : array) {
        if (limit >= 0 && records.size() >= limit)
            break;
        if (Result record = decode(element))
            records.append(std::move(*record));
    }
    return records;
}

template<typename Decode>
auto readList(const QVariant &stored, Decode &&decode, qsizetype limit = -1)
{
    return readList(elements(stored), std::forward<Decode>(decode), limit);
}

template<typename Decode>
auto readList(const QByteArray &data, Decode &&decode, qsizetype limit = -1)
{
    return readList(elements(data), std::forward<Decode>(decode), limit);
}

}
