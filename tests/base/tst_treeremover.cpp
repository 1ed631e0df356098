/*
 * Builds real folder trees in a temporary folder, runs TreeRemover::remove on them and compares
 * what is left on disk with the report it returns. The helpers work on byte paths through POSIX
 * calls, so a tree can hold names that QString could not carry. init() puts a folder called
 * outside next to the tree and cleanup() checks it, so a removal that strays through a link fails
 * the test that caused it. Two tests need a folder that refuses removal or a mounted file system,
 * and skip where neither can be set up.
 */
#include "TreeRemover.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#if defined(Q_OS_LINUX)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#endif

namespace {

// lstat looks at the entry itself, so a dangling link counts as present, where stat would report
// it missing.
bool present(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

bool writeFile(const QByteArray &path, const QByteArray &bytes)
{
    // O_EXCL turns an existing file or link at this path into a failure instead of writing over it
    // or through it.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close comes first in the condition, so the descriptor is released after a short write too.
    return ::close(fd) == 0 && written;
}

bool makeFolder(const QByteArray &path, mode_t mode = 0700)
{
    // mkdir's mode is cut down by the umask. The chmod after it sets exactly the mode asked for.
    return ::mkdir(path.constData(), 0700) == 0 && ::chmod(path.constData(), mode) == 0;
}

bool link(const QByteArray &target, const QByteArray &path)
{
    // symlink does not look at its target, which lets the tests make dangling links and loops.
    return ::symlink(target.constData(), path.constData()) == 0;
}

bool immutable(const QByteArray &folder, bool on)
{
#if defined(Q_OS_LINUX)
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    // The check of done keeps flags from being written when reading them failed; flags would then
    // be built from 0 and wipe the folder's other ones.
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
#else
    Q_UNUSED(folder);
    // Nothing can have been set here, so clearing succeeds. Setting fails, which makes seal() fail
    // for root.
    return !on;
#endif
}

// Keeps every entry of `folder` where it is: read-only, and for root (whom modes
// do not stop) immutable where the file system allows it.
bool seal(const QByteArray &folder, bool on)
{
    const bool root = ::geteuid() == 0;
    // An immutable folder refuses chmod even from root, so the flag has to go before the mode
    // changes. Sealing takes the opposite order: mode first, flag last.
    if (!on && root && !immutable(folder, false))
        return false;
    if (::chmod(folder.constData(), on ? 0555 : 0755) != 0)
        return false;
    return !on || !root || immutable(folder, true);
}

bool setMode(const QByteArray &path, mode_t mode)
{
    return ::chmod(path.constData(), mode) == 0;
}

mode_t modeOf(const QByteArray &path)
{
    struct stat info {};
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. The
    // failure value lies outside the mask, so it cannot equal a real mode.
    return ::lstat(path.constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

QStringList entries(const QByteArray &folder)
{
    // Hidden brings in names with a leading dot and System brings in dangling links, so a leftover
    // of either kind shows up in a comparison.
    return QDir(QFile::decodeName(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                     QDir::Name);
}

// A small tmpfs on `folder` (root on Linux only); false where mounting is refused.
bool mountTmpfs(const QByteArray &folder)
{
#if defined(Q_OS_LINUX)
    return ::geteuid() == 0 && ::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=256k") == 0;
#else
    Q_UNUSED(folder);
    return false;
#endif
}

bool unmount(const QByteArray &folder)
{
#if defined(Q_OS_LINUX)
    // MNT_DETACH takes the mount out of the tree at once, even while something still holds a file
    // in it open.
    return ::umount2(folder.constData(), MNT_DETACH) == 0;
#else
    Q_UNUSED(folder);
    return false;
#endif
}

// Whether `folder` lies on the same file system as the folder holding it.
bool onParentsFileSystem(const QByteArray &folder)
{
    struct stat own {};
    struct stat parent {};
    return ::lstat(folder.constData(), &own) == 0 && ::lstat((folder + "/..").constData(), &parent) == 0
        && own.st_dev == parent.st_dev;
}

}

// The one remover of trees: it never leaves the tree through a link, opens up
// folders whose modes forbid removing them, keeps names as bytes and names what
// it could not remove.
class TreeRemoverTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> root;
    // The temporary folder's path as bytes, so that tests can append names that are not UTF-8.
    QByteArray base;
    QByteArray outside;
    QByteArray mountPoint;  // a file system mounted by the test, while it is

private Q_SLOTS:
    void init()
    {
        root = std::make_unique<QTemporaryDir>();
        base = QFile::encodeName(root->path());
        // What links in the trees point to: it must stay as it is.
        outside = base + "/outside";
        QVERIFY(makeFolder(outside) && makeFolder(outside + "/sub"));
        QVERIFY(writeFile(outside + "/keep", "keep") && writeFile(outside + "/sub/keep", "keep too"));
    }

    void cleanup()
    {
        if (!mountPoint.isEmpty()) {
            // Cleared before the checks, because a failing one returns at once and the next
            // cleanup() would try to unmount a folder that is gone.
            const QByteArray folder = std::exchange(mountPoint, QByteArray());
            // Has to come before root->remove(), since a mount point cannot be removed while
            // something is mounted on it.
            QVERIFY(unmount(folder));
            QVERIFY(onParentsFileSystem(folder));
            QCOMPARE(entries(folder), QStringList());
        }
        QCOMPARE(QDir(root->filePath(QStringLiteral("outside"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("keep"), QStringLiteral("sub")}));
        QFile kept(root->filePath(QStringLiteral("outside/sub/keep")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep too"));
        QVERIFY(root->remove());
        root.reset();
    }

    void removesTheTreeOnly_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("link to a folder outside") << "outside link";
        QTest::newRow("the tree itself a link") << "tree link";
        QTest::newRow("nested links") << "nested links";
        QTest::newRow("folders that forbid listing or emptying") << "locked";
        QTest::newRow("names that are not UTF-8") << "bytes";
        QTest::newRow("a single file") << "file";
        QTest::newRow("nothing there") << "nothing";
    }

    void removesTheTreeOnly()
    {
        QFETCH(QString, layout);
        const QByteArray tree = base + "/tree";
        if (layout == QLatin1String("tree link")) {
            QVERIFY(link(outside, tree));
        } else if (layout == QLatin1String("file")) {
            QVERIFY(writeFile(tree, "x"));
        } else if (layout != QLatin1String("nothing")) {
            // The remaining layouts share this base of tree/a/file and add their own entries to it
            // below.
            QVERIFY(makeFolder(tree) && makeFolder(tree + "/a"));
            QVERIFY(writeFile(tree + "/a/file", "x"));
        }
        if (layout == QLatin1String("outside link")) {
            QVERIFY(link(outside, tree + "/a/to-outside"));
        } else if (layout == QLatin1String("nested links")) {
            QVERIFY(makeFolder(tree + "/a/b"));
            QVERIFY(link(outside, tree + "/a/b/folder"));
            QVERIFY(link(outside + "/keep", tree + "/a/b/file"));
            // Points back to the tree, so a remover that followed links would go round in it.
            QVERIFY(link(tree, tree + "/a/b/loop"));
            QVERIFY(link(tree + "/a/b/folder", tree + "/a/chain"));
            QVERIFY(link(base + "/none", tree + "/a/dangling"));
        } else if (layout == QLatin1String("locked")) {
            // Modes a pulled tree keeps from the device.
            QVERIFY(makeFolder(tree + "/a/unlistable") && writeFile(tree + "/a/unlistable/f", "x"));
            QVERIFY(makeFolder(tree + "/a/readonly") && writeFile(tree + "/a/readonly/f", "x"));
            // Modes are set after the contents are made. Mode 0 forbids listing and entering, 0500
            // allows both but no removal of entries, and 0100 on the parent allows only entering.
            QVERIFY(setMode(tree + "/a/unlistable", 0) && setMode(tree + "/a/readonly", 0500));
            QVERIFY(setMode(tree + "/a", 0100));
        } else if (layout == QLatin1String("bytes")) {
            // The bytes ff, fe and fd never occur in UTF-8, so a path sent through QString would
            // come back changed and name nothing.
            QVERIFY(makeFolder(tree + "/a/bad\xff") && writeFile(tree + "/a/bad\xff/\xfe\xfd", "x"));
            QVERIFY(link(outside, tree + "/a/bad\xff/link\xff"));
        }

        // In the layout "nothing" no entry exists at this path, and the report must still be
        // complete with a count of 0.
        const TreeRemover::Report report = TreeRemover::remove(tree);
        QVERIFY2(report.complete(), report.listed.join(' ').constData());
        QCOMPARE(report.count, 0);
        QVERIFY(!present(tree));
    }

    // What could not be removed is named, and everything else goes.
    void reportsWhatStayed()
    {
        // The seal is on the parent, so the tree can be emptied but its own entry cannot go. The
        // report then counts 1 and lists just the tree.
        const QByteArray sealed = base + "/sealed";
        const QByteArray tree = sealed + "/tree";
        QVERIFY(makeFolder(sealed) && makeFolder(tree) && makeFolder(tree + "/a"));
        QVERIFY(writeFile(tree + "/a/file", "x") && link(outside, tree + "/link"));
        if (!seal(sealed, true)) {
            seal(sealed, false);
            QSKIP("No way to keep an entry from being removed here");
        }
        const TreeRemover::Report report = TreeRemover::remove(tree);
        // Unsealed before the comparisons, because a failing one returns and cleanup() could not
        // remove a sealed folder.
        QVERIFY(seal(sealed, false));
        QCOMPARE(report.count, 1);
        QCOMPARE(report.listed, QList<QByteArray>{tree});
        QVERIFY(!report.complete());
        QCOMPARE(QDir(QFile::decodeName(tree)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A file system mounted inside the tree is not the tree's: nothing in it
    // is removed or opened up, its mount point is named as what stayed, and
    // everything around it goes.
    void leavesAMountedFileSystemAlone()
    {
        const QByteArray tree = base + "/tree";
        const QByteArray mounted = tree + "/a/mounted";
        QVERIFY(makeFolder(tree) && makeFolder(tree + "/a") && makeFolder(tree + "/a/b") && makeFolder(mounted));
        QVERIFY(writeFile(tree + "/top", "x") && writeFile(tree + "/a/b/file", "x") && writeFile(tree + "/a/z", "x"));
        if (!mountTmpfs(mounted))
            QSKIP("Mounting a file system is not permitted here");
        // Recorded right after mounting, so cleanup() unmounts it even if a later check ends the
        // test early.
        mountPoint = mounted;
        QVERIFY(!onParentsFileSystem(mounted));
        QVERIFY(makeFolder(mounted + "/inner") && writeFile(mounted + "/inner/kept", "kept"));
        QVERIFY(writeFile(mounted + "/kept", "kept too"));
        // Modes the remover would open up in a folder of its own tree.
        QVERIFY(setMode(mounted, 0500));

        const TreeRemover::Report report = TreeRemover::remove(tree);
        // tree and tree/a stay as well, because they hold the mount point, but they are neither
        // counted nor listed.
        QCOMPARE(report.count, 1);
        QCOMPARE(report.listed, QList<QByteArray>{mounted});
        QCOMPARE(entries(tree), QStringList{"a"});
        QCOMPARE(entries(tree + "/a"), QStringList{"mounted"});
        QVERIFY(!onParentsFileSystem(mounted));
        QCOMPARE(modeOf(mounted), mode_t(0500));
        QCOMPARE(entries(mounted), (QStringList{"inner", "kept"}));
        QFile kept(QFile::decodeName(mounted + "/inner/kept"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TreeRemoverTest)
#include "tst_treeremover.moc"
