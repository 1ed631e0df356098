#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

// Every icon of the interface, named by its symbol ("folder", "cable.connector",
// "gearshape.2"). The freedesktop theme icon of the same meaning is used when the
// current icon theme has it; otherwise the drawing bundled with the application
// (a desktop without an icon theme, and macOS, which has none), so every page and
// button shows its own icon everywhere.
namespace AppIcons {

QIcon icon(const QString &symbol);

// The bundled drawing alone (null for an unknown symbol).
QIcon bundled(const QString &symbol);

// The freedesktop icon name tried first for a symbol.
QString themeName(const QString &symbol);

// Every symbol that has a bundled drawing.
QStringList symbols();

}
