#pragma once

#include "TestSupport.h"

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <optional>

#include <sys/statvfs.h>

// A small ext4 file system in an image file, loop-mounted on a private folder
// to run out of space on purpose, and the temporary folder (TMPDIR, which
// QDir::tempPath() reads) pointed at it while it lives. ext4 keeps two reserves
// that statvfs counts as free and not as available: root's (mkfs -m) and a small
// one of its own that nobody may write into.
//
// Making one needs root, mkfs.ext4, losetup and a loop device; skipReason() says
// what was missing, failure() what went wrong although everything was there.
// unmount() is checked by the test; the destructor only tries.
class SmallExt4
{
public:
    static constexpr qint64 block = 4096;

    // `rootReserve`: root's share in percent.
    SmallExt4(qint64 bytes, int rootReserve);
    ~SmallExt4();
    SmallExt4(const SmallExt4 &) = delete;
    SmallExt4 &operator=(const SmallExt4 &) = delete;

    QString skipReason() const { return m_skipReason; }
    QString failure() const { return m_failure; }
    QString path() const { return m_mountPoint; }

    // Writes as root until a block is refused: only ext4's own reserve is
    // left. True when one more block is refused.
    bool fillAll();
    // Writes until an unprivileged writer has nothing left: root's reserve is
    // still free. True when nothing is available and something is free.
    bool fillUserRoom();
    // Writes until an unprivileged writer has `bytes` (whole blocks) left;
    // true when exactly that much is available.
    bool leaveAvailable(qint64 bytes);

    std::optional<struct statvfs> stats() const;

    // Unmounts (which frees the loop device), removes the image and gives
    // TMPDIR back; true when the folder is no mount point any more, no loop
    // device is bound to the image and the image is gone.
    bool unmount();

private:
    int openFiller() const;

    QTemporaryDir m_folder;
    QString m_image;
    QString m_mountPoint;
    QString m_skipReason;
    QString m_failure;
    bool m_mounted = false;
    std::optional<ScopedEnvironment> m_temporaryFolder;
};
