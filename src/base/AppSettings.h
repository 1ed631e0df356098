#pragma once

#include "Message.h"

#include <QSettings>
#include <QString>
#include <memory>

// The user defaults store: one QSettings for the whole application. Tests point it
// at a private file so they never touch the user's real settings.
//
// A damaged store file (StoreDamage::found: a format error, text Qt's reader
// lost, a value that does not fit its key) is copied, unchanged, to
// "<file>.damaged-<yyyyMMdd-HHmmss>" beside it when it is opened, before
// anything can write it; once per file in a run, told once as a notice
// (SettingsNotices). The values that did not fit go once the copy holds them,
// so that the next write leaves a clean file, but for those a feature keeps on
// purpose (DamagedStoreFiles): found again at the next start, they are told
// and copied again only when no copy beside the file holds them as they are.
// When the copy cannot be made yet (a full disk), nothing writes the file until
// it can: each write tries again, and a refused write is a failed one, told
// with its reason. Quitting, and closing the store, try once more; when that
// fails too, its changes are dropped. A copy made from the quit on (by
// whichever write) or when the store closes, when no window shows a notice,
// is told at the next start, once.
//
// Every write goes through save(): a write that did not reach the file is told
// once per run of failures (the next write that reaches it ends the run), and
// what the store holds stays in memory for the next write.
namespace AppSettings {

// Opened on first use. While QStandardPaths' test mode is on, the default store is
// an INI file in the test configuration folder on every platform.
QSettings &store();

// Replace the store by an INI file at `path` (tests, or a portable setup).
void useFile(const QString &path);

// The application quits, and still runs: the store is written out, over a
// damaged file whose copy could not be made yet when that copy can be made
// now. A copy made from now on is told at the next start.
void writeOutAtQuit();

// The path of a copy of the store's file, beside it, that holds `key` with the
// value the store has: one kept before, or one made now. Throws ADBError when
// none can be made, the reason given.
QString copyHolding(const QString &key);

// Write out and close the current store; the next store() opens the default one.
// A test drops its private file this way before removing the file's folder.
// Notices not yet taken go with it.
void reset();

// Writes `settings` out now; true when it reached its file. Only a write of the
// application's store's file is told to the user.
bool save(QSettings &settings);

// The write alone, never told: for a worker writing through its own object on
// the store's file, which then hands the outcome to noteOutcome() on the GUI
// thread. A failed write leaves every value as an unwritten change, so that Qt
// keeps it in memory until a later write reaches the file.
bool writeOut(QSettings &settings);
void noteOutcome(const QString &file, bool saved);

// Sets `key` to `value` on `settings` and writes it out, as writeOut(). Under
// a file-size limit a file that would pass it is never written (Qt's writer
// takes a write the limit cut short for a whole one and puts the cut file in
// place of the store's): for a worker's own object, which writes what it holds
// when it goes, the value is measured before it is set.
bool writeOutWith(QSettings &settings, const QString &key, const QVariant &value);

// The text of a write that did not reach `file`.
Message unsaved(const QString &file);

// Where a store keeps its values, so that another thread can open its own
// object on the same file or domain (QSettings objects are reentrant, not
// shareable).
struct Location {
    QString fileName;
    QSettings::Format format;
    QSettings::Scope scope;
    QString organization;
    QString application;

    explicit Location(const QSettings &settings);
    // None when the file is there but cannot be read (a folder in its place):
    // Qt would take it for an empty file and forget every value it had read
    // from it, in every object on the file. None too while the file is damaged
    // and its copy cannot be made: a new object writes at once what others
    // left unwritten.
    std::unique_ptr<QSettings> open() const;
};

}
