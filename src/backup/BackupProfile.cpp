/*
 * Turns backup profiles and snapshot manifests into JSON and back, and reduces a list of device
 * folders to the canonical form a backup run copies from. Reading is all or nothing for one
 * object: a missing or mistyped required field gives nullopt, which lets BackupManager drop a
 * damaged profile and keep the others. Folder rules are separate from reading: they are applied
 * when a profile is saved and again when a run starts, and they report a broken rule by throwing
 * ADBError.
 */
#include "BackupProfile.h"

#include "ADBError.h"
#include "StoredJson.h"

#include <QJsonArray>
#include <algorithm>

namespace {

const QString sharedStorage = QStringLiteral("/sdcard/");
const QString emulatedStorage = QStringLiteral("/storage/emulated/0/");

ADBError outsideSharedStorage()
{
    return ADBError(QStringLiteral("Choose a folder inside shared storage, such as /sdcard/DCIM."));
}

ADBError excluded()
{
    return ADBError(QStringLiteral("Android app data and OBB folders are excluded from backup."));
}

QJsonArray texts(const QStringList &list)
{
    return QJsonArray::fromStringList(list);
}

// One element that is not a string rejects the whole list, so a folder never vanishes from it
// silently. A missing key is rejected too, while an empty array is read as an empty list.
std::optional<QStringList> readTexts(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

// An optional date: absent (no key, or null) or a representable date; anything
// else makes the record unreadable.
bool readOptionalDate(const QJsonObject &object, const char *key, std::optional<QDateTime> &into)
{
    // The result says whether reading may go on, not whether a date was found: for an absent date
    // `into` is left as the caller had it.
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined() || value.isNull())
        return true;
    into = StoredJson::readDate(object, key);
    return into.has_value();
}

} // namespace

QStringList BackupProfile::defaultFolders()
{
    return {QStringLiteral("/sdcard/DCIM"), QStringLiteral("/sdcard/Music"), QStringLiteral("/sdcard/Download")};
}

// The first bad entry throws and nothing of the list is returned. The result is sorted, free of
// duplicates and free of folders nested in one another.
QStringList BackupProfile::validatedFolders(const QStringList &entries)
{
    QStringList result;
    for (const QString &entry : entries) {
        QString text = entry.trimmed();
        // Outer slashes are cut and one is put back, so "sdcard/DCIM/" becomes "/sdcard/DCIM". An
        // entry of slashes alone, or an empty one, ends up as "/" and is refused below.
        qsizetype start = 0;
        qsizetype end = text.size();
        while (start < end && text.at(start) == u'/')
            ++start;
        while (end > start && text.at(end - 1) == u'/')
            --end;
        text = QLatin1Char('/') + text.mid(start, end - start);

        // The prefix ends in a slash, so the storage root "/sdcard" itself is refused.
        // "/storage/emulated/0/Music" is rewritten to "/sdcard/Music", which lets the duplicate
        // test below see both spellings as one folder.
        if (!text.startsWith(sharedStorage)) {
            if (!text.startsWith(emulatedStorage))
                throw outsideSharedStorage();
            text = sharedStorage + text.mid(emulatedStorage.size());
        }

        // Empty pieces are skipped so that "/sdcard//Android" still has "Android" as its second
        // piece. Only that piece is compared, in any letter case: "/sdcard/DCIM/Android" passes.
        const QStringList pieces = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const bool dotPiece = std::any_of(pieces.cbegin(), pieces.cend(), [](const QString &piece) {
            return piece == QLatin1String(".") || piece == QLatin1String("..");
        });
        if (dotPiece || text.contains(QChar(0)) || text.contains(QLatin1Char('\n')) || pieces.size() < 2
            || pieces.at(1).toLower() == QLatin1String("android"))
            throw excluded();

        if (!result.contains(text))
            result.append(text);
    }
    if (result.isEmpty())
        throw ADBError(QStringLiteral("Select at least one backup folder."));

    // The order matters beyond looks: the run numbers its copies by position in this list, as in
    // "1-DCIM".
    std::stable_sort(result.begin(), result.end());
    QStringList kept;
    for (const QString &folder : result) {
        // The added slash limits the match to real subfolders: "/sdcard/DCIM/Camera" is dropped
        // beside "/sdcard/DCIM", but "/sdcard/DCIM2" stays. It also keeps a folder from matching
        // itself.
        const bool inside = std::any_of(result.cbegin(), result.cend(), [&](const QString &other) {
            return folder.startsWith(other + QLatin1Char('/'));
        });
        if (!inside)
            kept.append(folder);
    }
    return kept;
}

QJsonObject BackupProfile::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), StoredJson::uuid(id)},
        {QStringLiteral("serial"), serial},
        {QStringLiteral("name"), name},
        {QStringLiteral("destination"), destination},
        {QStringLiteral("folders"), texts(folders)},
        {QStringLiteral("onUSB"), onUSB},
        {QStringLiteral("intervalHours"), intervalHours},
    };
    // An unset date leaves its key out, which readOptionalDate() takes as absent.
    if (lastSuccess)
        object.insert(QStringLiteral("lastSuccess"), StoredJson::date(*lastSuccess));
    if (lastAttempt)
        object.insert(QStringLiteral("lastAttempt"), StoredJson::date(*lastAttempt));
    return object;
}

std::optional<BackupProfile> BackupProfile::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = StoredJson::readUuid(object, "id");
    const auto serial = StoredJson::readString(object, "serial");
    const auto name = StoredJson::readString(object, "name");
    const auto destination = StoredJson::readString(object, "destination");
    const auto folders = readTexts(object, "folders");
    const QJsonValue onUSB = object.value(QLatin1String("onUSB"));
    const auto intervalHours = StoredJson::readInteger(object, "intervalHours");
    // Only presence and type are checked; the folders and the interval are taken as stored.
    if (!id || !serial || !name || !destination || !folders || !onUSB.isBool() || !intervalHours)
        return std::nullopt;
    BackupProfile profile(*serial, *name);
    profile.id = *id;
    profile.destination = *destination;
    profile.folders = *folders;
    profile.onUSB = onUSB.toBool();
    profile.intervalHours = *intervalHours;
    if (!readOptionalDate(object, "lastSuccess", profile.lastSuccess)
        || !readOptionalDate(object, "lastAttempt", profile.lastAttempt))
        return std::nullopt;
    return profile;
}

// `sources` holds every folder the run was asked for; those not in `completed` have a line in
// `failures`.
QJsonObject BackupManifest::toJson() const
{
    return {
        {QStringLiteral("date"), StoredJson::date(date)},
        {QStringLiteral("device"), device},
        {QStringLiteral("sources"), texts(sources)},
        {QStringLiteral("completed"), texts(completed)},
        {QStringLiteral("failures"), texts(failures)},
    };
}

std::optional<BackupManifest> BackupManifest::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto date = StoredJson::readDate(object, "date");
    const auto device = StoredJson::readString(object, "device");
    const auto sources = readTexts(object, "sources");
    const auto completed = readTexts(object, "completed");
    const auto failures = readTexts(object, "failures");
    if (!date || !device || !sources || !completed || !failures)
        return std::nullopt;
    return BackupManifest{*date, *device, *sources, *completed, *failures};
}
