/*
 * Turns a backup history entry into a JSON object and back, refusing an entry it cannot read whole
 * instead of filling the gaps with defaults.
 */
#include "BackupRecord.h"

#include "StoredJson.h"

QJsonObject BackupRecord::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), StoredJson::uuid(id)},
        {QStringLiteral("date"), StoredJson::date(date)},
        {QStringLiteral("device"), device},
        {QStringLiteral("result"), result},
        {QStringLiteral("details"), details},
    };
    // Without a snapshot folder the key is left out, which fromJson() reads back as no path.
    if (path)
        object.insert(QStringLiteral("path"), *path);
    return object;
}

std::optional<BackupRecord> BackupRecord::fromJson(const QJsonValue &value)
{
    // A value that is no object gives an empty one here, so the reads below can run before
    // isObject() is tested.
    const QJsonObject object = value.toObject();
    const auto id = StoredJson::readUuid(object, "id");
    const auto date = StoredJson::readDate(object, "date");
    const auto device = StoredJson::readString(object, "device");
    const auto result = StoredJson::readString(object, "result");
    const auto details = StoredJson::readString(object, "details");
    if (!value.isObject() || !id || !date || !device || !result || !details)
        return std::nullopt;
    BackupRecord record{*id, *date, *device, std::nullopt, *result, *details};
    // A null path reads as none, as a missing one does.
    if (object.contains(QLatin1String("path")) && !object.value(QLatin1String("path")).isNull()) {
        // A path that is present but cannot be read refuses the whole record.
        record.path = StoredJson::readString(object, "path");
        if (!record.path)
            return std::nullopt;
    }
    return record;
}
