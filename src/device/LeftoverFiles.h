#pragma once

#include <QString>

// Private files and folders that carry the id of the process that made them, so
// that what a process left behind when it ended without cleaning up (a crash, a
// kill) can be told from what a running one still uses. The names are made and
// recognised here alone: "<prefix><pid>-<UUID><suffix>", the pid in decimal and
// the UUID a random one in its upper-case 36-character form. Anything else that
// begins with the prefix is the user's and is never removed.
namespace LeftoverFiles {

enum class Kind { File, Folder };

struct Form {
    QString prefix;
    QString suffix;
    Kind kind = Kind::File;
};

// A new entry of `form` in `folder` named for this process, made exclusively
// (never an existing entry or link) and private: a folder 0700, an empty file
// 0600. Returns its path. Throws ADBError: "Could not create {folder}." for a
// folder, couldNotWrite() with the file's path for a file.
QString make(const QString &folder, const Form &form);

// Removes the entries of `folder` that have exactly the name of `form`, were
// made by this user, are of its kind (a link named like one is neither followed
// nor removed, nor a file where a folder belongs) and whose process no longer
// runs. Blocks: run it on a worker thread.
void sweep(const QString &folder, const Form &form);

// sweep() on a worker thread, not waited for; once per folder and form in the
// life of the process.
void sweepLater(const QString &folder, const Form &form);

}
