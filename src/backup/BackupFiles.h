#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The local file work of a backup run. Every function blocks: the run calls them
// on a worker thread and awaits them. Errors come back as English texts with the
// system's reason; nothing throws.
namespace BackupFiles {

// The hidden folder a run copies into; renamed to the snapshot's name at the end.
inline const QString workingPrefix = QStringLiteral(".nerav-incomplete-");

struct Prepared {
    QString profileFolder;
    std::optional<QString> working;  // set once the working folder exists
    QString error;                   // empty on success
};

// Checks the destination (absolute, an existing folder), makes
// <destination>/Nerav-Backups/<profile id> with any missing folders, then the
// working folder inside it, which must not exist yet.
Prepared prepare(const QString &destination, const QString &profileId, const QString &runId);

// Flushes the destination's file system, writes the manifest atomically into
// the working folder, and renames the working folder to `snapshot`, which must
// not exist: an existing entry is never replaced. Empty on success.
QString finish(const QString &working, const QByteArray &manifest, const QString &snapshot);

// Removes the folder and everything in it without following a symbolic link: a
// link is removed as a link, and its target is untouched. Folders made
// unwritable by copied modes are opened up first. False when something stayed.
bool removeTree(const QString &path);

}
