/*
 * Turns symbol names into icons, preferring the desktop's icon theme and falling back to a drawing
 * bundled as a Qt resource. One table links each symbol to its theme name and also provides the
 * list of known symbols. The bundled path is built from the symbol itself, not from the theme
 * name, so a new symbol needs both a table row and an SVG file named after it.
 */
#include "AppIcons.h"

#include <QFile>
#include <QHash>

// Must stand outside any namespace: it declares the resource's init function.
static void initIconResource()
{
    // Resources linked in from a static library are not registered by themselves, and without this
    // their paths would not be found.
    Q_INIT_RESOURCE(icons);
}

namespace {

// Symbol → freedesktop icon name of the same meaning. Each symbol has a drawing
// of its own in the bundled set.
const QHash<QString, QString> &themeNames()
{
    // Built on the first call and kept for the life of the program, so returning a reference to it
    // is sound.
    static const QHash<QString, QString> table = {
        {QStringLiteral("rectangle.grid.2x2"), QStringLiteral("go-home")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("applications-other")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("externaldrive"), QStringLiteral("drive-removable-media")},
        {QStringLiteral("display"), QStringLiteral("video-display")},
        {QStringLiteral("gearshape.2"), QStringLiteral("applications-system")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("wifi"), QStringLiteral("network-wireless")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("cable.connector"), QStringLiteral("drive-removable-media-usb")},
        {QStringLiteral("shippingbox"), QStringLiteral("package-x-generic")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("snowflake"), QStringLiteral("weather-snow")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("document-save")},
        {QStringLiteral("camera"), QStringLiteral("camera-photo")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("preferences-desktop")},
        {QStringLiteral("terminal"), QStringLiteral("utilities-terminal")},
        {QStringLiteral("text.alignleft"), QStringLiteral("format-justify-left")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
        {QStringLiteral("cpu"), QStringLiteral("utilities-system-monitor")},
        {QStringLiteral("memorychip"), QStringLiteral("media-flash")},
        {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("battery.100percent"), QStringLiteral("battery-full")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("square.and.arrow.up.on.square"), QStringLiteral("document-send")},
    };
    return table;
}

QString bundledPath(const QString &symbol)
{
    initIconResource();
    return QStringLiteral(":/nerav/icons/") + symbol + QStringLiteral(".svg");
}

}

QIcon AppIcons::icon(const QString &symbol)
{
    const QString theme = themeName(symbol);
    // For "snowflake" this asks the theme for "weather-snow"; if the theme lacks it, the bundled
    // snowflake.svg is used. A symbol missing from the table has an empty theme name and goes
    // straight to the bundled set.
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme))
        return QIcon::fromTheme(theme);
    return bundled(symbol);
}

QIcon AppIcons::bundled(const QString &symbol)
{
    const QString path = bundledPath(symbol);
    // A symbol without a drawing yields a null icon, which callers can detect with isNull().
    if (!QFile::exists(path))
        return QIcon();
    return QIcon(path);
}

QString AppIcons::themeName(const QString &symbol)
{
    return themeNames().value(symbol);
}

QStringList AppIcons::symbols()
{
    QStringList names = themeNames().keys();
    // QHash keeps its keys in no fixed order, so sorting makes the list the same on each run.
    names.sort();
    return names;
}
