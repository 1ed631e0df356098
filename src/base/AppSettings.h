#pragma once

#include <QSettings>
#include <QString>
#include <optional>

// The user defaults store: one QSettings for the whole application. Tests point it
// at a private file so they never touch the user's real settings.
//
// A store file that reads with an error (QSettings::FormatError) is copied,
// unchanged, to "<file>.damaged-<yyyyMMdd-HHmmss>" beside it when it is opened,
// before anything can write it; once per file in a run.
namespace AppSettings {

// Opened on first use. While QStandardPaths' test mode is on, the default store is
// an INI file in the test configuration folder on every platform.
QSettings &store();

// Replace the store by an INI file at `path` (tests, or a portable setup).
void useFile(const QString &path);

// Write out and close the current store; the next store() opens the default one.
// A test drops its private file this way before removing the file's folder.
void reset();

// The copy kept of a damaged store, once: later calls give none until another
// damaged store is opened.
std::optional<QString> takeDamagedCopy();

}
