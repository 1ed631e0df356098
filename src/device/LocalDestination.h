#pragma once

#include "DeviceFile.h"

#include <QString>
#include <memory>

class QTemporaryDir;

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

// "name (2).ext" for `number` 2: before the last dot of a name that has one
// after its first character, otherwise at the end ("DCIM (2)", ".hidden (2)").
QString numbered(const QString &name, int number);

// Moves `from` to `to` (same file system). With `replace` a file at `to` is
// replaced in one step; without it nothing at `to` (a link included) is ever
// replaced, and false is returned when something is there. Other failures throw
// ADBError (FileSystem).
bool move(const QString &from, const QString &to, bool replace);

// Removes a file, a link or a folder tree, also folders whose modes forbid it.
void removeTree(const QString &path);

// A fresh private folder (0700) inside `folder`, removed with everything in it
// when the object goes. Throws ADBError "Could not create {0}." when it cannot
// be made.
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

private:
    QString m_path;
};

QString existsMessage();
QString tooLongMessage();

}
