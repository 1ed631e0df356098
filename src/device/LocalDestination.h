#pragma once

#include "DeviceFile.h"
#include "LeftoverFiles.h"
#include "TreeRemover.h"

#include <QFuture>
#include <QString>

// Where device entries land on the computer. A device name comes from whoever
// wrote the file, so it is checked before it becomes part of a local path, and
// every pull goes into a private folder first: the real name appears only once
// the copy is complete, and only where nothing is replaced unless the user agreed.
namespace LocalDestination {

// `entry`'s name inside `folder`: the name must be exact (valid UTF-8), pass the
// device name rule (AndroidPaths::child) and fit a file name of this computer,
// and the result's parent must be `folder` itself. Throws ADBError.
QString child(const QString &folder, const DeviceFile &entry);
QString child(const QString &folder, const QString &name, bool exact = true);

// Something (also a link, dangling or not) is at `path`; links are not followed.
bool exists(const QString &path);

// "name (2).ext" for `number` 2: before the extension, which is what follows the
// last dot when that dot comes after the name's leading dots and something else
// and is not the last character; otherwise at the end: "DCIM (2)", ".hidden (2)",
// "..x (2)", "file. (2)", but ".config (2).json". When that would be longer than
// `byteLimit` bytes on this computer, the stem is shortened by whole characters;
// when even a one-character stem does not fit, throws ADBError tooLongMessage().
QString numbered(const QString &name, int number, qsizetype byteLimit = 255);

// Moves `from` to `name` in `folder`, or, when something is there, to the first
// of its numbered names (numbered()) that nothing occupies; returns where it went.
// Throws ADBError.
QString moveUnique(const QString &from, const QString &folder, const QString &name);

// Moves `from` to `to` (same file system). With `replace` a file at `to` is
// replaced in one step; without it nothing at `to` (a link included) is ever
// replaced, and false is returned when something is there. Other failures throw
// ADBError (FileSystem).
bool move(const QString &from, const QString &to, bool replace);

// A fresh private folder (0700) inside `folder`, named for this process
// (stagingForm(): LeftoverFiles makes the name and knows it). The first one
// this process makes in a folder also clears it of the staging folders that
// processes no longer running left there (LeftoverFiles), on a worker thread.
// A pulled tree can hold many thousands of files, so the folder is removed on a
// worker thread too: by remove(), or when the object goes. Throws ADBError
// "Could not create {0}: {1}" with `folder` and the reason when it cannot be made.
class Staging
{
public:
    explicit Staging(const QString &folder);
    ~Staging();
    Staging(const Staging &) = delete;
    Staging &operator=(const Staging &) = delete;

    // `name` inside the private folder.
    QString filePath(const QString &name) const;
    QString path() const { return m_path; }

    // Removes the folder with everything in it on a worker thread; the future
    // finishes once that has ended. Later calls return a finished future.
    QFuture<TreeRemover::Report> remove();

private:
    QString m_path;
    bool m_removed = false;
};

// The staging folders' names: stagingPrefix, the process id, "-", a UUID.
inline const QString stagingPrefix = QStringLiteral(".nerav-download-");
LeftoverFiles::Form stagingForm();

QString existsMessage();
QString tooLongMessage();

}
