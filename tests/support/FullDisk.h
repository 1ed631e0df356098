#pragma once

#include <QString>
#include <QTemporaryDir>
#include <functional>

// A folder whose file system has no room left, for tests of what a full disk
// does to a write. Where the test may mount (root on Linux), a small tmpfs is
// mounted inside a private temporary folder and filled up by whileFull(): any
// new byte then fails with "No space left on device". Where mounting is refused,
// whileFull() lowers the soft file-size limit (RLIMIT_FSIZE) to 0 around its
// work instead, with SIGXFSZ ignored, so that every write that grows a file
// fails ("File too large") the same way at every size; the limit and the signal
// are put back after. The limit holds for the whole process and the children it
// starts meanwhile, so the work should do no more than the write under test.
// NERAV_FULL_DISK=limit in the environment picks the limit even where mounting works.
class FullDisk
{
public:
    enum class Kind { Unusable, Tmpfs, FileSizeLimit };

    FullDisk();
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    Kind kind() const { return m_kind; }
    // The folder to write into: empty, with room until whileFull() (files made
    // here before it stay as they are).
    QString path() const { return m_files; }
    // The system's words for the refused write, as Qt gives them.
    QString reason() const;

    // Runs `work` with the disk full. False when the disk could not be filled or
    // the limit not lowered or put back.
    bool whileFull(const std::function<void()> &work);

    // Gives back the room whileFull() took (a tmpfs stays full after it; the
    // limit is put back at its end): true when a byte can be written again.
    bool makeRoom();

    // Unmounts the tmpfs: true once the folder is back on its parent's file
    // system and every limit is what it was. Call at the end of the test; the
    // destructor only cleans up after a test that failed before.
    bool release();

private:
    bool fill();

    QTemporaryDir m_folder;
    QString m_mount;
    QString m_files;
    Kind m_kind = Kind::Unusable;
    bool m_mounted = false;
    bool m_filled = false;
    bool m_restored = true;
};
