/*
 * Keeps the user's choice of home page shortcuts as one settings string of ids joined by a
 * separator. selected() turns the string into a list, the editing functions write a new one and
 * save it, and tiles() matches ids with the fixed table that supplies what a tile shows. A setting
 * that was never written means the defaults, while an empty one means no shortcuts. migrate()
 * should run before the first read, so that an older list of titles is converted before the
 * defaults apply.
 */
#include "HomeShortcuts.h"

#include "AppSettings.h"

#include <QHash>
#include <QSettings>

namespace {

const QChar separator = QLatin1Char('|');

// Empty parts are dropped, so "Shell||Logcat|" gives two ids and an empty string gives none.
QStringList pieces(const QString &text)
{
    return text.split(separator, Qt::SkipEmptyParts);
}

}

// The first field of a row is the id that is stored and passed on for navigation. Renaming one
// would make lists already saved lose that tile, and an id must not contain the separator.
const QList<HomeShortcuts::Shortcut> &HomeShortcuts::table()
{
    static const QList<Shortcut> rows = {
        {QStringLiteral("Mirroring"), QStringLiteral("display"), QStringLiteral("Screen mirroring and recording"),
         QStringLiteral("Screen Mirroring")},
        {QStringLiteral("Install Apps"), QStringLiteral("shippingbox"), QStringLiteral("Choose and install an APK"),
         QStringLiteral("Install Apps")},
        {QStringLiteral("Inspect Packages"), QStringLiteral("doc.text.magnifyingglass"),
         QStringLiteral("Inspect package IDs and APKs"), QStringLiteral("Inspect Packages")},
        {QStringLiteral("Uninstall Apps"), QStringLiteral("trash"), QStringLiteral("Select an app to uninstall"),
         QStringLiteral("Uninstall Apps")},
        {QStringLiteral("Disable Apps"), QStringLiteral("snowflake"),
         QStringLiteral("Disable or enable installed apps"), QStringLiteral("Disable / Enable")},
        {QStringLiteral("Extract Apps"), QStringLiteral("square.and.arrow.down"),
         QStringLiteral("Export base and split APKs"), QStringLiteral("Extract Apps")},
        {QStringLiteral("File Manager"), QStringLiteral("folder"), QStringLiteral("Browse, upload and download files"),
         QStringLiteral("File Manager")},
        {QStringLiteral("Screenshot"), QStringLiteral("camera"), QStringLiteral("Save a device screenshot"),
         QStringLiteral("Screenshot")},
        {QStringLiteral("Display Settings"), QStringLiteral("slider.horizontal.3"),
         QStringLiteral("Adjust resolution and display density"), QStringLiteral("Display Settings")},
        {QStringLiteral("Shell"), QStringLiteral("terminal"), QStringLiteral("Run device commands"),
         QStringLiteral("Shell")},
        {QStringLiteral("Logcat"), QStringLiteral("text.alignleft"), QStringLiteral("View and export device logs"),
         QStringLiteral("Logcat")},
        {QStringLiteral("Restart & Connection"), QStringLiteral("arrow.clockwise"),
         QStringLiteral("Restart the device or configure TCP/IP"), QStringLiteral("Restart & Connection")},
    };
    return rows;
}

std::optional<HomeShortcuts::Shortcut> HomeShortcuts::find(const QString &id)
{
    for (const Shortcut &row : table()) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

QStringList HomeShortcuts::selected(QSettings &store)
{
    const QString name = QLatin1String(key);
    // Tests for the key and not for an empty value, so a user who removed everything does not get
    // the defaults back.
    if (!store.contains(name))
        return pieces(defaults);
    return pieces(store.value(name).toString());
}

void HomeShortcuts::store(QSettings &store, const QStringList &ids)
{
    store.setValue(QLatin1String(key), ids.join(separator));
    AppSettings::save(store);
}

void HomeShortcuts::setChosen(QSettings &store, const QString &id, bool chosen)
{
    QStringList ids = selected(store);
    if (chosen) {
        // An id already present keeps its place; a new one goes to the end and becomes the last
        // tile.
        if (!ids.contains(id))
            ids.append(id);
    } else {
        // Takes out every copy, should the stored list hold the same id twice.
        ids.removeAll(id);
    }
    HomeShortcuts::store(store, ids);
}

void HomeShortcuts::restoreDefaults(QSettings &store)
{
    store.setValue(QLatin1String(key), defaults);
    AppSettings::save(store);
}

void HomeShortcuts::removeAll(QSettings &store)
{
    // Writes an empty value and leaves the key in place; deleting the key would bring back the
    // defaults.
    store.setValue(QLatin1String(key), QString());
    AppSettings::save(store);
}

// Keeps the order of the ids, not that of the table, and silently skips an id the table does not
// know.
QList<HomeShortcuts::Shortcut> HomeShortcuts::tiles(const QStringList &ids)
{
    QList<Shortcut> result;
    for (const QString &id : ids) {
        if (auto row = find(id))
            result.append(*row);
    }
    return result;
}

std::optional<QString> HomeShortcuts::migratedId(const QString &oldTitle)
{
    static const QHash<QString, QString> titles = {
        {QStringLiteral("投屏"), QStringLiteral("Mirroring")},
        {QStringLiteral("安装App"), QStringLiteral("Install Apps")},
        {QStringLiteral("解析包名"), QStringLiteral("Inspect Packages")},
        {QStringLiteral("卸载App"), QStringLiteral("Uninstall Apps")},
        {QStringLiteral("冻结App"), QStringLiteral("Disable Apps")},
        {QStringLiteral("提取App"), QStringLiteral("Extract Apps")},
        {QStringLiteral("文件管理"), QStringLiteral("File Manager")},
        {QStringLiteral("截图"), QStringLiteral("Screenshot")},
        {QStringLiteral("屏幕参数"), QStringLiteral("Display Settings")},
        {QStringLiteral("Shell"), QStringLiteral("Shell")},
        {QStringLiteral("Logcat"), QStringLiteral("Logcat")},
        {QStringLiteral("重启与连接"), QStringLiteral("Restart & Connection")},
    };
    const auto it = titles.constFind(oldTitle);
    if (it == titles.constEnd())
        return std::nullopt;
    return it.value();
}

void HomeShortcuts::migrate(QSettings &store)
{
    // Once the new key exists, even with an empty value, the old list is no longer consulted, so
    // repeated calls do not overwrite later choices.
    if (store.contains(QLatin1String(key)))
        return;
    const QVariant old = store.value(QLatin1String(legacyKey));
    // A missing old value is an invalid QVariant and ends here too. The new key then stays unset,
    // and selected() returns the defaults.
    if (old.typeId() != QMetaType::QString)
        return;
    QStringList ids;
    for (const QString &title : pieces(old.toString())) {
        // Titles without a counterpart are left out and the rest keep their order: "截图|X|Shell"
        // becomes "Screenshot|Shell".
        if (auto id = migratedId(title))
            ids.append(*id);
    }
    HomeShortcuts::store(store, ids);
}
