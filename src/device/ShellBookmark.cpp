/*
 * Writes a bookmark as a JSON object and reads it back, refusing an entry when any of the three
 * fields cannot be read.
 */
#include "ShellBookmark.h"

#include "StoredJson.h"

QJsonObject ShellBookmark::toJson() const
{
    return {{QStringLiteral("id"), StoredJson::uuid(id)},
            {QStringLiteral("command"), command},
            {QStringLiteral("label"), label}};
}

std::optional<ShellBookmark> ShellBookmark::fromJson(const QJsonValue &value)
{
    // Other JSON kinds become an empty object here, so the reads may run before isObject() is
    // tested.
    const QJsonObject object = value.toObject();
    const auto id = StoredJson::readUuid(object, "id");
    const auto command = StoredJson::readString(object, "command");
    const auto label = StoredJson::readString(object, "label");
    if (!value.isObject() || !id || !command || !label)
        return std::nullopt;
    return ShellBookmark{*id, *command, *label};
}
