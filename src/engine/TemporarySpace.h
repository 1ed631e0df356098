#pragma once

#include "ADBError.h"

#include <QString>
#include <QtGlobal>
#include <qcoro/qcorotask.h>

// Whether the temporary folder ran out of space under a run. A child writes its
// output straight into a file there and may ignore a failed write (adb exits 0
// with an empty or cut file), so the engine asks the file system instead.
//
// A refused write first fills the block already begun, so a cut file always
// ends on a block boundary, and it is refused only when (nearly) nothing is left
// for this writer. Both must hold: a disk that is merely busy or nearly full
// still has room for us, and an output that ended inside a block was not cut.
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
    // What the count tells this writer.
    enum class Left {
        Room,
        None,
        // Only what `available` leaves out is free. Root may write on into
        // the reserve kept for it, but ext4 also counts as free a reserve of
        // its own that nobody may take, so only a write tells which it is.
        ReserveOnly,
    };
    // A file system that counts none at all (a tmpfs without a size, ramfs)
    // says nothing, and is never full.
    static Left left(const Count &count, bool privileged);

    // "There is no space left in the temporary folder {0}." with the folder.
    static ADBError noSpace();

    // No block (or no inode) left on the file system of `path` for this user.
    // May write one block there, on the calling thread: for error paths only.
    static bool exhausted(const QString &path);

    // The file at `path` may have been cut short for lack of space. Where only
    // a write can tell, a worker writes beside the file as much as one write
    // of the child may have asked for: a file system that takes the blocks of
    // a write's large page-cache folio at once (ext4, XFS) refuses it whole
    // while a few blocks are still free.
    static QCoro::Task<bool> mayHaveCut(QString path);

    // The error for a working folder in the temporary folder that could not be
    // made: the lack of space when that is the cause, else `reason`.
    static ADBError noWorkingFolder(const QString &reason);
};
