// Device folders and file operations against the stand-in's device tree: a
// temporary folder whose absolute paths are the device paths, its shell lines
// run by dash or mksh (with toybox's tools first when installed), pull and
// push as copies.
#include "ADBError.h"
#include "AndroidPaths.h"
#include "CommandAuditor.h"
#include "DeviceFiles.h"
#include "LocalDestination.h"
#include "ModelFixture.h"
#include "SmallTmpfs.h"
#include "TransferJob.h"
#include "TransferProgress.h"
#include "TreeRemover.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString serial = QStringLiteral("R58M123");

// Decides both what hostileNames() creates and what it expects. Only File and Folder are
// downloaded, only File accepts an upload over it, and only Folder, which has children, survives
// the delete.
enum class Kind { File, Folder, Link, DanglingLink };

// A file that cannot be opened gives a marker text instead of empty bytes. A comparison with an
// empty or short expected content therefore cannot pass because the file is absent.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the whole content. A short write, or the -1 of a failed one, differs from the size and
// gives false, while writing no bytes to a file that opened gives true.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Every name anywhere below `folder`, hidden ones too.
QStringList allNames(const QString &folder)
{
    // A link to a folder is listed but not entered, because FollowSymlinks is not set. The walk
    // therefore stays inside the tree even where a test has placed links.
    QStringList names;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.nextFileInfo().fileName();
    return names;
}

// Full paths of those shells found through PATH. A shell that is not installed adds no data rows,
// so the number of rows depends on the machine.
QStringList shells()
{
    QStringList found;
    for (const QString &name : {QStringLiteral("dash"), QStringLiteral("mksh")}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            found << path;
    }
    return found;
}

bool toyboxInstalled()
{
    return QFileInfo(QStringLiteral("/usr/bin/toybox")).isExecutable();
}

}

class DeviceFilesTest : public QObject, public ModelFixture
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    QString sdcard;  // the device folder the tests browse
    QString host;    // where downloads land
    QString cwd;     // the device shell's working folder
    // Shared by the connections in setUpTree() and by transferEnds(). It is cleared when a
    // transfer becomes active, so the message of an earlier transfer cannot count as the result of
    // the next.
    bool reported = false;  // the output or the error changed since the last transfer started

    void setUpTree(const QString &shell = QStringLiteral("/bin/sh"), bool toybox = false)
    {
        root = std::make_unique<QTemporaryDir>();
        sdcard = root->filePath(QStringLiteral("sdcard"));
        host = root->filePath(QStringLiteral("host"));
        cwd = root->filePath(QStringLiteral("cwd"));
        // The fourth folder, up, has no member of its own: tests put the files to upload there.
        // hostileNames() later expects exactly these four names under the root.
        for (const QString &folder : {sdcard, host, cwd, root->filePath(QStringLiteral("up"))})
            QDir().mkpath(folder);
        auto tree = adb->deviceTree();
        tree.shell(shell).workingFolder(cwd).listed(serial);
        if (toybox)
            tree.toybox();
        makeModel();
        model->setDevices({Device{serial, QStringLiteral("device"), QStringLiteral("Pixel"), QStringLiteral("USB")}});
        model->setSelected(serial);
        // Only the start of a transfer clears the flag. Its end leaves the flag as it is, so a
        // message counts whether it comes just before or just after the transfer turns inactive.
        connect(model->transfer(), &TransferJob::activeChanged, this, [this] {
            if (model->transfer()->active())
                reported = false;
        });
        // A success or a cancel is told through the output and a failure through the error, so
        // either signal counts as the report.
        connect(model.get(), &AppModel::outputChanged, this, [this] { reported = true; });
        connect(model.get(), &AppModel::errorChanged, this, [this] { reported = true; });
    }

    // Runs a titled operation to its end; whether it succeeded.
    bool finishes(const std::function<void()> &start)
    {
        // The spy must exist before start() runs, because an operation may be refused and reported
        // within the call itself, without any adb process.
        QSignalSpy spy(model.get(), &AppModel::operationFinished);
        start();
        // A wait of 30 seconds that runs out gives false, just as a failed operation does. Where a
        // test expects a failure, the message or state it checks next tells the two apart.
        if (!waitUntil([&] { return spy.count() > 0; }, 30000))
            return false;
        // The second argument of operationFinished is the success flag. Only the first report is
        // read, so start() should begin a single operation.
        return spy.first().at(1).toBool();
    }

    // After true, listed() and the model's files describe this folder, unless the selection moved
    // meanwhile. Uploads and New Folder also take it as their destination, as they are given no
    // folder themselves.
    bool load(const QString &folder)
    {
        return finishes([&] { model->loadFiles(folder); });
    }

    // Looks only in the listing the model holds now, by exact name. The result is a copy, so it
    // stays usable after a later listing replaces the model's list; several tests keep one to act
    // on a file that has since gone. Dereference it directly only for a name known to be listed.
    std::optional<DeviceFile> listed(const QString &name) const
    {
        for (const DeviceFile &file : model->files()) {
            if (file.name() == name)
                return file;
        }
        return std::nullopt;
    }

    // A transfer has ended and told how (its clean-up done), and the re-read
    // an upload starts has ended too.
    bool transferEnds()
    {
        // All three conditions have to hold at once. An inactive transfer may not have told its
        // result yet, and after an upload the model is busy again with the new listing, which the
        // next listed() depends on.
        return waitUntil([&] { return reported && !model->transfer()->active() && !model->busy(); }, 30000);
    }

    // Calls of the stand-in with this adb command word.
    qsizetype callsOf(const QString &command) const
    {
        const auto lists = adb->argumentLists();
        // value(2) gives an empty string for a call with fewer arguments, so such a call is not
        // counted and causes no out-of-range access.
        return std::count_if(lists.cbegin(), lists.cend(),
                             [&](const QStringList &arguments) { return arguments.value(2) == command; });
    }

    // No error becomes an empty string, and the line end that tools put after their messages is
    // dropped. Tests that must tell no error from an empty one ask model->error() directly.
    QString error() const { return model->error().value_or(QString()).trimmed(); }

private Q_SLOTS:
    // Qt Test calls this and cleanup() around each data row, not just around each test function,
    // so a row does not inherit the tree of the row before it.
    void init() { setUpFixture(); }

    // The tree is removed before its QTemporaryDir is destroyed, so that destructor finds nothing
    // left to remove. root is null for tests that never called setUpTree(), since the row before
    // reset it.
    void cleanup()
    {
        // Names that are not UTF-8 are beyond QTemporaryDir.
        if (root)
            QVERIFY(TreeRemover::remove(root->path()).complete());
        root.reset();
        QVERIFY(tearDownFixture());
    }

    // Every name a file system allows is listed, found, renamed (to and from),
    // deleted, downloaded and uploaded byte-exact, and made by New Folder where
    // it can be typed: no injected command runs, nothing outside the tree changes.
    void hostileNames_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Kind>("kind");
        // Each name breaks a different shortcut: spaces and line ends break word splitting and
        // command substitution, a leading dash looks like an option, * and [a] are patterns, and
        // the touch names would create a file P if run. "41ed 4096 60" has the shape of a
        // listing's own stat line. The last name is 127 two-byte letters and one x, 255 bytes in
        // UTF-8, so a temporary name made by adding to it would exceed the usual file name limit.
        const QStringList files = {
            "a b", " lead", "trail ", "a\tb", "line\nfeed", "end\n", "$(touch P)", "`touch P`", ";touch P;",
            "it's", "\"q\"", "back\\slash", "\\000", "%s%n\\c", "-rf", "*", "[a]", "..x", ".hidden",
            "a|b&c>d", "41ed 4096 60", "文件", QString(127, u'é') + QStringLiteral("x"),
        };
        for (const QString &shell : shells()) {
            const QString shellName = QFileInfo(shell).fileName();
            // Rows are numbered instead of showing the name, which may hold line ends or other
            // characters unfit for a row title. "dash file 4", for example, is the name with a
            // line feed in its middle.
            for (qsizetype i = 0; i < files.size(); ++i)
                QTest::addRow("%s file %lld", qPrintable(shellName), qlonglong(i)) << shell << files[i] << Kind::File;
            QTest::addRow("%s dangling link", qPrintable(shellName)) << shell << "dangling" << Kind::DanglingLink;
            QTest::addRow("%s link to a folder", qPrintable(shellName)) << shell << "linkdir" << Kind::Link;
            // The quote in this name would end a plain single-quoted word, and the substitution
            // after it would then run.
            QTest::addRow("%s folder with children", qPrintable(shellName))
                << shell << "d'$(touch P)" << Kind::Folder;
        }
    }

    // The steps build on each other. The download compares the original bytes, so it comes before
    // the upload that replaces them; the delete frees the name for New Folder; and the checks for
    // stray files come last, to cover every step.
    void hostileNames()
    {
        QFETCH(QString, shell);
        QFETCH(QString, name);
        QFETCH(Kind, kind);
        setUpTree(shell, toyboxInstalled());
        // The same string serves as the path on the device and on this computer, so the test can
        // create and inspect device files directly.
        const QString devicePath = sdcard + QLatin1Char('/') + name;
        const QByteArray content = "content of " + name.toUtf8();
        // Created for every kind, not only for the link that points to it. It shows later that
        // neither an upload nor a delete went through the link.
        QVERIFY(QDir().mkpath(sdcard + QStringLiteral("/target")));
        switch (kind) {
        case Kind::File:
            QVERIFY(writeFile(devicePath, content));
            break;
        case Kind::Folder:
            QVERIFY(QDir().mkpath(devicePath + QStringLiteral("/sub")));
            QVERIFY(writeFile(devicePath + QStringLiteral("/c1"), "one"));
            QVERIFY(writeFile(devicePath + QStringLiteral("/sub/c2"), "two"));
            break;
        case Kind::Link:
            // The link holds a relative path, resolved from the folder the link is in, so it leads
            // to sdcard/target.
            QVERIFY(QFile::link(QStringLiteral("target"), devicePath));
            break;
        case Kind::DanglingLink:
            QVERIFY(QFile::link(QStringLiteral("nowhere"), devicePath));
            break;
        }

        // Listed.
        QVERIFY(load(sdcard));
        QCOMPARE(model->filesPath(), sdcard);
        auto entry = listed(name);
        QVERIFY(entry);
        // An entry counts as exact when its text stands for the very bytes of the name. The
        // operations below would refuse it otherwise.
        QVERIFY(entry->exact);
        QCOMPARE(entry->path, devicePath);
        // A link to a folder is expected as a link and not as a directory, so it is later deleted
        // as a link and refused as an upload target.
        QCOMPARE(entry->directory, kind == Kind::Folder);
        QCOMPARE(entry->symbolicLink, kind == Kind::Link || kind == Kind::DanglingLink);

        // Found.
        model->startDeviceSearch(DeviceSearchQuery{name, DeviceSearchQuery::Sort::Name, false, 0, 400});
        QVERIFY(waitUntil([&] { return !model->searching(); }, 30000));
        // The search must give an entry equal to the one from the listing, so that a search result
        // can be used for the same operations.
        QVERIFY(model->searchResults().contains(*entry));
        QCOMPARE(model->searchSerial(), serial);

        // Downloaded (links are not offered for download).
        if (kind == Kind::File || kind == Kind::Folder) {
            const QString local = host + QLatin1Char('/') + name;
            model->downloadWithProgress(*entry, local);
            QVERIFY(transferEnds());
            QCOMPARE(model->error(), std::nullopt);
            // The two-argument form of arg() fills both places in one pass, so percent signs
            // inside the name are not taken for places to fill.
            QCOMPARE(model->output(), QStringLiteral("Downloaded %1 to %2").arg(name, local));
            if (kind == Kind::File) {
                QCOMPARE(readAll(local), content);
            } else {
                QCOMPARE(readAll(local + QStringLiteral("/c1")), QByteArray("one"));
                QCOMPARE(readAll(local + QStringLiteral("/sub/c2")), QByteArray("two"));
            }
            // Only the result: the private folder has gone.
            QCOMPARE(QDir(host).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{name});
        }

        // Renamed from the name and back to it.
        QVERIFY(finishes([&] { model->renameFile(*entry, QStringLiteral("renamed")); }));
        // No load() is needed before this check: the rename has read the folder again by the time
        // it reports its end.
        QVERIFY(!listed(name));
        const auto renamed = listed(QStringLiteral("renamed"));
        QVERIFY(renamed);
        // The hostile name is now the destination instead of the source, so its quoting is tested
        // on both sides of the move.
        QVERIFY(finishes([&] { model->renameFile(*renamed, name); }));
        QVERIFY(listed(name));
        QVERIFY(!listed(QStringLiteral("renamed")));
        // Taken anew from the listing after the second rename, so the delete below acts on a
        // current entry.
        entry = listed(name);

        // Uploaded: over a file; refused onto a folder or a link (adb would
        // write inside it or through it).
        const QString upload = root->filePath(QStringLiteral("up/")) + name;
        QVERIFY(writeFile(upload, "uploaded " + name.toUtf8()));
        // Only the local path is given. The file goes into the folder listed last, under its own
        // name, which is the name already taken there.
        model->uploadWithProgress(upload);
        QVERIFY(transferEnds());
        if (kind == Kind::File) {
            QCOMPARE(model->error(), std::nullopt);
            QCOMPARE(model->output(), QStringLiteral("Uploaded %1 to %2").arg(name, sdcard));
            QCOMPARE(readAll(devicePath), "uploaded " + name.toUtf8());
            // Moved over the name, nothing left beside it.
            QStringList beside = QDir(sdcard).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            // target is there for every kind of row and is not part of what the upload left. A
            // temporary file would remain in the list and fail the comparison.
            beside.removeOne(QStringLiteral("target"));
            QCOMPARE(beside, QStringList{name});
        } else {
            QCOMPARE(model->error(), DeviceFiles::uploadOntoFolderMessage());
            // The refusal has to come before any bytes are sent, not after a copy that is then
            // undone.
            QCOMPARE(callsOf(QStringLiteral("push")), 0);
            // A push through the link to the folder would have put the file here.
            QVERIFY(QDir(sdcard + QStringLiteral("/target")).isEmpty());
            model->setError(std::nullopt);
        }

        // Deleted: a file or a link itself; a folder with children stays.
        const bool deleted = finishes([&] { model->deleteFile(*entry); });
        // Folders are deleted with rmdir, which refuses one that has children. A false result is
        // therefore the right one for Folder.
        QCOMPARE(deleted, kind != Kind::Folder);
        QCOMPARE(LocalDestination::exists(devicePath), kind == Kind::Folder);
        QVERIFY(QFileInfo(sdcard + QStringLiteral("/target")).isDir());
        if (kind == Kind::Folder) {
            model->setError(std::nullopt);
            QVERIFY(load(devicePath));
            // c1 and sub, the direct children. sub/c2 is one level too deep for this listing.
            QCOMPARE(model->files().size(), 2);
        }

        // Made by New Folder where it can be typed.
        if (kind == Kind::File && !name.contains(QLatin1Char('\n'))) {
            // The delete above has freed the name, so this tests creating it and not a clash with
            // the old file.
            QVERIFY(finishes([&] { model->makeDirectory(name); }));
            const auto made = listed(name);
            QVERIFY(made && made->directory);
        }

        // No injected command ran anywhere.
        QVERIFY2(!allNames(root->path()).contains(QStringLiteral("P")), qPrintable(allNames(root->path()).join('|')));
        // Anything written beside the four folders, for example through a path cut at a space,
        // shows up as an extra name.
        QCOMPARE(QDir(root->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"cwd", "host", "sdcard", "up"}));
        // An injected command with a relative path would act here, in the folder the device's
        // shell runs in.
        QVERIFY(QDir(cwd).isEmpty());
    }

    // A name whose bytes are not UTF-8 is shown but never acted on: its shown
    // text names another file, which must stay untouched.
    void namesThatAreNotUTF8()
    {
        setUpTree();
        // The byte ff never occurs in UTF-8. The path is kept as bytes and used with open() and
        // access(), because a QString could not carry this byte back to the file system unchanged.
        const QByteArray bad = QFile::encodeName(sdcard) + "/bad\xff";
        const int fd = ::open(bad.constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        // U+FFFD is what decoding puts in place of the bad byte. This second file really has that
        // character in its name, so both files show the same text while their bytes differ.
        const QString lookalike = sdcard + QStringLiteral("/bad\uFFFD");
        QVERIFY(writeFile(lookalike, "keep"));
        QVERIFY(load(sdcard));
        QCOMPARE(model->files().size(), 2);
        const auto inexact = std::find_if(model->files().cbegin(), model->files().cend(),
                                          [](const DeviceFile &file) { return !file.exact; });
        QVERIFY(inexact != model->files().cend());
        QCOMPARE(inexact->name(), QStringLiteral("bad\uFFFD"));
        // A copy, because the model may replace its list while the operations below run.
        const DeviceFile file = *inexact;
        // Delete, rename and download must all refuse the entry before starting adb, so the count
        // is compared once after all three.
        const qsizetype callsBefore = adb->calls().size();
        QVERIFY(!finishes([&] { model->deleteFile(file); }));
        QCOMPARE(model->error(), DeviceFile::inexactMessage());
        QVERIFY(!finishes([&] { model->renameFile(file, QStringLiteral("x")); }));
        model->downloadWithProgress(file, host + QStringLiteral("/bad"));
        QVERIFY(!model->transfer()->active());
        QCOMPARE(adb->calls().size(), callsBefore);
        QCOMPARE(readAll(lookalike), QByteArray("keep"));
        // Checked by the raw bytes, since the shown text would find the lookalike instead.
        QVERIFY(::access(bad.constData(), F_OK) == 0);
        QVERIFY(QDir(host).isEmpty());
    }

    // The listing script where folders are odd: a vanished entry, unreadable and
    // empty folders, names that look like the glob patterns, a stat that fails
    // for an entry still there, and a folder too big for one argument list.
    void listingScript_data()
    {
        QTest::addColumn<QString>("shell");
        for (const QString &shell : shells())
            QTest::newRow(qPrintable(QFileInfo(shell).fileName())) << shell;
    }

    void listingScript()
    {
        QFETCH(QString, shell);
        setUpTree(shell);
        // Holds a replacement for stat. Placed first in PATH, it lets the script meet failures at
        // a chosen moment.
        QTemporaryDir tools;
        const QString empty = sdcard + QStringLiteral("/empty");
        const QString patterns = sdcard + QStringLiteral("/patterns");
        const QString locked = sdcard + QStringLiteral("/locked");
        const QString many = sdcard + QStringLiteral("/many");
        for (const QString &folder : {empty, patterns, locked, many})
            QVERIFY(QDir().mkpath(folder));
        // The first three names are patterns themselves, so a script that compares an entry with
        // its pattern to detect an empty folder could drop them by mistake. victim and stubborn
        // are the names the stat replacements act on.
        for (const char *name : {"*", ".[!.]*", "..?*", "a", "victim", "stubborn"})
            QVERIFY(writeFile(patterns + QLatin1Char('/') + QString::fromUtf8(name), QByteArray()));
        // Zero-padded to five digits, so sorting by name gives the numeric order that the checks
        // of the first and last entry rely on.
        for (int i = 0; i < 2000; ++i)
            QVERIFY(writeFile(many + QStringLiteral("/entry-with-a-longer-name-%1").arg(i, 5, 10, QChar(u'0')), {}));
        adb->deviceTree().unreadable(locked);

        QVERIFY(load(empty));
        // An empty folder is a success with no entries, which must stay distinct from a folder
        // that cannot be read.
        QCOMPARE(model->files(), QList<DeviceFile>());
        QCOMPARE(model->filesPath(), empty);

        QVERIFY(!load(locked));
        QCOMPARE(error(), QStringLiteral("Cannot read this directory. Check the path and permissions."));
        // A failed listing does not move the model: it still stands in the folder that was read
        // last.
        QCOMPARE(model->filesPath(), empty);
        model->setError(std::nullopt);

        const QByteArray path = qgetenv("PATH");
        // Rewrites the one script and puts its folder before the saved PATH, not the current one,
        // so repeated calls do not stack entries. The replacements hand over to stat by full path,
        // because looking it up through PATH would find them again.
        const auto withStat = [&](const QString &body) {
            writeScript(tools.path(), QStringLiteral("stat"), body);
            qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
        };
        // An entry that vanishes between the glob and stat is left out.
        withStat(QStringLiteral("rm -f '%1/victim'\nexec /usr/bin/stat \"$@\"\n").arg(patterns));
        // The replacement removes victim after the shell has expanded its patterns, so the real
        // stat is handed a name that no longer exists and fails for it. The listing must still
        // succeed with the other five names.
        const bool vanished = load(patterns);
        QStringList names;
        for (const DeviceFile &file : model->files())
            names << file.name();
        // Sorted by character code: * comes before the dot, and a second dot comes before the
        // bracket.
        names.sort();
        QVERIFY(vanished);
        QCOMPARE(names, (QStringList{"*", "..?*", ".[!.]*", "a", "stubborn"}));

        // An entry still there that stat cannot read fails the listing with
        // stat's own message.
        withStat(QStringLiteral("for f; do case $f in */stubborn) echo \"stat: cannot read $f\" >&2; exit 1;; "
                                "esac; done\nexec /usr/bin/stat \"$@\"\n"));
        // The same failing stat as for a vanished entry, but this time the file is still there, so
        // leaving it out would hide it from the user.
        QVERIFY(!load(patterns));
        QCOMPARE(error(), QStringLiteral("stat: cannot read %1/stubborn").arg(patterns));
        model->setError(std::nullopt);

        // A stat that refuses long argument lists (as exec does past the
        // limit): the folder is listed in pieces.
        withStat(QStringLiteral("[ $# -gt 700 ] && { echo 'Argument list too long' >&2; exit 126; }\n"
                                "exec /usr/bin/stat \"$@\"\n"));
        // With more than 700 arguments refused, 2000 entries need at least three runs of stat, as
        // two could take 1400 at most. The options count as arguments too.
        const bool pieces = load(many);
        // PATH is put back before the result is checked, because a failing QVERIFY leaves the
        // function at once.
        qputenv("PATH", path);
        QVERIFY(pieces);
        QCOMPARE(model->files().size(), 2000);
        // Together with the count, the first and last names show that no piece was lost and that
        // the order holds across pieces.
        QCOMPARE(model->files().first().name(), QStringLiteral("entry-with-a-longer-name-00000"));
        QCOMPARE(model->files().last().name(), QStringLiteral("entry-with-a-longer-name-01999"));
    }

    // Listings a hostile or broken device might send: a clear error, and the
    // previous listing stays.
    void hostileListings_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("message");
        const QString unparsable = DeviceFile::unparsableMessage();
        const QString incomplete = DeviceFile::incompleteMessage();
        // Three fields, each ended by a NUL: the stat line with its line feed, a "y", and the
        // path. The NUL is built as an array of one byte, because a "\0" literal would be read as
        // an empty C string and add nothing.
        const auto record = [](const QByteArray &line, const QByteArray &path) {
            return line + "\n" + QByteArray(1, '\0') + "y" + QByteArray(1, '\0') + path + QByteArray(1, '\0');
        };
        // This row and the four after it are well formed except for the path. Only a direct child
        // of the requested folder is acceptable, given by its full path and not by . or .. as its
        // name.
        QTest::newRow("outside the folder") << record("81a4 0 0", "/etc/passwd") << unparsable;
        QTest::newRow("dot dot") << record("41ed 0 0", "/sdcard/..") << unparsable;
        QTest::newRow("dot") << record("41ed 0 0", "/sdcard/.") << unparsable;
        QTest::newRow("relative") << record("81a4 0 0", "sdcard/a") << unparsable;
        QTest::newRow("nested") << record("81a4 0 0", "/sdcard/a/b") << unparsable;
        // Number parsers commonly accept nan and inf as floating-point values, so a successful
        // conversion alone is not enough to accept a field.
        QTest::newRow("nan") << record("81a4 0 nan", "/sdcard/a") << unparsable;
        QTest::newRow("inf") << record("81a4 0 inf", "/sdcard/a") << unparsable;
        QTest::newRow("negative size") << record("81a4 -5 0", "/sdcard/a") << unparsable;
        // Without its last NUL the path may have been cut anywhere, so the listing counts as
        // incomplete even though the text looks whole.
        QTest::newRow("no final NUL") << record("81a4 0 0", "/sdcard/a").chopped(1) << incomplete;
        // Two stat lines for a single path: there is no way to tell which of them belongs to it.
        QTest::newRow("odd field count") << record("81a4 0 0\n81a4 0 0", "/sdcard/a") << incomplete;
    }

    void hostileListings()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, message);
        makeModel();
        model->setDevices({Device{serial, QStringLiteral("device"), QStringLiteral("Pixel"), QStringLiteral("USB")}});
        model->setSelected(serial);
        const QByteArray good = QByteArray("81a4 3 60\n") + '\0' + "y" + '\0' + "/sdcard/kept" + '\0';
        // The first rule answers one call and is then used up, so the second listing meets the
        // malformed bytes while the model already holds a good one.
        adb->on({"-s", serial, "shell", "*"}).outBytes(good).times(1);
        adb->on({"-s", serial, "shell", "*"}).outBytes(output);
        QVERIFY(finishes([&] { model->loadFiles(QStringLiteral("/sdcard")); }));
        QCOMPARE(model->files().size(), 1);
        QVERIFY(!finishes([&] { model->loadFiles(QStringLiteral("/sdcard")); }));
        QCOMPARE(model->error(), message);
        QCOMPARE(model->status(), QStringLiteral("Read Directory: failed"));
        // The file from the first listing is still there, so the failure neither cleared the list
        // nor added part of the new one.
        QCOMPARE(model->files().size(), 1);
        QCOMPARE(model->files().first().name(), QStringLiteral("kept"));
    }

    // A listing past 64 MiB is refused before it is all read.
    void listingFlood()
    {
        makeModel();
        model->setDevices({Device{serial, QStringLiteral("device"), QStringLiteral("Pixel"), QStringLiteral("USB")}});
        model->setSelected(serial);
        // Each line is 1024 bytes with its line feed, and 65 * 1024 + 1 of them make 65 MiB and 1
        // KiB, just over a mebibyte past the limit.
        adb->on({"-s", serial, "shell", "**"}).flood(QString(1023, u'x') + QLatin1Char('\n'), 65 * 1024 + 1);
        QVERIFY(!finishes([&] { model->loadFiles(QStringLiteral("/sdcard")); }));
        QCOMPARE(model->error(), DeviceFiles::listingTooLargeMessage());
        QVERIFY(model->files().isEmpty());
    }

    // The folder is read through one unrecorded adb run of the quoted script;
    // a listing that ends after the selection moved publishes nothing.
    void readFilesPublishesOnlyForTheSelectedDevice()
    {
        setUpTree();
        QVERIFY(writeFile(sdcard + QStringLiteral("/a"), "x"));
        // Compared again at the end, to show that reading a folder adds nothing to the command
        // record.
        const qsizetype audited = model->auditor()->entries().size();
        adb->on({"-s", serial, "shell", "**"}).step(QString(), 300).times(1).holdMs(0);
        // The rule above answers the first listing with nothing after 300 ms.
        QSignalSpy spy(model.get(), &AppModel::operationFinished);
        model->loadFiles(sdcard);
        // loadFiles() returns while adb still runs, which gives the test time to move the
        // selection before the answer comes.
        QVERIFY(model->busy());
        model->setSelected(QStringLiteral("other"));
        QVERIFY(waitUntil([&] { return spy.count() > 0; }));
        // The adb run itself went well, so the operation ends as a success. Only its result is
        // dropped.
        QVERIFY(spy.first().at(1).toBool());
        QCOMPARE(model->filesPath(), QStringLiteral("/sdcard"));
        QVERIFY(model->files().isEmpty());
        model->setSelected(serial);
        // Extra slashes at the end are removed before the folder is read and before its path is
        // published, so both the path and the command below are those of plain sdcard.
        QVERIFY(load(sdcard + QStringLiteral("//")));
        QCOMPARE(model->filesPath(), sdcard);
        QCOMPARE(model->files().size(), 1);
        QCOMPARE(model->auditor()->entries().size(), audited);
        const QStringList last = adb->argumentLists().last();
        QCOMPARE(last.mid(0, 3), (QStringList{"-s", serial, "shell"}));
        // The whole script travels as a single argument. Split into several, adb would join them
        // with spaces for the device's shell, and the quoting would have to survive that.
        QCOMPARE(last.size(), 4);
        QCOMPARE(last[3], AndroidPaths::listingCommand(sdcard));
    }

    // Cancel or failure part-way, either way, leaves nothing under the real
    // name: a file the transfer would have replaced survives byte for byte, and
    // no temporary file stays, except on a device that went away, which keeps
    // its hidden one. A device that went away is named as the cause.
    void interruptedTransfersKeepTheOriginal_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::addColumn<QString>("how");
        for (const bool upload : {false, true}) {
            for (const char *how : {"cancelled", "failed", "device lost"})
                QTest::addRow("%s %s", upload ? "upload" : "download", how) << upload << QString::fromLatin1(how);
        }
    }

    void interruptedTransfersKeepTheOriginal()
    {
        QFETCH(bool, upload);
        QFETCH(QString, how);
        setUpTree();
        // Much shorter than the 4 MiB that are sent, so a partly replaced file cannot be mistaken
        // for the original.
        const QByteArray original = "original bytes\n";
        // An upload goes from up to sdcard, a download from sdcard to host. The checks at the end
        // then look at the receiving side only.
        const QString sender = upload ? root->filePath(QStringLiteral("up")) : sdcard;
        const QString receiver = upload ? sdcard : host;
        for (const QString &name : {QStringLiteral("movie.mp4"), QStringLiteral("fresh.mp4")})
            QVERIFY(writeFile(sender + QLatin1Char('/') + name, QByteArray(4 * 1024 * 1024, 'm')));
        // Only movie.mp4 exists at the receiving side. fresh.mp4 covers the other case, where an
        // interrupted transfer must leave no file at all.
        QVERIFY(writeFile(receiver + QStringLiteral("/movie.mp4"), original));
        auto tree = adb->deviceTree();
        // A cancel needs a slow copy with frequent progress, so there is a moment to stop it. The
        // other two cases break off by themselves after 1 MiB of the 4.
        if (how == QLatin1String("cancelled"))
            tree.rate(2 * 1024 * 1024).progressEvery(64 * 1024);
        else
            tree.failAfterBytes(1024 * 1024, how == QLatin1String("device lost"));
        QVERIFY(load(sdcard));
        const DeviceFile movie = *listed(QStringLiteral("movie.mp4"));
        // A download fetches movie.mp4 in both rounds and only the local name changes. That is why
        // the cancel message below names movie.mp4 for a download even in the round for fresh.mp4.
        for (const QString &name : {QStringLiteral("movie.mp4"), QStringLiteral("fresh.mp4")}) {
            // Without this the message of the first round could pass for that of the second. The
            // change may set reported, but the start of the transfer clears it again.
            model->setOutput(QString());
            model->setError(std::nullopt);
            if (upload)
                model->uploadWithProgress(sender + QLatin1Char('/') + name);
            else
                model->downloadWithProgress(movie, host + QLatin1Char('/') + name);
            QVERIFY(model->transfer()->active());
            if (how == QLatin1String("cancelled")) {
                // Waiting for some progress makes sure the cancel meets a copy under way, with a
                // partial file to clean up, and not one that has yet to begin.
                QVERIFY(waitUntil([&] { return model->transfer()->percent() > 0; }));
                model->cancelTransfer();
            }
            QVERIFY(transferEnds());
            if (how == QLatin1String("cancelled"))
                QCOMPARE(model->output(), upload ? QStringLiteral("Upload cancelled: %1").arg(name)
                                                 : QStringLiteral("Download cancelled: movie.mp4"));
            else if (how == QLatin1String("failed"))
                QVERIFY2(error().startsWith(QStringLiteral("adb: error: failed to copy")), qPrintable(error()));
            else
                QCOMPARE(error(), TransferProgress::deviceLostMessage());
            // The device is gone after the first round, so a second transfer would not test an
            // interruption any more.
            if (how == QLatin1String("device lost"))
                break;
        }
        QStringList left = QDir(receiver).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (upload && how == QLatin1String("device lost")) {
            QCOMPARE(left.size(), 2);
            // The removal would have to run on the device that is no longer there. The leading dot
            // sorts this name before movie.mp4, so it is the first of the two.
            QVERIFY2(left.first().startsWith(QStringLiteral(".nerav-upload-")), qPrintable(left.first()));
            left.removeFirst();
        }
        QCOMPARE(left, QStringList{"movie.mp4"});
        QCOMPARE(readAll(receiver + QStringLiteral("/movie.mp4")), original);
    }

    // A folder or link that took the name while the upload ran is never gone
    // into or through: the upload is refused and its temporary file removed.
    void uploadNeverGoesIntoAFolderThatTookItsName()
    {
        setUpTree();
        QVERIFY(load(sdcard));
        const QString local = root->filePath(QStringLiteral("up/report.txt"));
        QVERIFY(writeFile(local, "report"));
        // Made after the listing, so the model's list knows nothing of this folder. The upload has
        // to ask the device itself before it puts the file in place.
        QVERIFY(QDir().mkpath(sdcard + QStringLiteral("/report.txt")));
        model->uploadWithProgress(local);
        QVERIFY(transferEnds());
        QCOMPARE(model->error(), DeviceFiles::uploadOntoFolderMessage());
        QCOMPARE(QDir(sdcard).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"report.txt"});
        // Moving a file onto a folder normally puts it inside under its own name, so an empty
        // folder shows that no such move took place.
        QVERIFY(QDir(sdcard + QStringLiteral("/report.txt")).isEmpty());
    }

    // On a device without shell_v2 (its shell's error output merged, adb's
    // status always 0) a failed line fails its operation with the device's
    // words; a line that succeeds shows nothing of the status trailer.
    void legacyDeviceReportsFailures_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("words");  // empty: succeeds
        QTest::newRow("failed mkdir") << QStringLiteral("mkdir taken") << QStringLiteral("mkdir: ");
        QTest::newRow("failed rm") << QStringLiteral("delete gone") << QStringLiteral("rm: ");
        QTest::newRow("failed mv") << QStringLiteral("rename gone") << QStringLiteral("mv: ");
        QTest::newRow("unreadable folder")
            << QStringLiteral("list missing") << QStringLiteral("Cannot read this directory.");
        QTest::newRow("success") << QStringLiteral("mkdir fresh") << QString();
    }

    void legacyDeviceReportsFailures()
    {
        QFETCH(QString, operation);
        QFETCH(QString, words);
        setUpTree();
        adb->legacyShell();
        QVERIFY(QDir().mkpath(sdcard + QStringLiteral("/taken")));
        QVERIFY(writeFile(sdcard + QStringLiteral("/gone.txt"), "g"));
        QVERIFY(load(sdcard));
        const DeviceFile gone = *listed(QStringLiteral("gone.txt"));
        // Removed behind the model's back. The model still holds the entry and sends the command,
        // and it is the device's rm or mv that fails.
        QVERIFY(QFile::remove(gone.path));
        // A text to be replaced: the successful row expects the output to become empty, which an
        // output nobody touched would not be.
        model->setOutput(QStringLiteral("before"));
        // Everything after the first word, so "mkdir taken" gives "taken". For delete and rename
        // this word is only a label, as they act on the entry kept above.
        const QString name = operation.section(QLatin1Char(' '), 1);
        const bool succeeded = finishes([&] {
            if (operation.startsWith(QLatin1String("mkdir")))
                model->makeDirectory(name);
            else if (operation.startsWith(QLatin1String("delete")))
                model->deleteFile(gone);
            else if (operation.startsWith(QLatin1String("rename")))
                model->renameFile(gone, QStringLiteral("renamed"));
            else
                model->loadFiles(sdcard + QLatin1Char('/') + name);
        });
        if (words.isEmpty()) {
            QVERIFY2(succeeded, qPrintable(error()));
            QVERIFY(QFileInfo(sdcard + QLatin1Char('/') + name).isDir());
            QCOMPARE(model->output(), QString());
        } else {
            QVERIFY(!succeeded);
            QVERIFY2(error().contains(words), qPrintable(error()));
            // Even the row that tried to list another folder leaves the model in the one read
            // before.
            QCOMPARE(model->filesPath(), sdcard);
        }
        // On such a device the line goes through a further sh, which is how its real status can
        // come back although adb reports 0.
        QVERIFY(adb->argumentLists().last().last().startsWith(QLatin1String("sh -c ")));
    }

    // A temporary folder on a file system that counts no blocks (a tmpfs
    // without a size): a delete, whose output is empty, is done, on devices
    // with and without shell_v2.
    void deleteWithATemporaryFolderWithoutBlockCount_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::newRow("shell_v2") << false;
        QTest::newRow("without shell_v2") << true;
    }

    void deleteWithATemporaryFolderWithoutBlockCount()
    {
        QFETCH(bool, legacy);
        setUpTree();
        if (legacy)
            adb->legacyShell();
        QVERIFY(writeFile(sdcard + QStringLiteral("/old.txt"), "o"));
        QVERIFY(load(sdcard));
        const DeviceFile old = *listed(QStringLiteral("old.txt"));
        // Mounted only after the folder is listed, so the delete is the operation that meets it.
        // Where mounting is not permitted the row is skipped and does not fail.
        SmallTmpfs tmpfs(0, 0);
        if (!tmpfs.isMounted())
            QSKIP("mounting a tmpfs needs root");
        const bool deleted = finishes([&] { model->deleteFile(old); });
        QVERIFY2(deleted, qPrintable(error()));
        QVERIFY(!QFileInfo::exists(old.path));
        // The operation may report its end before its temporary files are gone. The folder must be
        // empty before it can be unmounted, since an open file would keep it busy.
        QVERIFY(waitUntil([&] { return QDir(tmpfs.path()).isEmpty(); }));
        QVERIFY(tmpfs.unmount());
    }

    // On a device without shell_v2, an upload whose final move the device
    // refuses (the file it would replace is immutable) tells the device's words,
    // keeps the original and leaves no temporary file; an upload beside it lands.
    void legacyFailedUploadKeepsTheOriginal_data()
    {
        QTest::addColumn<bool>("progress");
        QTest::newRow("titled upload") << false;
        QTest::newRow("upload with progress") << true;
    }

    void legacyFailedUploadKeepsTheOriginal()
    {
        QFETCH(bool, progress);
        setUpTree();
        adb->legacyShell();
        QTemporaryDir tools;
        // chattr +i as the device's mv meets it.
        writeScript(tools.path(), QStringLiteral("mv"),
                    QStringLiteral("for last; do :; done\ncase $last in */locked.txt) echo \"mv: cannot move '$2' to "
                                   "'$last': Operation not permitted\" >&2; exit 1;; esac\nexec /bin/mv \"$@\"\n"));
        // Until PATH is changed below, the replacement for mv has no effect. It refuses a move
        // whose last argument ends in /locked.txt and passes others on to the real mv.
        const QString up = root->filePath(QStringLiteral("up"));
        QVERIFY(writeFile(sdcard + QStringLiteral("/locked.txt"), "original"));
        QVERIFY(writeFile(up + QStringLiteral("/locked.txt"), "replacement"));
        QVERIFY(writeFile(up + QStringLiteral("/free.txt"), "free"));
        QVERIFY(load(sdcard));
        // Gives both ways of uploading one result. The titled one reports success itself; the one
        // with progress succeeded if it ended without an error, which is why the old error is
        // cleared first.
        const auto upload = [&](const QString &name) {
            model->setError(std::nullopt);
            const QString local = up + QLatin1Char('/') + name;
            if (!progress)
                return finishes([&] { model->upload(local); });
            model->uploadWithProgress(local);
            return transferEnds() && !model->error();
        };
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(tools.path()) + ':' + path);
        const bool replaced = upload(QStringLiteral("locked.txt"));
        // Kept now, because the second upload clears the model's error.
        const QString refusal = error();
        const bool landed = upload(QStringLiteral("free.txt"));
        // Restored before the first check, so a failed comparison cannot leave the replaced mv in
        // place for later tests.
        qputenv("PATH", path);
        QVERIFY(!replaced);
        // The source in the message is the hidden temporary file, already beside the target in
        // sdcard. It shows that the push itself worked and the final move was what failed.
        QVERIFY2(refusal.startsWith(QStringLiteral("mv: cannot move '%1/.nerav-upload-").arg(sdcard))
                     && refusal.endsWith(QStringLiteral("/locked.txt': Operation not permitted")),
                 qPrintable(refusal));
        QVERIFY2(landed, qPrintable(error()));
        QCOMPARE(readAll(sdcard + QStringLiteral("/locked.txt")), QByteArray("original"));
        QCOMPARE(readAll(sdcard + QStringLiteral("/free.txt")), QByteArray("free"));
        QCOMPARE(QDir(sdcard).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"free.txt", "locked.txt"}));
    }

    // A transfer that a newer one replaces is reported as cancelled and its
    // partial file removed; the newer one completes; no child is left.
    void replacedDownloadIsReportedAndCleaned()
    {
        setUpTree();
        QVERIFY(writeFile(sdcard + QStringLiteral("/big.bin"), QByteArray(4 * 1024 * 1024, 'b')));
        QVERIFY(writeFile(sdcard + QStringLiteral("/small.bin"), "small"));
        adb->deviceTree().rate(4 * 1024 * 1024);
        QVERIFY(load(sdcard));
        QStringList outputs;
        // Each output is collected, because the model holds one text at a time and the message of
        // one transfer replaces that of the other.
        connect(model.get(), &AppModel::outputChanged, this, [&] { outputs << model->output(); });
        model->downloadWithProgress(*listed(QStringLiteral("big.bin")), host + QStringLiteral("/big.bin"));
        // The second download must find the first one running, with part of the file already
        // written.
        QVERIFY(waitUntil([&] { return model->transfer()->percent() > 0; }));
        model->downloadWithProgress(*listed(QStringLiteral("small.bin")), host + QStringLiteral("/small.bin"));
        // Exactly two messages are expected, but their order is left open: the cancelled transfer
        // may finish its clean-up before or after the small file lands.
        QVERIFY(waitUntil([&] { return outputs.size() == 2; }, 10000));
        QVERIFY(outputs.contains(QStringLiteral("Download cancelled: big.bin")));
        QVERIFY(outputs.contains(QStringLiteral("Downloaded small.bin to %1/small.bin").arg(host)));
        QCOMPARE(QDir(host).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"small.bin"});
        // Covers every recorded adb call, the listing included, so a cancelled pull that kept
        // running in the background would be found.
        for (const FakeAdb::Call &call : adb->calls())
            QVERIFY(!processAlive(call.pid));
    }

    // A folder download never replaces: the user chose a folder, not a name.
    void folderDownloadNeverReplaces()
    {
        setUpTree();
        QVERIFY(QDir().mkpath(sdcard + QStringLiteral("/DCIM/Camera")));
        QVERIFY(writeFile(sdcard + QStringLiteral("/DCIM/Camera/a.jpg"), "a"));
        QVERIFY(load(sdcard));
        const DeviceFile dcim = *listed(QStringLiteral("DCIM"));
        // The folder on this computer has content of its own, so both replacing it and merging
        // into it would change what the check below sees.
        QVERIFY(QDir().mkpath(host + QStringLiteral("/DCIM/mine")));
        model->downloadWithProgress(dcim, host + QStringLiteral("/DCIM"));
        QVERIFY(transferEnds());
        QCOMPARE(model->error(), LocalDestination::existsMessage());
        QCOMPARE(QDir(host + QStringLiteral("/DCIM")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"mine"});
        // Hidden names are included, so a private folder left behind by the refused download would
        // be noticed.
        QCOMPARE(QDir(host).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"DCIM"});
    }

    // Download All: one at a time, never overwriting, one output line per file.
    void downloadAll()
    {
        setUpTree();
        for (const QString &folder : {QStringLiteral("/one"), QStringLiteral("/two")}) {
            QVERIFY(QDir().mkpath(sdcard + folder));
            // The two photos share a name but hold the name of their folder, so the copies can be
            // told apart after they are numbered.
            QVERIFY(writeFile(sdcard + folder + QStringLiteral("/photo.jpg"), folder.toUtf8()));
        }
        QVERIFY(writeFile(sdcard + QStringLiteral("/two/broken.jpg"), "x"));
        QVERIFY(writeFile(host + QStringLiteral("/photo.jpg"), "mine"));
        QVERIFY(load(sdcard));
        model->startDeviceSearch(DeviceSearchQuery{QStringLiteral(".jpg"), DeviceSearchQuery::Sort::Name, false, 1});
        QVERIFY(waitUntil([&] { return !model->searching(); }, 20000));
        // All three are found while still readable; broken.jpg is made unreadable only afterwards,
        // so it fails in the batch and not in the search.
        QCOMPARE(model->searchResults().size(), 3);
        // The stand-in cannot read this one.
        adb->deviceTree().unreadable(sdcard + QStringLiteral("/two/broken.jpg"));
        QList<DeviceFile> results = model->searchResults();
        // An entry made by hand, as the search for files gave none of this kind. The batch passes
        // over it without a line, so four entries give three lines.
        DeviceFile folder;
        folder.path = sdcard + QStringLiteral("/one");
        folder.directory = true;
        results.prepend(folder);
        model->downloadAll(results, host, serial);
        // Three lines hold two line feeds. The transfer may be inactive for a moment between two
        // files, so the count is needed as well.
        QVERIFY(waitUntil([&] { return model->output().count(QLatin1Char('\n')) == 2 && !model->transfer()->active(); },
                          20000));
        const QStringList lines = model->output().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        // The failure takes one line and the batch goes on with the next file.
        QVERIFY2(lines[0].startsWith(QStringLiteral("broken.jpg: adb: error: failed to copy")), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("Downloaded photo.jpg to %1/photo (2).jpg").arg(host));
        // photo.jpg was taken from the start and photo (2).jpg by the file before, so the next
        // free number is 3.
        QCOMPARE(lines[2], QStringLiteral("Downloaded photo.jpg to %1/photo (3).jpg").arg(host));
        QCOMPARE(readAll(host + QStringLiteral("/photo.jpg")), QByteArray("mine"));
        QCOMPARE(readAll(host + QStringLiteral("/photo (2).jpg")), QByteArray("/one"));
        QCOMPARE(readAll(host + QStringLiteral("/photo (3).jpg")), QByteArray("/two"));
        // The user's own photo and the two numbered copies. The failed file left neither an empty
        // nor a hidden one.
        QCOMPARE(QDir(host).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    }

    // A name at the computer's limit that is taken there gets a number by a
    // shortened stem, never "Could not create".
    void downloadAllNumbersALongName()
    {
        setUpTree();
        // 251 letters and the four of .jpg make 255 bytes, the usual limit for one name, so there
        // is no room to add a number.
        const QString name = QString(251, u'n') + QStringLiteral(".jpg");
        QVERIFY(writeFile(sdcard + QLatin1Char('/') + name, "device"));
        QVERIFY(writeFile(host + QLatin1Char('/') + name, "mine"));
        QVERIFY(load(sdcard));
        model->downloadAll(model->files(), host, serial);
        QVERIFY(waitUntil([&] { return !model->output().isEmpty() && !model->transfer()->active(); }));
        // The number with its space takes four characters, so the stem loses four: 247 + 4 + 4 is
        // 255 again. The ending is kept whole.
        const QString numbered = QString(247, u'n') + QStringLiteral(" (2).jpg");
        QCOMPARE(model->output(), QStringLiteral("Downloaded %1 to %2/%3").arg(name, host, numbered));
        QCOMPARE(readAll(host + QLatin1Char('/') + numbered), QByteArray("device"));
        QCOMPARE(readAll(host + QLatin1Char('/') + name), QByteArray("mine"));
    }

    // Cancel Transfer or a replacing transfer ends the batch; the rest is
    // listed as cancelled; only folders and links means nothing at all.
    void downloadAllStops_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("Cancel Transfer") << false;
        QTest::newRow("replaced") << true;
    }

    void downloadAllStops()
    {
        QFETCH(bool, replace);
        setUpTree();
        QList<DeviceFile> files;
        // Large enough, at the limited rate, for the second file to be caught half-way.
        for (const QString &name : {QStringLiteral("a.bin"), QStringLiteral("b.bin"), QStringLiteral("c.bin")})
            QVERIFY(writeFile(sdcard + QLatin1Char('/') + name, QByteArray(2 * 1024 * 1024, 'x')));
        QVERIFY(QFile::link(QStringLiteral("a.bin"), sdcard + QStringLiteral("/link")));
        adb->deviceTree().rate(4 * 1024 * 1024);
        QVERIFY(load(sdcard));

        // With nothing to download the call returns without a transfer, a message or a pull, so
        // there is nothing to wait for.
        model->downloadAll({*listed(QStringLiteral("link"))}, host, serial);
        QVERIFY(!model->transfer()->active());
        QCOMPARE(callsOf(QStringLiteral("pull")), 0);

        QStringList outputs;
        connect(model.get(), &AppModel::outputChanged, this, [&] { outputs << model->output(); });
        model->downloadAll(model->files(), host, serial);
        QVERIFY(waitUntil([&] { return model->output().startsWith(QStringLiteral("Downloaded a.bin")); }, 20000));
        // a.bin is done and b.bin is on its way, so the batch has one finished, one running and
        // one waiting file when it is stopped.
        QVERIFY(waitUntil([&] { return model->transfer()->percent() > 0 && model->transfer()->name() == "b.bin"; }));
        if (replace)
            model->downloadWithProgress(*listed(QStringLiteral("c.bin")), host + QStringLiteral("/single.bin"));
        else
            model->cancelTransfer();
        // The link in the list gets no line. c.bin is reported as cancelled although its download
        // never began.
        const QString batch = QStringList{QStringLiteral("Downloaded a.bin to %1/a.bin").arg(host),
                                          QStringLiteral("Download cancelled: b.bin"),
                                          QStringLiteral("Download cancelled: c.bin")}
                                  .join(QLatin1Char('\n'));
        // Looked for among the collected outputs, as the replacing download soon puts its own
        // message over this text.
        QVERIFY(waitUntil([&] { return outputs.contains(batch); }, 20000));
        QVERIFY(transferEnds());
        if (replace)
            QVERIFY(waitUntil([&] { return model->output().startsWith(QStringLiteral("Downloaded c.bin")); }));
        // Neither the part of b.bin nor anything of c.bin may remain. single.bin is the replacing
        // download under its own local name.
        QStringList expected{"a.bin"};
        if (replace)
            expected << "single.bin";
        QCOMPARE(QDir(host).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), expected);
    }

    // Our sentences are translated first and filled after: a name or a path
    // that holds words of another sentence ("to", ": failed", "{0}") is shown
    // as it is, in the sentence it belongs to. adb's own words stay as they are.
    void messagesKeepTheirValues_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        // With "a to b" the sentence reads "Uploaded a to b to …/a to b". Translating the finished
        // text would have to guess which "to" separates the values, which filling after
        // translation avoids.
        const QStringList names{"notes to self.txt", "a to b", "report: failed", "%1", "{0}", "文件"};
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("zh-Hans")}) {
            for (const QString &name : names)
                QTest::addRow("%s %s", qPrintable(language), qPrintable(name)) << language << name;
        }
    }

    void messagesKeepTheirValues()
    {
        QFETCH(QString, language);
        QFETCH(QString, name);
        setUpTree();
        AppLanguage::setSetting(language);
        // The folder carries the name too, so both values of a sentence are tested.
        const QString folder = sdcard + QLatin1Char('/') + name;
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QLatin1Char('/') + name, QByteArray(1024 * 1024, 'd')));
        const QString local = root->filePath(QStringLiteral("up/")) + name;
        QVERIFY(writeFile(local, QByteArray(1024 * 1024, 'u')));
        QStringList statuses;
        // Statuses are gathered in the form the user sees, because the one about searching is gone
        // again by the time the search has ended.
        connect(model.get(), &AppModel::statusChanged, this, [&] { statuses << model->statusText().shown(); });
        QVERIFY(load(folder));
        const DeviceFile entry = *listed(name);

        model->uploadWithProgress(local);
        QVERIFY(transferEnds());
        QCOMPARE(model->output(), LFill(QStringLiteral("Uploaded {0} to {1}"), {name, folder}));

        const QString target = host + QLatin1Char('/') + name;
        model->downloadWithProgress(entry, target);
        QVERIFY(transferEnds());
        QCOMPARE(model->output(), LFill(QStringLiteral("Downloaded {0} to {1}"), {name, target}));

        const QString batchFolder = root->filePath(QStringLiteral("batch"));
        QVERIFY(QDir().mkpath(batchFolder));
        model->downloadAll({entry}, batchFolder, serial);
        // The output still holds the message of the single download when the batch starts. Waiting
        // for the batch folder's path keeps that old text from being taken for the new one.
        QVERIFY(waitUntil([&] { return !model->transfer()->active() && model->output().contains(batchFolder); }));
        QCOMPARE(model->output(),
                 LFill(QStringLiteral("Downloaded {0} to {1}"), {name, batchFolder + QLatin1Char('/') + name}));

        model->startDeviceSearch(DeviceSearchQuery{name, DeviceSearchQuery::Sort::Name, false, 0, 400});
        QVERIFY(waitUntil([&] { return !model->searching(); }));
        QVERIFY(statuses.contains(LFill(QStringLiteral("Searching {0}…"), {folder})));
        // One match, the file: the folder of the same name is where the search starts and is not
        // itself a result.
        QCOMPARE(model->statusText().shown(), LFill(QStringLiteral("Found {0} matching item(s)"), {"1"}));

        // A download into a "folder" that is a file: our sentence with the path
        // and the reason, never the hidden folder the copy goes to first.
        model->downloadWithProgress(entry, target + QStringLiteral("/inside"));
        // target is the file downloaded above, so no folder can be made there and the system
        // answers ENOTDIR. The message is ready when the call returns, before any transfer, so
        // there is no wait.
        QCOMPARE(model->errorText().shown(),
                 LFill(QStringLiteral("Could not create {0}: {1}"), {target, qt_error_string(ENOTDIR)}));

        // Cancelled half-way, both ways.
        adb->deviceTree().rate(512 * 1024).progressEvery(64 * 1024);
        // Both directions run in one row, as each has a sentence of its own that is translated
        // separately.
        for (const bool upload : {true, false}) {
            if (upload)
                model->uploadWithProgress(local);
            else
                model->downloadWithProgress(entry, host + QStringLiteral("/again"));
            QVERIFY(waitUntil([&] { return model->transfer()->percent() > 0; }));
            model->cancelTransfer();
            QVERIFY(transferEnds());
            QCOMPARE(model->output(), LFill(upload ? QStringLiteral("Upload cancelled: {0}")
                                                   : QStringLiteral("Download cancelled: {0}"),
                                            {name}));
        }

        // adb's failure, which names the file, is shown as adb wrote it.
        adb->deviceTree().rate(0).unreadable(folder + QLatin1Char('/') + name);
        // The message about the folder that could not be made came earlier in this test and must
        // not pass for adb's.
        model->setError(std::nullopt);
        model->downloadWithProgress(entry, host + QStringLiteral("/unreadable"));
        QVERIFY(transferEnds());
        QVERIFY2(error().startsWith(QStringLiteral("adb: error:")) && error().contains(name), qPrintable(error()));
        // The shown text equals the raw one in Chinese as well, so adb's words go through no
        // translation.
        QCOMPARE(model->errorText().shown(), *model->error());
    }

    // One-shot operations: the quoted commands, the busy gate, failures.
    void oneShotOperations()
    {
        setUpTree();
        QVERIFY(QDir().mkpath(sdcard + QStringLiteral("/full/inner")));
        QVERIFY(writeFile(sdcard + QStringLiteral("/taken"), "t"));
        QVERIFY(writeFile(sdcard + QStringLiteral("/keep"), "k"));
        QVERIFY(load(sdcard));
        // A plain mv would replace the file without asking. The contents checked below show that
        // neither file was touched.
        QVERIFY(!finishes([&] { model->renameFile(*listed(QStringLiteral("keep")), QStringLiteral("taken")); }));
        QCOMPARE(error(), QStringLiteral("The destination name already exists."));
        // A file's own name counts as taken too, so a rename that changes nothing is refused as
        // well.
        QVERIFY(!finishes([&] { model->renameFile(*listed(QStringLiteral("keep")), QStringLiteral("keep")); }));
        QVERIFY(!finishes([&] { model->makeDirectory(QStringLiteral("a/b")); }));
        QCOMPARE(model->error(), QStringLiteral("A name is required. It cannot contain / or be . or ..."));
        QVERIFY(!finishes([&] { model->deleteFile(*listed(QStringLiteral("full"))); }));
        QVERIFY(QFileInfo(sdcard + QStringLiteral("/full/inner")).isDir());
        QCOMPARE(readAll(sdcard + QStringLiteral("/keep")), QByteArray("k"));
        QCOMPARE(readAll(sdcard + QStringLiteral("/taken")), QByteArray("t"));
        // It is also the last call: a delete that failed does not read the folder again. The path
        // is a single quoted word.
        QCOMPARE(adb->argumentLists().last().value(3), QStringLiteral("rmdir '%1/full'").arg(sdcard));

        // While busy nothing starts.
        const qsizetype calls = adb->calls().size();
        // Set by hand to stand for a running operation. The request is dropped and not kept for
        // later, which the next listing would otherwise show.
        model->setBusy(true);
        model->makeDirectory(QStringLiteral("later"));
        model->setBusy(false);
        QVERIFY(load(sdcard));
        // The one extra call is the listing just made, so makeDirectory() started no adb process
        // at all.
        QCOMPARE(adb->calls().size(), calls + 1);
        QVERIFY(!listed(QStringLiteral("later")));

        // The titled push and pull.
        const QString local = root->filePath(QStringLiteral("up/report.txt"));
        QVERIFY(writeFile(local, "report"));
        // These are the variants without progress. They report through operationFinished, so
        // finishes() can wait for them where transferEnds() serves the others.
        QVERIFY(finishes([&] { model->upload(local); }));
        QCOMPARE(readAll(sdcard + QStringLiteral("/report.txt")), QByteArray("report"));
        QVERIFY(finishes([&] { model->download(*listed(QStringLiteral("report.txt")), host + "/r.txt"); }));
        QCOMPARE(readAll(host + QStringLiteral("/r.txt")), QByteArray("report"));
        QCOMPARE(QDir(host).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"r.txt"});
    }
};

// Runs without a display, since nothing here needs a window. The generated code is included after
// it because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(DeviceFilesTest)
#include "tst_devicefiles.moc"
