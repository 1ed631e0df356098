#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

// Emits `changed` whenever the interface language setting is written through
// AppLanguage::setSetting, so every open window can redraw at once.
class LanguageNotifier : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void changed();
};

// Interface language: the stored "appLanguage" setting and the English→Chinese table.
namespace AppLanguage {

inline constexpr auto settingKey = "appLanguage";
inline constexpr auto systemValue = "system";
inline constexpr auto chineseValue = "zh-Hans";
inline constexpr auto englishValue = "en";

struct Pattern {
    QRegularExpression expression;
    QString chinese;
};

// The table in table order: (English key, Chinese text or empty when not yet rendered).
const QList<std::pair<QString, QString>> &table();

// English key → Chinese text, for every key that has a rendering.
const QHash<QString, QString> &chinese();

// One pattern per template key (a key holding "{0}"), in table order.
const QList<Pattern> &patterns();

// The current language code, resolved from the stored setting. It is read once
// and kept until setSetting, setPreferredLanguagesProvider, reload or another
// settings store.
QString identifier();

// Forget the kept language code: the next identifier() reads the setting again
// (for a store that was written or replaced other than through setSetting).
void reload();

// The language code for a stored setting value ("system" follows the system's
// first preferred language: any "zh…" gives "zh-Hans", everything else "en").
QString resolved(const QString &stored);

// Translate `text` into `language` (see L()).
QString text(const QString &text, const QString &language);

// The system's preferred languages, most preferred first. Tests replace the source.
QStringList preferredLanguages();
void setPreferredLanguagesProvider(std::function<QStringList()> provider);

// Write the setting and tell every window to redraw.
void setSetting(const QString &value);
LanguageNotifier *notifier();

// Puts `values` into the "{0}", "{1}"… of `filledTemplate` in one pass: a value
// that itself holds "{1}" is carried over as it is.
QString fill(const QString &filledTemplate, const QStringList &values);

}

// Translate an English interface text into the current interface language.
// Our own text only: a text that carries values goes through LFill.
QString L(const QString &text);

// Our own English template (a table key holding "{0}", "{1}"…) translated, with
// `values` put in as they are: a value (a device's answer, a path, a log) is
// never translated, and never decides which template applies.
QString LFill(const QString &englishTemplate, const QStringList &values);

// Translate text that comes from outside (device output, adb messages, names,
// paths) only when it is exactly a key of the table; never by the status endings
// or the templates.
QString LExact(const QString &text);

class QCoreApplication;

namespace AppVersion {
// The application's values that name its version: the label shown to the user
// and the build number of the diagnostics report (the keys of the macOS bundle).
inline constexpr auto displayKey = "NeravDisplayVersion";
inline constexpr auto buildKey = "CFBundleVersion";

// The version label of the About panel, the risk sheet and the diagnostics report.
QString display();

// This build's label and build number, from the project's version.
QString projectLabel();
QString projectBuild();

// Sets both values on the application; call it before any window is built.
void publish(QCoreApplication *application);
}
