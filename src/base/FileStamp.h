#pragma once

#include <QString>
#include <optional>

// One version of a local file: its size, its modification and status-change
// times to the nanosecond, and its device and inode numbers. A file rewritten,
// touched or replaced by another under the same name has another stamp, also
// when its modification time is set back: the status-change time cannot be.
struct FileStamp {
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FileStamp &) const = default;

    // The file at `path` now (a link is followed), or none when it cannot be read.
    static std::optional<FileStamp> of(const QString &path);
};
