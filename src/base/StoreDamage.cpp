#include "StoreDamage.h"

#include "AppLanguage.h"
#include "DamagedStoreFiles.h"

#include <QJsonDocument>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <algorithm>

namespace {

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

bool isTextList(const QVariant &value)
{
    if (value.typeId() == QMetaType::QStringList)
        return true;
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList items = value.toList();
    return std::all_of(items.cbegin(), items.cend(), isText);
}

bool holdsJson(const QVariant &value, bool array)
{
    if (value.typeId() != QMetaType::QByteArray)
        return false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(value.toByteArray(), &error);
    return error.error == QJsonParseError::NoError && (array ? document.isArray() : document.isObject());
}

// A key as Qt's INI reader unescapes it: UTF-8 text in which "\" stands for
// "/", and "%XX" and "%UXXXX" for one character each (a "%" without its
// digits stays as it is).
QString unescapedKey(QByteArrayView escaped)
{
    const QString text = QString::fromUtf8(escaped);
    QString key;
    key.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            key += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i + 1 == text.size()) {
            key += c;
            ++i;
            continue;
        }
        const bool wide = text.at(i + 1) == u'U';
        const qsizetype digits = wide ? 4 : 2;
        const qsizetype first = i + (wide ? 2 : 1);
        bool ok = false;
        const ushort code = first + digits <= text.size() ? QStringView(text).sliced(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            key += u'%';
            ++i;
            continue;
        }
        key += QChar(code);
        i = first + digits;
    }
    return key;
}

// Whether a key line's value ends where its line does: an odd quote runs it on
// over the following lines, and a ";" outside quotes ends it early.
bool valueIntact(QByteArrayView value)
{
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (c == '\\')
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (c == ';' && !quoted)
            return false;
    }
    return !quoted;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// What QVariant::toBool reads as the word says: the native store keeps the
// Boolean, a settings file gives it back as text. Any other text, "no" or
// "off" among them, toBool takes for true: such a value is damage, not a
// consent.
bool isBoolean(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return true;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const qlonglong number = value.toLongLong();
        return number == 0 || number == 1;
    }
    case QMetaType::QString: {
        const QString text = value.toString();
        for (const char *word : {"true", "false", "1", "0"}) {
            if (text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

const StoreDamage::Rule *ruleOf(const QString &key)
{
    const QList<StoreDamage::Rule> &rules = StoreDamage::rules();
    const auto rule = std::find_if(rules.cbegin(), rules.cend(), [&key](const StoreDamage::Rule &candidate) {
        return candidate.prefix ? key.startsWith(candidate.key) : key == candidate.key;
    });
    return rule == rules.cend() ? nullptr : &*rule;
}

} // namespace

const QList<StoreDamage::Rule> &StoreDamage::rules()
{
    using enum Form;
    // Never destroyed: the store may be closed, and its damage dropped, at the
    // very end of the process, after the statics made later than it are gone.
    static const auto *table = new QList<Rule>{
        {QLatin1String(AppLanguage::settingKey), false, Choice,
         {QLatin1String(AppLanguage::systemValue), QLatin1String(AppLanguage::chineseValue),
          QLatin1String(AppLanguage::englishValue)},
         false},
        {QStringLiteral("adbPath"), false, Text, {}, false},
        {QStringLiteral("fastbootPath"), false, Text, {}, false},
        {QStringLiteral("scrcpyPath"), false, Text, {}, false},
        {QStringLiteral("riskAcknowledged"), false, Boolean, {}, false},
        {QStringLiteral("tryChineseAppNames"), false, Boolean, {}, false},
        {QStringLiteral("homeShortcutsEnglish"), false, Text, {}, false},
        {QStringLiteral("homeShortcuts"), false, Text, {}, false},
        {QStringLiteral("shellHistory"), false, TextList, {}, false},
        {QStringLiteral("savedWirelessDevices"), false, JsonArray, {}, false},
        {QStringLiteral("shellBookmarks"), false, JsonArray, {}, false},
        {QStringLiteral("commandAuditLog"), false, JsonArray, {}, false},
        {QStringLiteral("backupProfiles"), false, JsonArray, {}, false},
        {QStringLiteral("backupHistory"), false, JsonArray, {}, false},
        {QLatin1String(DamagedStoreFiles::untoldKey), false, TextList, {}, false},
        // The device's own values from before the first system-bar change: while
        // one cannot be read, applying is refused, and only a restore (or a
        // readable value) ends that. Dropped, the next apply would save the
        // changed values as the originals.
        {QStringLiteral("systemBarsBackup."), true, JsonObject, {}, true},
    };
    return *table;
}

bool StoreDamage::fits(const QString &key, const QVariant &value)
{
    const Rule *rule = ruleOf(key);
    if (!rule || !value.isValid())
        return true;
    if ((isText(value) || value.typeId() == QMetaType::QByteArray) && value.toByteArray().isEmpty())
        return true;
    switch (rule->form) {
    case Form::Text:
        return isText(value);
    case Form::Choice:
        return isText(value) && rule->choices.contains(value.toString());
    case Form::Boolean:
        return isBoolean(value);
    case Form::TextList:
        return isText(value) || isTextList(value);
    case Form::JsonArray:
        return holdsJson(value, true);
    case Form::JsonObject:
        return holdsJson(value, false);
    }
    return false;
}

bool StoreDamage::keptUnfit(const QString &key)
{
    const Rule *rule = ruleOf(key);
    return rule && rule->keptUnfit;
}

QStringList StoreDamage::unfitKeys(QSettings &store)
{
    QStringList unfit;
    for (const QString &key : store.allKeys()) {
        if (!fits(key, store.value(key)))
            unfit << key;
    }
    return unfit;
}

bool StoreDamage::fullyRead(const QByteArray &contents, const QStringList &keys)
{
    // Qt reads invalid UTF-8 as replacement characters, which the next write keeps.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(contents);
    if (utf8.hasError())
        return false;
    Q_UNUSED(decoded)

    const QSet<QString> read(keys.cbegin(), keys.cend());
    QSet<QString> seen;
    QString section;
    QByteArrayView rest(contents);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    while (!rest.isEmpty()) {
        qsizetype end = 0;
        while (end < rest.size() && rest.at(end) != '\n' && rest.at(end) != '\r')
            ++end;
        QByteArrayView line = rest.first(end).trimmed();
        rest = rest.sliced(std::min(end + 1, rest.size()));
        if (line.isEmpty())
            continue;
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            if (close < 0 || close + 1 != line.size())
                return false;
            const QByteArrayView name = line.sliced(1, close - 1).trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.sliced(1)) + u'/';
            else
                section = unescapedKey(name) + u'/';
            continue;
        }
        // A line without "=" is a comment or damage: either way the next write drops it.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return false;
        qsizetype keyEnd = equals;
        while (keyEnd > 0 && isBlank(line.at(keyEnd - 1)))
            --keyEnd;
        const QString key = section + unescapedKey(line.first(keyEnd));
        if (!read.contains(key) || seen.contains(key) || !valueIntact(line.sliced(equals + 1)))
            return false;
        seen.insert(key);
    }
    return true;
}

bool StoreDamage::lost(QSettings &store, const std::optional<QByteArray> &contents)
{
    // Read first: the status tells of the reading.
    const QStringList keys = store.allKeys();
    if (store.status() == QSettings::FormatError)
        return true;
    return contents && !fullyRead(*contents, keys);
}

bool StoreDamage::found(QSettings &store, const std::optional<QByteArray> &contents)
{
    return lost(store, contents) || !unfitKeys(store).isEmpty();
}
