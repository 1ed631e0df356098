#pragma once

#include "ADBError.h"

#include <QString>
#include <QtGlobal>

// Whether the temporary folder ran out of space under a run. A child writes its
// output straight into a file there and may ignore a failed write (adb exits 0
// with an empty or cut file), so the engine asks the file system instead.
//
// A write fails for lack of space only when not one more block is free, and it
// first fills the block already begun, so a cut file always ends on a block
// boundary. Both must hold: a disk that is merely busy or nearly full still has
// a block for us, and an output that ended inside a block was not cut.
class TemporarySpace
{
public:
    // What a file system reports of its blocks (or of its inodes): all of
    // them, the free ones, and the free ones an unprivileged writer may take.
    struct Count {
        quint64 total = 0;
        quint64 free = 0;
        quint64 available = 0;
    };
    // Not one left for this writer. A file system that counts none at all (a
    // tmpfs without a size, ramfs) says nothing, and is never full; root may
    // write on into the reserve that `available` leaves out.
    static bool noneLeft(const Count &count, bool privileged);

    // "There is no space left in the temporary folder {0}." with the folder.
    static ADBError noSpace();

    // No block (or no inode) left on the file system of `path` for this user.
    static bool exhausted(const QString &path);

    // The file at `path` may have been cut short for lack of space.
    static bool mayHaveCut(const QString &path);

    // The error for a working folder in the temporary folder that could not be
    // made: the lack of space when that is the cause, else `reason`.
    static ADBError noWorkingFolder(const QString &reason);
};
