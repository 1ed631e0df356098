#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <optional>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// A tmpfs of a few blocks mounted on a private folder, to run out of space on
// purpose, and the temporary folder (TMPDIR, which QDir::tempPath() reads) pointed
// at it while it lives. Mounting needs root: isMounted() is false elsewhere, and
// the test skips. unmount() is checked by the test; the destructor only tries.
class SmallTmpfs
{
public:
    static constexpr qint64 block = 4096;

    // 0 blocks and 0 inodes mount a tmpfs without limits, which counts neither.
    SmallTmpfs(qint64 blocks, qint64 inodes = 1024)
    {
        if (::geteuid() != 0 || !m_folder.isValid())
            return;
        const QByteArray options = "size=" + QByteArray::number(blocks * block) + ",nr_inodes=" + QByteArray::number(inodes);
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", 0, options.constData()) == 0;
        if (!m_mounted)
            return;
        if (qEnvironmentVariableIsSet("TMPDIR"))
            m_savedTmpDir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_folder.path()));
    }
    ~SmallTmpfs() { unmount(); }
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_folder.path(); }

    // Fills the file system until `left` bytes (whole blocks) are free; true when
    // exactly that much is left.
    bool fill(qint64 left)
    {
        QFile filler(m_folder.filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray data(int(block), 'f');
        while (available() > left) {
            if (filler.write(data) != data.size() || !filler.flush())
                return false;
        }
        return available() == left;
    }

    // Gives back the room fill() took; true when the filler is gone.
    bool unfill() { return QFile::remove(m_folder.filePath(QStringLiteral("filler"))); }

    // Takes every free inode with an empty file; true when none is left.
    bool takeInodes()
    {
        for (int i = 0; freeInodes() > 0; ++i) {
            QFile file(m_folder.filePath(QStringLiteral("inode%1").arg(i)));
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
        return true;
    }

    // Free bytes and inodes for an unprivileged writer.
    qint64 available() const { return stats() ? qint64(stats()->f_bavail) * qint64(stats()->f_frsize) : -1; }
    qint64 freeInodes() const { return stats() ? qint64(stats()->f_favail) : -1; }

    // Unmounts (the files go with it) and gives TMPDIR back; true when the folder
    // is no longer a mount point.
    bool unmount()
    {
        if (!m_mounted)
            return true;
        if (m_savedTmpDir)
            qputenv("TMPDIR", *m_savedTmpDir);
        else
            qunsetenv("TMPDIR");
        m_mounted = ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH) != 0;
        return !m_mounted && QDir(m_folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private:
    std::optional<struct statvfs> stats() const
    {
        struct statvfs info {};
        if (::statvfs(QFile::encodeName(m_folder.path()).constData(), &info) != 0)
            return std::nullopt;
        return info;
    }

    QTemporaryDir m_folder;
    bool m_mounted = false;
    std::optional<QByteArray> m_savedTmpDir;
};
