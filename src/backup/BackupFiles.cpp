/*
 * Creates a backup's hidden working folder and later turns it into the finished snapshot.
 * prepare() makes the folders and opens the working one; finish() uses that open descriptor to
 * confirm the path still leads to the same folder, then flushes the copies, writes the manifest
 * and renames. Both go through one RunLock, whose mutex orders these steps against abandon(). A
 * snapshot name therefore appears only after its copies and manifest have been flushed.
 */
#include "BackupFiles.h"

#include "ADBError.h"
#include "AtomicFile.h"
#include "TreeRemover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int error)
{
    return qt_error_string(error);
}

// The texts of the run name the folders the user knows, never the hidden working folder.
QString notCreated(const QString &path, int error)
{
    return ADBError::couldNotCreate(path, reason(error)).message();
}

QString notWritten(const QString &path, int error)
{
    return ADBError::couldNotWrite(path, reason(error)).message();
}

// One folder, made unless it exists as a folder (a link to a folder counts).
int makeFolder(const QByteArray &path)
{
    // Creating first and examining only on failure leaves no gap between a check and the creation.
    if (::mkdir(path.constData(), 0777) == 0)
        return 0;
    // Saved at once, because the stat() call below can overwrite errno.
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return 0;
    // Something other than a folder holds the name, so the error says that rather than that it
    // exists.
    return error == EEXIST ? ENOTDIR : error;
}

// Flushes the file system that holds `folder`.
int flushFileSystem(const QByteArray &folder)
{
#if defined(Q_OS_LINUX)
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::syncfs(fd);
    // Read before close(), which may change errno.
    const int error = errno;
    ::close(fd);
    return result == 0 ? 0 : error;
#else
    Q_UNUSED(folder)
    ::sync();
    return 0;
#endif
}

// Makes a folder's new entries durable.
int flushFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    return result == 0 ? 0 : error;
}

// Renames without ever replacing what is at `to`.
int renameExclusive(const QByteArray &from, const QByteArray &to)
{
#if defined(Q_OS_LINUX)
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // These errors mean the exclusive rename is not supported here, so the fallback below is
    // tried. Others, such as EEXIST for a taken name, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
#elif defined(Q_OS_MACOS)
    if (::renamex_np(from.constData(), to.constData(), RENAME_EXCL) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOTSUP)
        return errno;
#endif
    // A file system without an exclusive rename: claim the name with a new empty
    // folder first, so the only thing the rename can replace is that folder.
    if (::mkdir(to.constData(), 0700) != 0)
        return errno;
    // A folder can replace an empty folder, so the claimed name is taken over. If something has
    // been put inside meanwhile, the rename fails and rmdir() leaves that content alone.
    if (::rename(from.constData(), to.constData()) == 0)
        return 0;
    const int error = errno;
    ::rmdir(to.constData());
    return error;
}

const QString unavailable =
    QStringLiteral("Backup destination is unavailable. Reconnect the drive or choose another folder.");

} // namespace

int BackupFiles::RunLock::makeWorking(const QString &path)
{
    const QMutexLocker locker(&m_mutex);
    // The mutex is held through mkdir(), so abandon() either comes first and prevents the folder
    // or waits and learns its path.
    if (m_abandoned)
        return ECANCELED;
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        return errno;
    // Recorded only after success, so abandon() never names a folder that this run did not make.
    m_working = path;
    return 0;
}

int BackupFiles::RunLock::renameWorking(const QString &snapshot)
{
    const QMutexLocker locker(&m_mutex);
    if (m_abandoned)
        return ECANCELED;
    if (!m_working)
        return ENOENT;
    if (const int error = renameExclusive(QFile::encodeName(*m_working), QFile::encodeName(snapshot)))
        return error;
    m_renamed = true;
    return 0;
}

BackupFiles::RunLock::Left BackupFiles::RunLock::abandon()
{
    const QMutexLocker locker(&m_mutex);
    m_abandoned = true;
    // After the rename the working path no longer exists, so there is nothing to remove and the
    // snapshot stands.
    if (m_renamed)
        return {std::nullopt, true};
    return {m_working, false};
}

bool BackupFiles::RunLock::abandoned() const
{
    const QMutexLocker locker(&m_mutex);
    return m_abandoned;
}

BackupFiles::Prepared BackupFiles::prepare(const QString &destination, const QString &profileId, const QString &runId,
                                           const std::shared_ptr<RunLock> &lock)
{
    Prepared prepared;
    const QFileInfo target(destination);
    if (!target.isAbsolute() || !target.isDir()) {
        prepared.error = unavailable;
        return prepared;
    }
    const QString root = QDir(destination).filePath(QStringLiteral("Nerav-Backups"));
    prepared.profileFolder = QDir(root).filePath(profileId);
    // The parent comes first, since makeFolder() creates a single level.
    for (const QString &folder : {root, prepared.profileFolder}) {
        if (const int error = makeFolder(QFile::encodeName(folder))) {
            prepared.error = notCreated(folder, error);
            return prepared;
        }
    }
    const QString working = QDir(prepared.profileFolder).filePath(workingPrefix + runId);
    const QByteArray path = QFile::encodeName(working);
    if (const int error = lock->makeWorking(working)) {
        prepared.error = notCreated(prepared.profileFolder, error);
        return prepared;
    }
    // Set before the open, so the caller learns of the folder even when opening it fails.
    prepared.working = working;
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        prepared.error = notCreated(prepared.profileFolder, errno);
        return prepared;
    }
    prepared.opened = std::make_shared<const OpenFolder>(fd);
    return prepared;
}

QString BackupFiles::destinationGone(const QString &working, const std::shared_ptr<const OpenFolder> &opened)
{
    // The descriptor gives the identity of the folder that was made, the path that of whatever is
    // there now. Device and inode must both match, and lstat() makes a link put in its place fail
    // the folder test.
    struct stat made {};
    struct stat now {};
    if (!opened || ::fstat(opened->fd(), &made) != 0 || ::lstat(QFile::encodeName(working).constData(), &now) != 0
        || !S_ISDIR(now.st_mode) || now.st_dev != made.st_dev || now.st_ino != made.st_ino)
        return unavailable;
    return {};
}

BackupFiles::OpenFolder::~OpenFolder()
{
    ::close(m_fd);
}

namespace {

QString finishSteps(const QString &working, const std::shared_ptr<const BackupFiles::OpenFolder> &opened,
                    const QByteArray &manifest, const QString &snapshot, BackupFiles::RunLock &lock)
{
    // This check only spares useless work. An abandon() arriving later is caught by
    // renameWorking(), which tests again under the mutex.
    if (lock.abandoned())
        return ADBError::cancelled().message();
    const QByteArray workingPath = QFile::encodeName(working);
    // A destination that went away during the run (and a path made again in its
    // place, which would hold only the later copies) gets no manifest.
    if (const QString gone = BackupFiles::destinationGone(working, opened); !gone.isEmpty())
        return gone;
    // The copies reach the disk before a manifest vouches for them.
    if (const int error = flushFileSystem(workingPath))
        return notWritten(snapshot, error);
    const QString name = QStringLiteral("backup-manifest.json");
    try {
        AtomicFile::write(QDir(working).filePath(name), manifest, QDir(snapshot).filePath(name));
    } catch (const ADBError &error) {
        return error.message();
    }
    // The manifest's entry must be durable before the rename gives the folder its final name.
    if (const int error = flushFolder(workingPath))
        return notWritten(snapshot, error);
    if (const int error = lock.renameWorking(snapshot)) {
        // The run was abandoned after the first check, so this is reported as a cancellation and
        // not as a file error.
        if (error == ECANCELED)
            return ADBError::cancelled().message();
        return notCreated(snapshot, error);
    }
    return {};
}

} // namespace

QString BackupFiles::finish(const QString &working, const std::shared_ptr<const OpenFolder> &opened,
                           const QByteArray &manifest, const QString &snapshot, const std::shared_ptr<RunLock> &lock)
{
    const QString error = finishSteps(working, opened, manifest, snapshot, *lock);
    // A failed run that was not abandoned keeps its working folder. If abandon() comes after the
    // rename, the error is empty and nothing is removed.
    if (!error.isEmpty() && lock->abandoned())
        TreeRemover::remove(working);
    return error;
}
