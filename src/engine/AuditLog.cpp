/*
 * Turns adb argument lists into the text and category of an audit entry, filters entries, and
 * writes them as CSV or as JSON that can be read back. describe() and category() work from the
 * same argument list, while the other functions work on finished entries. toJson() and
 * entryFromJson() form a pair: they have to agree on the keys and on the StoredJson form of each
 * value, or stored entries are skipped on reading.
 */
#include "AuditLog.h"

#include "CompanionFormat.h"
#include "StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString AuditLog::describe(const QStringList &arguments)
{
    QStringList parts;
    parts.reserve(arguments.size());
    for (const QString &argument : arguments) {
        // The quotes keep an argument visibly in one piece: "shell" and "ls -l" become shell "ls
        // -l".
        if (argument.contains(QLatin1Char(' ')) || argument.contains(QLatin1Char('"')))
            parts << QLatin1Char('"') + argument + QLatin1Char('"');
        else
            parts << argument;
    }
    return parts.join(QLatin1Char(' '));
}

QString AuditLog::category(const QStringList &arguments)
{
    // value(0) gives an empty string for an empty list instead of failing. The word is compared
    // whole and with its case, so a list that begins with an option such as "-s" ends up as
    // "other".
    const QString first = arguments.value(0);
    static const QList<std::pair<QStringList, QString>> table = {
        {{"install", "install-multiple", "uninstall"}, QStringLiteral("package")},
        {{"push", "pull"}, QStringLiteral("transfer")},
        {{"logcat"}, QStringLiteral("logcat")},
        {{"devices", "version", "start-server", "kill-server"}, QStringLiteral("server")},
        {{"connect", "pair", "disconnect"}, QStringLiteral("wireless")},
        {{"shell", "exec-out"}, QStringLiteral("shell")},
    };
    if (!arguments.isEmpty()) {
        for (const auto &[words, name] : table) {
            if (words.contains(first))
                return name;
        }
    }
    return QStringLiteral("other");
}

QString AuditLog::escape(const QString &field)
{
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) && !field.contains(QLatin1Char('\n'))
        && !field.contains(QLatin1Char('\r')))
        return field;
    QString quoted = field;
    // Inner quotes are doubled before the outer ones are added, otherwise the outer pair would be
    // doubled too: a"b,c becomes "a""b,c".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString AuditLog::csv(const QList<AuditEntry> &entries)
{
    QStringList lines;
    lines.reserve(entries.size() + 1);
    lines << QLatin1String(csvHeader);
    for (const AuditEntry &entry : entries) {
        // The order has to match the columns of csvHeader, because nothing else ties a value to
        // its name.
        const QStringList fields = {
            CompanionFormat::timestamp(entry.date), entry.device, QString::number(entry.exitCode),
            CompanionFormat::fixed(entry.duration, 2), entry.category, entry.command,
        };
        QStringList escaped;
        for (const QString &field : fields)
            escaped << escape(field);
        lines << escaped.join(QLatin1Char(','));
    }
    return lines.join(QLatin1Char('\n'));
}

bool AuditLog::matches(const AuditEntry &entry, const QString &query, const QString &device)
{
    // The device filter is an exact, case-sensitive comparison, unlike the query below, which
    // finds parts of words in either case. An entry has to pass both.
    if (!device.isEmpty() && entry.device != device)
        return false;
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return true;
    // The exit code is searched as text, so the query "1" finds failed commands and also entries
    // whose device or command contains a 1.
    return entry.command.toLower().contains(needle) || entry.device.toLower().contains(needle)
        || entry.category.toLower().contains(needle) || QString::number(entry.exitCode).contains(needle);
}

QByteArray AuditLog::toJson(const QList<AuditEntry> &entries)
{
    QJsonArray array;
    for (const AuditEntry &entry : entries) {
        array.append(QJsonObject{
            {QStringLiteral("id"), StoredJson::uuid(entry.id)},
            {QStringLiteral("date"), StoredJson::date(entry.date)},
            {QStringLiteral("device"), entry.device},
            {QStringLiteral("command"), entry.command},
            {QStringLiteral("exitCode"), entry.exitCode},
            {QStringLiteral("duration"), entry.duration},
            {QStringLiteral("category"), entry.category},
        });
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<AuditEntry> AuditLog::entryFromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = StoredJson::readUuid(object, "id");
    const auto date = StoredJson::readDate(object, "date");
    const auto device = StoredJson::readString(object, "device");
    const auto command = StoredJson::readString(object, "command");
    const auto exitCode = StoredJson::readInteger(object, "exitCode");
    const auto duration = StoredJson::readNumber(object, "duration");
    const auto category = StoredJson::readString(object, "category");
    // This asks whether each value was read, not what it is: an exit code of 0 or an empty device
    // passes, while one missing key rejects the entry.
    if (!id || !date || !device || !command || !exitCode || !duration || !category)
        return std::nullopt;
    // The values are matched to AuditEntry's fields by position. Several are strings, so swapping
    // two of those would still compile.
    return AuditEntry{*id, *date, *device, *command, *exitCode, *duration, *category};
}

QList<AuditEntry> AuditLog::fromJson(const QByteArray &data, qsizetype limit)
{
    return StoredJson::readList(data, entryFromJson, limit);
}
