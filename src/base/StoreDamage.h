#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

class QSettings;

// What makes the settings store damaged: anything in it that the application
// could not read back as it was written, and that its next write would
// therefore drop or change. Checked when the store is opened, before it is
// ever written.
namespace StoreDamage {

// What the value of a key must be.
enum class Form {
    Text,        // a text
    Choice,      // one of the rule's texts
    Boolean,     // true or false, as QVariant::toBool reads them
    TextList,    // a list of texts (a settings file gives a one-element list as a text)
    JsonArray,   // data holding a JSON array
    JsonObject,  // data holding a JSON object
};

struct Rule {
    QString key;
    bool prefix = false;  // the rule covers every key beginning with `key`
    Form form = Form::Text;
    QStringList choices;
    // A value a feature keeps on purpose, whether it fits or not: the copy of a
    // damaged file holds it, but it is never dropped from the store.
    bool keptUnfit = false;
};

// Every key the application reads, and what its value must be.
const QList<Rule> &rules();

// Whether `value`, stored under `key`, is what the key must hold. No value, an
// empty value and a key without a rule always fit: nothing is lost by them.
bool fits(const QString &key, const QVariant &value);

// The keys of `store` whose values do not fit.
QStringList unfitKeys(QSettings &store);

// Whether the value of `key` stays in the store even when it does not fit.
bool keptUnfit(const QString &key);

// Whether Qt's INI reader gave back everything in `contents`: the text is
// UTF-8; every line is a section header or a key line; every key line's key
// (unescaped as Qt does: "%XX", "%UXXXX", "\" for "/", section "[General]"
// the top level) is among `keys` and in no other line; and no value is cut
// short by a comment mark or runs on past its line through a stray quote.
// A file Qt wrote always passes.
bool fullyRead(const QByteArray &contents, const QStringList &keys);

// Whether Qt's reader lost part of the file `store` was opened from, which
// holds `contents` (none: no file, or not in INI form): a format error, or
// text it did not give back.
bool lost(QSettings &store, const std::optional<QByteArray> &contents);

// Whether that file is damaged: lost text, or a value that does not fit its key.
bool found(QSettings &store, const std::optional<QByteArray> &contents);

}
