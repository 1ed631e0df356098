#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QSettings;

// The home page's shortcuts: the fixed table of choices and the stored list of
// chosen page ids ("homeShortcutsEnglish", ids joined by "|"), with the one-time
// migration of the older list of Chinese titles ("homeShortcuts").
namespace HomeShortcuts {

inline constexpr auto key = "homeShortcutsEnglish";
inline constexpr auto legacyKey = "homeShortcuts";
inline const QString defaults = QStringLiteral("Mirroring|Install Apps|File Manager|Screenshot");

struct Shortcut {
    QString id;        // the page id the tile leads to
    QString symbol;    // named symbol
    QString subtitle;  // English
    QString title;     // English title shown on the tile and its switch
};

// Every shortcut the user can choose, in table order.
const QList<Shortcut> &table();
std::optional<Shortcut> find(const QString &id);

// The stored list in stored order (empty pieces dropped, unknown ids kept), or the
// defaults while the key has never been written.
QStringList selected(QSettings &store);
void store(QSettings &store, const QStringList &ids);

// The switch of `id` turned on (appended once) or off (every copy removed).
void setChosen(QSettings &store, const QString &id, bool chosen);
void restoreDefaults(QSettings &store);
void removeAll(QSettings &store);

// One tile per stored id that names a row of the table, repeats included.
QList<Shortcut> tiles(const QStringList &ids);

// The page id of an old Chinese title, or none.
std::optional<QString> migratedId(const QString &oldTitle);
// Writes the new key from the old one unless the new key exists or the old is absent.
void migrate(QSettings &store);

}
