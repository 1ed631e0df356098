#pragma once

#include "ADBError.h"

#include <QString>

// The temporary folder, where every run keeps its output, out of room.
class TemporarySpace
{
public:
    // "There is no space left in the temporary folder {0}." with the folder.
    static ADBError noSpace();

    // Whether `error` (an errno) says the file system has no room left for
    // this writer: no block, or its quota spent.
    static bool lackOfSpace(int error);

    // No block (or no inode) left on the file system of `path` for this user,
    // as the file system counts them. Root's reserve on ext4 counts as room:
    // whether root may take it only a write could tell, and this never writes.
    static bool exhausted(const QString &path);

    // The error for a working folder in the temporary folder that could not be
    // made: the lack of space when that is the cause, else `reason`.
    static ADBError noWorkingFolder(const QString &reason);
};
