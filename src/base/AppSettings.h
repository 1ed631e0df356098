#pragma once

#include <QSettings>
#include <QString>

// The user defaults store: one QSettings for the whole application. Tests point it
// at a private file so they never touch the user's real settings.
namespace AppSettings {

// Opened on first use. While QStandardPaths' test mode is on, the default store is
// an INI file in the test configuration folder on every platform.
QSettings &store();

// Replace the store by an INI file at `path` (tests, or a portable setup).
void useFile(const QString &path);

// Write out and close the current store; the next store() opens the default one.
// A test drops its private file this way before removing the file's folder.
void reset();

}
