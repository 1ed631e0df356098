/*
 * Checks how the device's paths and listings become DeviceFile values, where a device's name may
 * land on this computer, and how search results are matched and ordered. Much of it is driven by
 * tables: a slot ending in _data fills the rows and the slot of the same name runs once for each.
 * In several tables an empty expected value means that an ADBError must be thrown, so one body
 * checks both outcomes. The tests that touch the disk work in temporary folders of their own, and
 * those for staging folders also wait for work done on other threads.
 */
#include "ADBError.h"
#include "AndroidPaths.h"
#include "DeviceFile.h"
#include "DeviceSearch.h"
#include "LocalDestination.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <fcntl.h>
#include <unistd.h>

namespace {

// One record of the listing script's output: stat lines, NUL, mark, NUL, paths.
QByteArray record(const QList<QByteArray> &lines, const QList<QByteArray> &paths, const QByteArray &mark = "y")
{
    // With the line "81a4 0 0" and the path "/s/a" this gives "81a4 0 0", a line feed, NUL, "y",
    // NUL, "/s/a", NUL. Several records are simply joined end to end.
    QByteArray data;
    for (const QByteArray &line : lines)
        data += line + '\n';
    // mark is a QByteArray, so each + joins bytes. With plain chars it would add numbers.
    data += '\0' + mark + '\0';
    // Each path ends in its own NUL, the one byte a path cannot hold, so line feeds in names do no
    // harm.
    for (const QByteArray &path : paths)
        data += path + '\0';
    return data;
}

// Keeps the order of the files, so comparing its result checks sorting as well as content.
QStringList names(const QList<DeviceFile> &files)
{
    QStringList result;
    for (const DeviceFile &file : files)
        result << file.name();
    return result;
}

// The defaults describe an empty plain file at the epoch, so a test spells out just the fields it
// is about.
DeviceFile entry(const QString &path, qint64 size = 0, qint64 seconds = 0, bool directory = false,
                 bool link = false)
{
    DeviceFile file;
    file.path = path;
    file.size = size;
    file.modified = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    file.directory = directory;
    file.symbolicLink = link;
    return file;
}

}

// Has no fields: each slot makes its own input, so a single test or row can be run alone.
class DeviceFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");  // empty: refused
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("trailing slash") << "/sdcard/" << "/sdcard";
        // Slashes are cut at the end only; the pair inside the path stays.
        QTest::newRow("inner slashes kept") << "/sdcard//DCIM/" << "/sdcard//DCIM";
        QTest::newRow("only slashes") << "///" << "/";
        // A blank is a legal last character of a file name, so trimming the path would point to
        // another folder.
        QTest::newRow("trailing blank kept") << "/sdcard/a " << "/sdcard/a ";
        QTest::newRow("relative") << "sdcard" << "";
        QTest::newRow("leading blank") << " /sdcard" << "";
        QTest::newRow("empty") << "" << "";
        // Begins with / and is still refused, with the same message as a relative path.
        QTest::newRow("NUL") << QStringLiteral("/a") + QChar(0) << "";
    }

    void paths()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        try {
            QCOMPARE(AndroidPaths::directory(path), folder);
            // Without this a call that returned an empty string, where an error is expected, would
            // pass the comparison above.
            QVERIFY(!folder.isEmpty());
        } catch (const ADBError &error) {
            QVERIFY(folder.isEmpty());
            QCOMPARE(error.message(), QStringLiteral("Device paths must begin with /."));
        }
    }

    void children_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");  // empty: refused
        QTest::newRow("in root") << "a" << "/" << "/a";
        // The folder's trailing slash is not doubled when the name is added.
        QTest::newRow("blank kept") << "a b" << "/sdcard/" << "/sdcard/a b";
        QTest::newRow("leading dash") << "-rf" << "/sdcard" << "/sdcard/-rf";
        // Dots are refused only as the whole name, so "..x" is an ordinary child.
        QTest::newRow("dots in name") << "..x" << "/sdcard" << "/sdcard/..x";
        QTest::newRow("dot dot") << ".." << "/sdcard" << "";
        QTest::newRow("dot") << "." << "/sdcard" << "";
        QTest::newRow("empty") << "" << "/sdcard" << "";
        QTest::newRow("slash") << "a/b" << "/sdcard" << "";
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) << "/sdcard" << "";
    }

    void children()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, path);
        try {
            QCOMPARE(AndroidPaths::child(name, folder), path);
            QVERIFY(!path.isEmpty());
        } catch (const ADBError &error) {
            QVERIFY(path.isEmpty());
            QCOMPARE(error.message(), QStringLiteral("A name is required. It cannot contain / or be . or ..."));
        }
        // The name is good here, so the refusal comes from the relative folder alone.
        QVERIFY_THROWS_EXCEPTION(ADBError, AndroidPaths::child(QStringLiteral("a"), QStringLiteral("relative")));
    }

    void listingCommandQuotesTheFolder()
    {
        const QString command = AndroidPaths::listingCommand(QStringLiteral("/sdcard/it's/"));
        // A single quote cannot be escaped inside single quotes in the shell. The quoted text is
        // closed, the quote is given in double quotes, and the quoted text is opened again. The
        // trailing slash of the folder is gone as well.
        QVERIFY(command.startsWith(QStringLiteral("d='/sdcard/it'\"'\"'s'; [ -d \"$d\" ]")));
        QVERIFY_THROWS_EXCEPTION(ADBError, AndroidPaths::listingCommand(QStringLiteral("sdcard")));
    }

    void parses_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("expected");  // names in display order
        // No output at all is an empty folder, not a cut listing.
        QTest::newRow("empty") << QByteArray() << "/sdcard" << QStringList();
        // Folders come first, then names by the value of their digits and without regard to case:
        // file1, File2, file10. Plain byte order would give File2, file1, file10.
        QTest::newRow("folder first, natural order")
            << record({"81a4 1 60", "81a4 2 60", "81a4 3 60", "41ed 4096 60"},
                      {"/s/file10", "/s/File2", "/s/file1", "/s/zeta"})
            << "/s" << QStringList{"zeta", "file1", "File2", "file10"};
        // "a" and "A" compare as equal, so the listing order decides. The reversed row below keeps
        // a fixed rule, such as capitals first, from passing by luck.
        QTest::newRow("equal names keep listing order")
            << record({"81a4 1 60", "81a4 2 60"}, {"/s/a", "/s/A"}) << "/s" << QStringList{"a", "A"};
        QTest::newRow("equal names keep listing order, reversed")
            << record({"81a4 1 60", "81a4 2 60"}, {"/s/A", "/s/a"}) << "/s" << QStringList{"A", "a"};
        QTest::newRow("tabs and blanks, fractional time")
            << record({"81a4\t 5   60.5"}, {"/s/f"}) << "/s" << QStringList{"f"};
        // A child of / arrives as "//system" and must still count as lying directly in the folder.
        QTest::newRow("root lists with two slashes") << record({"41ed 0 0"}, {"//system"}) << "/"
                                                     << QStringList{"system"};
        // The first record has two numbers and no path, which mark "y" would not allow. Mark "n"
        // drops it without an error, and the record after it is still read.
        QTest::newRow("dropped records") << record({"81a4 1"}, {}, "n") + record({"81a4 1 1"}, {"/s/b"})
                                         << "/s" << QStringList{"b"};
        // A name may hold a line feed or look like a stat line. Neither may be taken for
        // structure, since paths are told apart by NUL alone.
        QTest::newRow("names that look hostile")
            << record({"81a4 0 0", "81a4 0 0", "81a4 0 0", "81a4 0 0"},
                      {"/s/line\nfeed", "/s/41ed 4096 60", "/s/-rf", "/s/ lead"})
            << "/s" << QStringList{" lead", "-rf", "41ed 4096 60", "line\nfeed"};
        // Times before 1970 are valid, unlike negative sizes, which refuses_data() lists as an
        // error.
        QTest::newRow("negative time") << record({"81a4 0 -60"}, {"/s/old"}) << "/s" << QStringList{"old"};
    }

    void parses()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, folder);
        QFETCH(QStringList, expected);
        const QList<DeviceFile> files = DeviceFile::parse(data, folder);
        QCOMPARE(names(files), expected);
        for (const DeviceFile &file : files)
            QVERIFY(file.exact);
    }

    void fields()
    {
        // The mode is hexadecimal and its first digit gives the type: 4 for a folder, a for a
        // link, 8 for a plain file, 6 for a block device. So 41ed is octal 040755, a folder with
        // mode 0755.
        const QList<DeviceFile> files = DeviceFile::parse(
            record({"41ed 4096 60", "a1ff 7 61.25", "81a4 12 62", "61b0 0 63"},
                   {"/sdcard/DCIM", "/sdcard/link", "/sdcard/file", "/sdcard/block"}),
            QStringLiteral("/sdcard"));
        // The indices below follow display order, not input order: DCIM as the folder, then block,
        // file and link by name.
        QCOMPARE(files.size(), 4);
        QCOMPARE(files[0], entry(QStringLiteral("/sdcard/DCIM"), 4096, 60, true));
        QCOMPARE(files[1].name(), QStringLiteral("block"));
        QVERIFY(!files[1].directory && !files[1].symbolicLink);
        QCOMPARE(files[3].name(), QStringLiteral("link"));
        QVERIFY(files[3].symbolicLink && !files[3].directory);
        // The fraction of a second is kept: 61.25 seconds become 61250 milliseconds.
        QCOMPARE(files[3].modified.toMSecsSinceEpoch(), 61250);
        QCOMPARE(files[2].size, 12);
    }

    // A name that is not UTF-8 is shown, but marked so nothing acts on it.
    void inexactName()
    {
        const QList<DeviceFile> files =
            DeviceFile::parse(record({"81a4 0 0", "81a4 0 0"}, {"/s/bad\xff", "/s/bad\xef\xbf\xbd"}), "/s");
        // The lone byte ff cannot be decoded and is shown as U+FFFD. The bytes ef bf bd are the
        // valid encoding of that same character. Both names look alike, so the shown name cannot
        // tell which is exact.
        QCOMPARE(files.size(), 2);
        QCOMPARE(files[0].name(), QStringLiteral("bad\uFFFD"));
        QCOMPARE(files[1].name(), files[0].name());
        QVERIFY(!files[0].exact);
        QVERIFY(files[1].exact);
    }

    void refuses_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Selects the message: true for output that ends too early, false for output that is all
        // there but breaks a rule.
        QTest::addColumn<bool>("incomplete");
        const QByteArray good = record({"81a4 0 0"}, {"/s/a"});
        QTest::newRow("no final NUL") << good.chopped(1) << true;
        // Ends in a NUL, so a check of the last byte alone would not notice that the mark and the
        // path are missing.
        QTest::newRow("cut after the stat lines") << QByteArray("81a4 0 0\n", 9) + '\0' << true;
        // Two stat lines call for two paths, and the data ends after the first.
        QTest::newRow("fewer paths than lines") << record({"81a4 0 0", "81a4 0 0"}, {"/s/a"}) << true;
        QTest::newRow("two numbers") << record({"81a4 0"}, {"/s/a"}) << false;
        QTest::newRow("four numbers") << record({"81a4 0 0 0"}, {"/s/a"}) << false;
        QTest::newRow("mode not hexadecimal") << record({"zz 0 0"}, {"/s/a"}) << false;
        QTest::newRow("negative size") << record({"81a4 -1 0"}, {"/s/a"}) << false;
        // Many number parsers accept "nan" and "inf" as floating point values, so these two need a
        // refusal of their own.
        QTest::newRow("nan time") << record({"81a4 0 nan"}, {"/s/a"}) << false;
        QTest::newRow("inf time") << record({"81a4 0 inf"}, {"/s/a"}) << false;
        // 1e300 is a finite double but far beyond what a 64-bit count of milliseconds can hold.
        QTest::newRow("time out of range") << record({"81a4 0 1e300"}, {"/s/a"}) << false;
        QTest::newRow("relative path") << record({"81a4 0 0"}, {"s/a"}) << false;
        QTest::newRow("outside the folder") << record({"81a4 0 0"}, {"/etc/passwd"}) << false;
        // "/sx/a" begins with "/s", so comparing the prefix without the slash after it would let
        // this path in.
        QTest::newRow("sibling with the folder's prefix") << record({"81a4 0 0"}, {"/sx/a"}) << false;
        QTest::newRow("dot dot") << record({"41ed 0 0"}, {"/s/.."}) << false;
        QTest::newRow("dot") << record({"41ed 0 0"}, {"/s/."}) << false;
        QTest::newRow("nested") << record({"81a4 0 0"}, {"/s/a/b"}) << false;
        QTest::newRow("no name") << record({"81a4 0 0"}, {"/s/"}) << false;
        QTest::newRow("unknown mark") << record({"81a4 0 0"}, {"/s/a"}, "z") << false;
        // Mark "x" reports a failure, but with empty text there is nothing to pass on, so the
        // general message is used. listingFailure() covers the case with words.
        QTest::newRow("failure without words") << record({}, {""}, "x") << false;
        // One bad record refuses the whole output, and the good one before it is not returned.
        QTest::newRow("good, then bad") << good + record({"81a4 0 0"}, {"/t/b"}) << false;
    }

    void refuses()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, incomplete);
        try {
            DeviceFile::parse(data, QStringLiteral("/s"));
            QFAIL("accepted");
        } catch (const ADBError &error) {
            QCOMPARE(error.message(), incomplete ? DeviceFile::incompleteMessage() : DeviceFile::unparsableMessage());
        }
    }

    // The device could not finish: stat's own words, as outside text.
    void listingFailure()
    {
        try {
            // The complete record in front does not save the listing: the failure wins, and its
            // text loses the final line feed.
            DeviceFile::parse(record({"81a4 0 0"}, {"/s/a"}) + record({}, {"stat: /s/b: I/O error\n"}, "x"), "/s");
            QFAIL("accepted");
        } catch (const ADBError &error) {
            QCOMPARE(error.message(), QStringLiteral("stat: /s/b: I/O error"));
            QVERIFY(error.isToolOutput());
        }
    }

    void name_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/sdcard/DCIM" << "DCIM";
        QTest::newRow("trailing slash") << "/sdcard/DCIM/" << "DCIM";
        // The root has no last part to show, so its name is the slash itself.
        QTest::newRow("root") << "/" << "/";
        QTest::newRow("double slash") << "//system" << "system";
    }

    void name()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(entry(path).name(), name);
    }

    // Where a device name may land on this computer.
    void hostContainment_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        // Being occupied is no refusal: child() still returns the path, and it is exists() and
        // move() that notice the entry there.
        QTest::addColumn<bool>("occupied");
        const QString nameRule = QStringLiteral("A name is required. It cannot contain / or be . or ...");
        QTest::newRow("dot dot") << ".." << true << nameRule << false;
        QTest::newRow("dot") << "." << true << nameRule << false;
        QTest::newRow("empty") << "" << true << nameRule << false;
        QTest::newRow("claimed a/b") << "a/b" << true << nameRule << false;
        QTest::newRow("claimed absolute path") << "/etc/passwd" << true << nameRule << false;
        QTest::newRow("existing file") << "file" << true << "" << true;
        QTest::newRow("link to a folder") << "linkdir" << true << "" << true;
        // Its target does not exist, yet the link itself takes up the name. A check that followed
        // links would call the path free.
        QTest::newRow("dangling link") << "dangling" << true << "" << true;
        QTest::newRow("not UTF-8") << "bad\uFFFD" << false << DeviceFile::inexactMessage() << false;
        QTest::newRow("leading dash") << "-x" << true << "" << false;
        // 256 characters of one byte each are one byte over the limit of 255.
        QTest::newRow("too long for the host") << QString(256, u'a') << true << LocalDestination::tooLongMessage()
                                               << false;
        // 85 characters of three bytes are exactly 255 bytes. The limit counts encoded bytes, not
        // characters.
        QTest::newRow("255 bytes") << QString(85, u'文') << true << "" << false;
    }

    void hostContainment()
    {
        QFETCH(QString, name);
        QFETCH(bool, exact);
        QFETCH(QString, refusal);
        QFETCH(bool, occupied);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("chosen"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/target")));
        QFile(folder + QStringLiteral("/file")).open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(folder + QStringLiteral("/target"), folder + QStringLiteral("/linkdir")));
        QVERIFY(QFile::link(folder + QStringLiteral("/nowhere"), folder + QStringLiteral("/dangling")));
        try {
            const QString path = LocalDestination::child(folder, name, exact);
            QVERIFY2(refusal.isEmpty(), qPrintable(path));
            // The result must sit directly in the chosen folder, with the name unchanged.
            QCOMPARE(QFileInfo(path).absolutePath(), folder);
            QCOMPARE(QFileInfo(path).fileName(), name);
            QCOMPARE(LocalDestination::exists(path), occupied);
            // Never replaced, never followed: the link and its folder stay as they were.
            QFile pulled(root.filePath(QStringLiteral("pulled")));
            QVERIFY(pulled.open(QIODevice::WriteOnly));
            pulled.close();
            // With false as its last argument move() gives way to an existing entry and returns
            // false. In the row "linkdir" a move that followed the link would put the file into
            // target, which the next line would show.
            QCOMPARE(LocalDestination::move(pulled.fileName(), path, false), !occupied);
            QCOMPARE(QDir(folder + QStringLiteral("/target")).isEmpty(), true);
        } catch (const ADBError &error) {
            QCOMPARE(error.message(), refusal);
        }
    }

    // Where the number goes, and a name at the computer's limit shortened to
    // take it (by whole characters) or refused.
    void numbered_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("expected");  // empty: refused as too long
        QTest::newRow("extension") << "photo.jpg" << 2 << 255 << "photo (2).jpg";
        // The number goes before the last extension only, so "a.tar" counts as the stem.
        QTest::newRow("last extension") << "a.tar.gz" << 3 << 255 << "a.tar (3).gz";
        QTest::newRow("none") << "DCIM" << 2 << 255 << "DCIM (2)";
        // A leading dot does not begin an extension; otherwise the number would end up in front of
        // the whole name.
        QTest::newRow("hidden") << ".hidden" << 2 << 255 << ".hidden (2)";
        QTest::newRow("two leading dots") << "..x" << 2 << 255 << "..x (2)";
        QTest::newRow("only dots") << "..." << 2 << 255 << "... (2)";
        QTest::newRow("hidden with extension") << ".config.json" << 2 << 255 << ".config (2).json";
        QTest::newRow("trailing dot") << "file." << 2 << 255 << "file. (2)";
        // The suffix " (2)" takes 4 bytes, so the stem drops from 251 to 247: 247 + 4 + 4 for
        // ".jpg" is 255.
        QTest::newRow("255 bytes") << QString(251, u'a') + ".jpg" << 2 << 255 << QString(247, u'a') + " (2).jpg";
        // A number with two digits takes 5 bytes, which leaves 250 for the name.
        QTest::newRow("255 bytes, number 10") << QString(255, u'a') << 10 << 255 << QString(250, u'a') + " (10)";
        // Three bytes each: never cut inside one.
        QTest::newRow("255 bytes of 文") << QString(85, u'文') << 2 << 255 << QString(83, u'文') + " (2)";
        // Each e with its accent takes 3 bytes, so the name has 89. The limit of 85 less 4 for the
        // number leaves 81, where one bare e would fit after the 80 letters. That would split it
        // from its accent, so the whole pair goes and the result has 84 bytes.
        QTest::newRow("a character with its accent")
            << QString(80, u'a') + QStringLiteral("e\u0301e\u0301e\u0301") << 2 << 85
            << QString(80, u'a') + QStringLiteral(" (2)");
        QTest::newRow("hidden at the limit") << "." + QString(254, u'x') << 2 << 255 << "." + QString(250, u'x') + " (2)";
        // The extension with its dot takes 252 bytes and the number 4, which is 256 even with no
        // stem left. Extensions are not shortened, so the name is refused.
        QTest::newRow("extension too long") << "a." + QString(251, u'x') << 2 << 255 << "";
        // Five dots and the number need 9 bytes. Four dots would fit into 8, but a name made of
        // dots alone is refused rather than shortened.
        QTest::newRow("dots only at the limit") << "." + QString(4, u'.') << 2 << 8 << "";
    }

    void numbered()
    {
        QFETCH(QString, name);
        QFETCH(int, number);
        QFETCH(int, limit);
        QFETCH(QString, expected);
        try {
            const QString result = LocalDestination::numbered(name, number, limit);
            QCOMPARE(result, expected);
            // Measured in encoded bytes: 83 of the three-byte characters and " (2)" make 253,
            // while 84 would make 256.
            QVERIFY(QFile::encodeName(result).size() <= limit);
        } catch (const ADBError &error) {
            QVERIFY2(expected.isEmpty(), qPrintable(error.message()));
            QCOMPARE(error.message(), LocalDestination::tooLongMessage());
        }
    }

    // A pulled tree keeps the device's modes; removing it must not stop at them.
    // It goes on a worker thread: by remove(), or when the object goes.
    void stagingGoesWithEverythingInIt()
    {
        QTemporaryDir root;
        // The first pass removes the folder through remove(), the second leaves it to the
        // destructor at the end of the inner block.
        for (const bool explicitly : {true, false}) {
            QString staged;
            {
                LocalDestination::Staging staging(root.path());
                staged = staging.path();
                QCOMPARE(QFileInfo(staged).absolutePath(), root.path());
                // The process id in the name is what later tells a folder still in use from a
                // leftover, see leftoverStagingFolders().
                QVERIFY(QFileInfo(staged).fileName().startsWith(
                    QStringLiteral(".nerav-download-%1-").arg(QCoreApplication::applicationPid())));
                QCOMPARE(QFile::permissions(staged) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
                const QString locked = staging.filePath(QStringLiteral("locked"));
                QVERIFY(QDir().mkpath(locked + QStringLiteral("/inner")));
                // A name that is not UTF-8 survives no trip through QString.
                const int fd = ::open(QFile::encodeName(locked + QStringLiteral("/inner/")).append("bad\xff").constData(),
                                      O_WRONLY | O_CREAT, 0600);
                QVERIFY(fd >= 0);
                ::close(fd);
                // Done after the contents are made, since nothing could be created in the folder
                // once its permissions are gone.
                QFile::setPermissions(locked, QFile::Permissions());
                if (explicitly) {
                    QFuture<TreeRemover::Report> removal = staging.remove();
                    // result() blocks until the worker is done, so the check for the folder right
                    // after it needs no waiting.
                    QVERIFY(removal.result().complete());
                    QVERIFY(!QFileInfo::exists(staged));
                }
            }
            // The destructor gives nothing to wait on, and the folder may outlive the object for a
            // moment, so its end is polled for.
            QVERIFY(waitUntil([&] { return !QFileInfo::exists(staged); }));
            QVERIFY(QDir(root.path()).isEmpty());
        }
    }

    // The first staging folder made in a folder clears it of the staging folders
    // that processes no longer running left there, and of nothing else: only a
    // folder of this user with exactly the name the app gives goes. A link named
    // like one is not followed, a file named like one stays.
    void leftoverStagingFolders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("entry");  // "folder", "file" or "link" (to a folder outside)
        QTest::addColumn<bool>("removed");
        // 2147483646 is above every pid_max: no process has it.
        const QString uuid = QStringLiteral("0F0E0D0C-0B0A-4908-8706-050403020100");
        const QString ended = QStringLiteral(".nerav-download-2147483646-");
        // The one row whose entry goes: a folder, an exact name and a process that no longer runs.
        // The rows below each break one of these conditions.
        QTest::newRow("made by a process that ended") << ended + uuid << "folder" << true;
        // Process 1 runs as long as the system does, and usually belongs to another user.
        QTest::newRow("made by a running process") << ".nerav-download-1-" + uuid << "folder" << false;
        // Another staging folder of this same process may still be in use, so its own id protects
        // a folder too.
        QTest::newRow("made by this process")
            << QStringLiteral(".nerav-download-%1-").arg(QCoreApplication::applicationPid()) + uuid << "folder" << false;
        QTest::newRow("a user's folder") << ".nerav-download-photos" << "folder" << false;
        QTest::newRow("the prefix alone") << ".nerav-download-" << "folder" << false;
        QTest::newRow("no dash after the digits") << ".nerav-download-12abc" << "folder" << false;
        QTest::newRow("another word after the id") << ended + "old" << "folder" << false;
        QTest::newRow("random part in lower case") << ended + uuid.toLower() << "folder" << false;
        QTest::newRow("more after the random part") << ended + uuid + ".old" << "folder" << false;
        // Read as a number this is the same ended process, but the app does not write ids with a
        // leading zero, so the name is not its own.
        QTest::newRow("id with a leading zero") << ".nerav-download-02147483646-" + uuid << "folder" << false;
        QTest::newRow("a link named like one") << ended + uuid << "link" << false;
        QTest::newRow("a file named like one") << ended + uuid << "file" << false;
    }

    void leftoverStagingFolders()
    {
        QFETCH(QString, name);
        QFETCH(QString, entry);
        QFETCH(bool, removed);
        // A new folder for each row, because a folder is cleared only when the first staging
        // folder is made in it. A shared one would be cleared for the first row and no other.
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("Downloads"));
        const QString outside = root.filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(outside));
        QFile precious(outside + QStringLiteral("/precious"));
        QVERIFY(precious.open(QIODevice::WriteOnly) && precious.write("keep") == 4);
        precious.close();
        const QString path = folder + QLatin1Char('/') + name;
        if (entry == QLatin1String("link")) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::link(outside, path));
        } else if (entry == QLatin1String("file")) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inner")));
            QFile partial(path + QStringLiteral("/inner/movie.part"));
            // The leftover holds a folder with a file in it, so removing just an empty folder
            // would not be enough.
            QVERIFY(partial.open(QIODevice::WriteOnly) && partial.write(QByteArray(64 * 1024, 'p')) > 0);
        }

        const auto listed = [&] {
            QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            // Sorted the same way as the expected list below, so the order QDir uses does not
            // matter.
            names.sort();
            return names;
        };
        QString made;
        {
            LocalDestination::Staging staging(folder);
            made = QFileInfo(staging.path()).fileName();
            // The clearing runs on the global thread pool. Without this wait a row whose entry
            // must stay could pass before a wrong removal has happened.
            QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
            QStringList expected{made};
            if (!removed)
                expected << name;
            expected.sort();
            QCOMPARE(listed(), expected);
        }
        // The staging folder itself goes in the background once its object is gone, so it may
        // still be listed for a moment.
        QVERIFY(waitUntil([&] { return !listed().contains(made); }));
        // In the row "link" this file lies behind the link. It would be lost if the clearing went
        // through the link instead of leaving it alone.
        QVERIFY(precious.open(QIODevice::ReadOnly));
        QCOMPARE(precious.readAll(), QByteArray("keep"));
        QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("precious")});
    }

    void searchMatches_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("capitals find lower case") << "photo.jpg" << "PHOTO" << true;
        QTest::newRow("query trimmed") << "photo.jpg" << "  oto \n" << true;
        QTest::newRow("name not trimmed") << "photo " << "o " << true;
        // A query of blanks matches nothing, although an empty text is contained in any name.
        QTest::newRow("blank query") << "photo" << " \n" << false;
        QTest::newRow("absent") << "photo" << "video" << false;
    }

    void searchMatches()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QCOMPARE(DeviceSearch::matches(entry(QStringLiteral("/s/") + name), text), matches);
        // isActive() must follow the same trimming as matches(), or a query of blanks would start
        // a search that finds nothing.
        QCOMPARE(DeviceSearchQuery{text}.isActive(), !text.trimmed().isEmpty());
    }

    void searchOrder()
    {
        // file10 and file9 share the size 10 and are found in that order, which makes them the tie
        // in the sorts by size. The dates 3, 1, 2 and 5 put the files in yet another order.
        const QList<DeviceFile> found = {entry("/a/file1", 30, 3), entry("/a/file10", 10, 1),
                                         entry("/a/dir", 20, 2, true), entry("/b/file9", 10, 5)};
        using Sort = DeviceSearchQuery::Sort;
        // The last argument true means descending. The folder gets no place of its own at the
        // front, unlike in DeviceFile::parse().
        QCOMPARE(names(DeviceSearch::sorted(found, Sort::Name, true)),
                 (QStringList{"file10", "file9", "file1", "dir"}));
        // A folder among the others by its own size; equal sizes in discovery
        // order, reversed when descending.
        QCOMPARE(names(DeviceSearch::sorted(found, Sort::Size, false)),
                 (QStringList{"file10", "file9", "dir", "file1"}));
        QCOMPARE(names(DeviceSearch::sorted(found, Sort::Size, true)),
                 (QStringList{"file1", "dir", "file9", "file10"}));
        QCOMPARE(names(DeviceSearch::sorted(found, Sort::Date, false)),
                 (QStringList{"file10", "dir", "file1", "file9"}));
        // A link is left out of the folders.
        QCOMPARE(names(DeviceSearch::directories(found + QList<DeviceFile>{entry("/a/l", 0, 0, false, true)})),
                 QStringList{"dir"});
        // Entries are the same when their paths are. The first one found stays, here the one with
        // size 1, and the order is kept.
        QCOMPARE(DeviceSearch::dedupe({entry("/a/x", 1), entry("/a/y"), entry("/a/x", 2)}),
                 (QList<DeviceFile>{entry("/a/x", 1), entry("/a/y")}));
        // The raw value must match exactly: "date" gives a sort, while "Date" gives a result that
        // tests as false, not a default sort.
        QCOMPARE(DeviceSearchQuery::sortFromRawValue(QStringLiteral("date")), Sort::Date);
        QVERIFY(!DeviceSearchQuery::sortFromRawValue(QStringLiteral("Date")));
    }
};

QTEST_GUILESS_MAIN(DeviceFileTest)
#include "tst_devicefile.moc"
