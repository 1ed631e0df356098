#pragma once

#include <QByteArray>
#include <QMutex>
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

// Keeps a quit on the GUI thread and the run's file work on a worker from
// crossing: the working folder is made, and renamed to the snapshot, only
// through this and only until the run is abandoned. Thread-safe.
class RunLock
{
public:
    // What abandon() found: the working folder made and not renamed (to be
    // removed), or that the snapshot was made first.
    struct Left {
        std::optional<QString> working;
        bool snapshotMade = false;
    };

    // Makes the folder (no intermediate folders): 0, ECANCELED once abandoned, or errno.
    int makeWorking(const QString &path);
    // Renames the working folder to `snapshot`, never replacing an entry there:
    // 0, ECANCELED once abandoned, or errno.
    int renameWorking(const QString &snapshot);
    // From now on neither happens.
    Left abandon();
    bool abandoned() const;

private:
    mutable QMutex m_mutex;
    bool m_abandoned = false;
    std::optional<QString> m_working;
    bool m_renamed = false;
};

struct Prepared {
    QString profileFolder;
    std::optional<QString> working;              // set once the working folder exists
    std::shared_ptr<const OpenFolder> opened;    // the working folder, while the run holds it
    QString error;                               // empty on success
};

// Checks the destination (absolute, an existing folder), makes
// <destination>/Nerav-Backups/<profile id> with any missing folders, then the
// working folder inside it through `lock`, which must not exist yet.
Prepared prepare(const QString &destination, const QString &profileId, const QString &runId,
                 const std::shared_ptr<RunLock> &lock);

// The text that the backup destination is unavailable when `working` is no
// longer the folder the run made (`opened`): gone with its drive, or a folder
// made again at that path since. Empty while it is still there.
QString destinationGone(const QString &working, const std::shared_ptr<const OpenFolder> &opened);

// Checks that `working` is still the folder the run made (`opened`), flushes
// the destination's file system, writes the manifest atomically into the
// working folder, and renames the working folder to `snapshot` through `lock`;
// an existing entry at `snapshot` is never replaced. Empty on success. A run
// abandoned meanwhile gets no snapshot: its working folder is removed here, as
// this is the last to write into it. Errors name the snapshot, never the
// hidden working folder.
QString finish(const QString &working, const std::shared_ptr<const OpenFolder> &opened, const QByteArray &manifest,
               const QString &snapshot, const std::shared_ptr<RunLock> &lock);

}
