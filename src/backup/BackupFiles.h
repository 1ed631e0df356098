#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

// The local file work of a backup run. Every function blocks: the run calls them
// on a worker thread and awaits them. Errors come back as English texts with the
// system's reason; nothing throws.
namespace BackupFiles {

// The hidden folder a run copies into; renamed to the snapshot's name at the end.
inline const QString workingPrefix = QStringLiteral(".nerav-incomplete-");

// The working folder held open for the run. The same path may later name
// another folder (a drive unplugged and the path made again on the disk below);
// while this is open, no other folder can take its device and inode numbers.
class OpenFolder
{
public:
    explicit OpenFolder(int fd) : m_fd(fd) {}
    ~OpenFolder();
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

struct Prepared {
    QString profileFolder;
    std::optional<QString> working;              // set once the working folder exists
    std::shared_ptr<const OpenFolder> opened;    // the working folder, while the run holds it
    QString error;                               // empty on success
};

// Checks the destination (absolute, an existing folder), makes
// <destination>/Nerav-Backups/<profile id> with any missing folders, then the
// working folder inside it, which must not exist yet.
Prepared prepare(const QString &destination, const QString &profileId, const QString &runId);

// Checks that `working` is still the folder the run made (`opened`), flushes
// the destination's file system, writes the manifest atomically into the
// working folder, and renames the working folder to `snapshot`, which must not
// exist: an existing entry is never replaced. Empty on success.
QString finish(const QString &working, const std::shared_ptr<const OpenFolder> &opened, const QByteArray &manifest,
               const QString &snapshot);

// Removes the folder and everything in it without following a symbolic link: a
// link is removed as a link, and its target is untouched. Folders made
// unwritable by copied modes are opened up first. False when something stayed.
bool removeTree(const QString &path);

}
