#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace AtomicFile {

// Writes `data` beside `path` and moves it into place, so a failure never leaves
// a partial file and an earlier file of that name stays whole. Every byte has
// reached the disk before the move: a full or failing disk throws ADBError
// (file-system kind) with the system's reason, whatever the size.
void write(const QString &path, const QByteArray &data);

// The same, naming `shownPath` in its error: for a file written in a hidden
// working folder, the place the user will know it by.
void write(const QString &path, const QByteArray &data, const QString &shownPath);

// Writes `data` as a new file at `path` the same way, but never over a file of
// that name (ADBError), and readable by no one but its owner until it is in
// place with `permissions`: for a copy of a file others may not read.
void create(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions);

}
