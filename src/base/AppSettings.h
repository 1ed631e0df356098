#pragma once

#include <QSettings>
#include <QString>

// The user defaults store: one QSettings for the whole application. Tests point it
// at a private file so they never touch the user's real settings.
namespace AppSettings {

QSettings &store();

// Replace the store by an INI file at `path` (tests, or a portable setup).
void useFile(const QString &path);

}
