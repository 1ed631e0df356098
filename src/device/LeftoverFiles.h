#pragma once

#include <QString>

// Private files and folders that carry the id of the process that made them
// ("<prefix><pid>-…"), so that what a process left behind when it ended without
// cleaning up (a crash, a kill) can be told from what a running one still uses.
namespace LeftoverFiles {

enum class Kind { File, Folder };

// "<prefix><pid>-" for this process.
QString ownPrefix(const QString &prefix);

// Whether `name`, which begins with `prefix`, was left by a process that no
// longer runs: the id it carries is not a running process, or it carries none
// (an older name). This process's own names are never abandoned.
bool abandoned(const QString &name, const QString &prefix);

// Removes the abandoned entries of `folder` whose names begin with `prefix` and
// that are of `kind` itself: a link named like one is neither followed nor
// removed. Blocks: run it on a worker thread.
void sweep(const QString &folder, const QString &prefix, Kind kind);

// sweep() on a worker thread, not waited for; once per folder and prefix in
// the life of the process.
void sweepLater(const QString &folder, const QString &prefix, Kind kind);

}
