/*
 * Translates English interface text into Chinese from a table in the application's resources. L()
 * takes the language from identifier(), then text() tries the exact key, the status endings and
 * last the template patterns. LFill() translates a template before filling it, so its values take
 * no part in that search. The table, the map and the patterns are built on first use and then
 * kept, while the language is cached behind a lock until it is marked stale or the store changes.
 * The version label at the end comes from properties of the application.
 */
#include "AppLanguage.h"
#include "AppSettings.h"
#include "NeravVersion.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

// Must stand outside any namespace: it declares the resource's init function.
static void initTranslationResource()
{
    Q_INIT_RESOURCE(translations);
}

namespace {

const QString doneEnding = QStringLiteral(": done");
const QString failedEnding = QStringLiteral(": failed");
const QString doneChinese = QStringLiteral("完成");
const QString failedChinese = QStringLiteral("失败");

// The resolved interface language, read from the store once and again after
// each change of the setting, of the preferred languages or of the store itself:
// L() runs for every text drawn and must not go to the settings store (nor ask
// the system for its languages) each time. Workers translate too, hence the lock.
struct LanguageCache {
    QMutex lock;
    QString identifier;
    // The file `identifier` was read from; another store in use makes the cache stale without a
    // call to reload().
    QString storeFile;
    bool valid = false;
};

LanguageCache &languageCache()
{
    static LanguageCache cache;
    return cache;
}

std::function<QStringList()> &preferredProvider()
{
    static std::function<QStringList()> provider = [] { return QLocale::system().uiLanguages(); };
    return provider;
}

QList<std::pair<QString, QString>> loadTable()
{
    initTranslationResource();
    QFile file(QStringLiteral(":/nerav/translations.json"));
    QList<std::pair<QString, QString>> rows;
    // An empty table is no error: every text then stays English.
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    rows.reserve(array.size());
    for (const auto &entry : array) {
        const QJsonArray pair = entry.toArray();
        // A missing or non-string element reads as an empty string, so a row without a second
        // element counts as not yet rendered.
        rows.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return rows;
}

// Replace "{n}" in `chineseTemplate` by capture n+1 of `match`, in one pass, so a
// captured value that itself holds "{1}" is carried over as it is.
QString substitute(const QString &chineseTemplate, const QRegularExpressionMatch &match)
{
    QString result;
    result.reserve(chineseTemplate.size() + 32);
    const qsizetype length = chineseTemplate.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = chineseTemplate.at(i);
        if (c == u'{') {
            qsizetype j = i + 1;
            // Accepts at most three digits; anything else after the brace is copied as plain text.
            while (j < length && chineseTemplate.at(j).isDigit() && j - i <= 3)
                ++j;
            if (j > i + 1 && j < length && chineseTemplate.at(j) == u'}') {
                const int index = chineseTemplate.mid(i + 1, j - i - 1).toInt();
                // Capture 0 is the whole match, so "{0}" stands for capture 1. An index without a
                // capture leaves the placeholder in the text.
                const int group = index + 1;
                if (group <= match.lastCapturedIndex() && match.capturedStart(group) >= 0) {
                    result += match.captured(group);
                    i = j;
                    continue;
                }
            }
        }
        result += c;
    }
    return result;
}

} // namespace

const QList<std::pair<QString, QString>> &AppLanguage::table()
{
    static const QList<std::pair<QString, QString>> rows = loadTable();
    return rows;
}

const QHash<QString, QString> &AppLanguage::chinese()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> result;
        result.reserve(table().size());
        for (const auto &[english, chineseText] : table()) {
            // Keys without a rendering are left out, so text() falls through to its later steps
            // for them. Of repeated keys the last row wins.
            if (!chineseText.isEmpty())
                result.insert(english, chineseText);
        }
        return result;
    }();
    return map;
}

const QList<AppLanguage::Pattern> &AppLanguage::patterns()
{
    static const QList<Pattern> list = [] {
        QList<Pattern> result;
        const auto &map = chinese();
        for (const auto &[english, unused] : table()) {
            Q_UNUSED(unused)
            if (!english.contains(QStringLiteral("{0}")) || !map.contains(english))
                continue;
            QString pattern = QRegularExpression::escape(english);
            for (int n = 0; n < 20; ++n) {
                // The key was escaped as a whole, so the placeholder must be escaped the same way
                // to be found in it.
                const QString placeholder = QRegularExpression::escape(QStringLiteral("{%1}").arg(n));
                // Groups are numbered by position, so "{n}" matches capture n+1 when a key holds
                // its placeholders once each, in order from "{0}". The class also takes line
                // breaks. Being lazy, a group ends at the first place that fits: "Could not write
                // {0}: {1}" against "Could not write /a: b: c" gives "/a" and "b: c".
                pattern.replace(placeholder, QStringLiteral("([\\s\\S]*?)"));
            }
            // Anchoring makes the last lazy group run to the end of the text and stops a template
            // from matching a mere part of a longer one.
            QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
            if (!expression.isValid())
                continue;
            expression.optimize();
            result.append({expression, map.value(english)});
        }
        return result;
    }();
    return list;
}

QString AppLanguage::identifier()
{
    LanguageCache &cache = languageCache();
    // Held while the setting is read and resolved, which may run the preferred-languages provider.
    // The mutex is not recursive, so a provider must not call L(), identifier() or reload().
    QMutexLocker locker(&cache.lock);
    QSettings &store = AppSettings::store();
    if (!cache.valid || cache.storeFile != store.fileName()) {
        const QString stored = store.value(QLatin1String(settingKey), QLatin1String(systemValue)).toString();
        cache.identifier = resolved(stored);
        cache.storeFile = store.fileName();
        cache.valid = true;
    }
    return cache.identifier;
}

void AppLanguage::reload()
{
    LanguageCache &cache = languageCache();
    QMutexLocker locker(&cache.lock);
    cache.valid = false;
}

QString AppLanguage::resolved(const QString &stored)
{
    // An explicit value is passed on unchecked; text() treats whatever is not "zh-Hans" as
    // English.
    if (stored != QLatin1String(systemValue))
        return stored;
    const QStringList languages = preferredLanguages();
    // Only the first language counts: "zh-Hant-TW" gives "zh-Hans", while "en-US" followed by
    // "zh-CN" gives "en".
    if (!languages.isEmpty() && languages.first().startsWith(QLatin1String("zh")))
        return QLatin1String(chineseValue);
    return QLatin1String(englishValue);
}

QString AppLanguage::text(const QString &english, const QString &language)
{
    if (language != QLatin1String(chineseValue))
        return english;
    const auto &map = chinese();
    // Tried first, so a key that itself ends in ": done" keeps its own rendering.
    if (auto it = map.constFind(english); it != map.constEnd())
        return it.value();
    // The part before the ending is translated by itself and the colon goes with the ending. A
    // part without a translation stays English, so "X: done" becomes "X" followed directly by the
    // Chinese ending.
    if (english.endsWith(doneEnding))
        return text(english.chopped(doneEnding.size()), language) + doneChinese;
    if (english.endsWith(failedEnding))
        return text(english.chopped(failedEnding.size()), language) + failedChinese;
    if (english.isEmpty())
        return english;
    // The first match in table order wins, so of two templates that fit, the earlier row decides.
    // Captured values are put in untranslated.
    for (const auto &pattern : patterns()) {
        const QRegularExpressionMatch match = pattern.expression.match(english);
        if (match.hasMatch())
            return substitute(pattern.chinese, match);
    }
    return english;
}

QStringList AppLanguage::preferredLanguages()
{
    return preferredProvider()();
}

void AppLanguage::setPreferredLanguagesProvider(std::function<QStringList()> provider)
{
    preferredProvider() = std::move(provider);
    // Needed because the cached language may have been resolved from the previous provider.
    reload();
}

void AppLanguage::setSetting(const QString &value)
{
    AppSettings::store().setValue(QLatin1String(settingKey), value);
    AppSettings::save(AppSettings::store());
    // Must come before the signal, or listeners that redraw through L() would still get the old
    // language. The result of save() is not consulted: the store object holds the new value either
    // way.
    reload();
    Q_EMIT notifier()->changed();
}

LanguageNotifier *AppLanguage::notifier()
{
    static LanguageNotifier instance;
    return &instance;
}

QString L(const QString &text)
{
    return AppLanguage::text(text, AppLanguage::identifier());
}

QString AppLanguage::fill(const QString &filledTemplate, const QStringList &values)
{
    QString result;
    result.reserve(filledTemplate.size() + 64);
    for (qsizetype i = 0; i < filledTemplate.size(); ++i) {
        if (filledTemplate.at(i) == u'{') {
            const qsizetype close = filledTemplate.indexOf(u'}', i + 1);
            bool ok = false;
            // One or two characters between the braces are read as a number, so "{99}" is the
            // highest placeholder. Others, and those without a value, stay as text. Filling "{0}:
            // {1}" with "a{1}" and "b" gives "a{1}: b".
            const int index =
                close > i + 1 && close - i <= 3 ? filledTemplate.mid(i + 1, close - i - 1).toInt(&ok) : -1;
            if (ok && index >= 0 && index < values.size()) {
                result += values.at(index);
                i = close;
                continue;
            }
        }
        result += filledTemplate.at(i);
    }
    return result;
}

QString LFill(const QString &englishTemplate, const QStringList &values)
{
    return AppLanguage::fill(L(englishTemplate), values);
}

QString LExact(const QString &text)
{
    if (AppLanguage::identifier() != QLatin1String(AppLanguage::chineseValue))
        return text;
    return AppLanguage::chinese().value(text, text);
}

QString AppVersion::projectLabel()
{
    return QStringLiteral(NERAV_DISPLAY_VERSION);
}

QString AppVersion::projectBuild()
{
    return QStringLiteral(NERAV_BUILD_NUMBER);
}

void AppVersion::publish(QCoreApplication *application)
{
    // Must run before the first display(), which keeps the label it finds then.
    application->setProperty(displayKey, projectLabel());
    application->setProperty(buildKey, projectBuild());
}

QString AppVersion::display()
{
    static const QString label = [] {
        const QVariant configured = QCoreApplication::instance()
            ? QCoreApplication::instance()->property(displayKey)
            : QVariant();
        // Without an application, or with no string under the key, the fixed label below is used
        // and kept for the rest of the run.
        if (configured.typeId() == QMetaType::QString)
            return configured.toString();
        return QStringLiteral("1.0 beta 预览测试版");
    }();
    return label;
}
