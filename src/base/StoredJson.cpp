/*
 * Converts single JSON fields to and from typed values, and unpacks stored lists into JSON arrays.
 * The field readers check the JSON type before converting, because QJsonValue's own conversions
 * answer a wrong type with a default that would pass for stored data. A missing key reads as
 * undefined and fails the same check.
 */
#include "StoredJson.h"

#include "CompanionFormat.h"

#include <QJsonDocument>
#include <cmath>

QString StoredJson::uuid(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

double StoredJson::date(const QDateTime &moment)
{
    return CompanionFormat::toReferenceSeconds(moment);
}

std::optional<QUuid> StoredJson::readUuid(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // fromString also takes the braced form of 38 characters; only the form uuid() writes is read,
    // in either letter case.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString reports bad text as the null id, so that id counts only when the text spells it
    // out.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

std::optional<QDateTime> StoredJson::readDate(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    const QDateTime moment = CompanionFormat::fromReferenceSeconds(value.toDouble());
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

std::optional<QString> StoredJson::readString(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> StoredJson::readInteger(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // A double holds every whole number up to 2^53, about 9.007e15. The bound stays below that,
    // which also keeps the cast in range: 3.0 reads as 3, 3.5 as none.
    if (std::trunc(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

std::optional<double> StoredJson::readNumber(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

QJsonArray StoredJson::elements(const QByteArray &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    // Data that does not parse gives a null document, which is no array either.
    return document.isArray() ? document.array() : QJsonArray();
}

QJsonArray StoredJson::elements(const QVariant &stored)
{
    switch (stored.typeId()) {
    case QMetaType::QByteArray:
        return elements(stored.toByteArray());
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return QJsonArray::fromVariantList(stored.toList());
    default:
        return {};
    }
}
