#include "AndroidPaths.h"
#include "BackupManager.h"
#include "FullDisk.h"
#include "ModelFixture.h"
#include "StoredJson.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// Backup runs on the stand-in's device tree: a local folder stands for /sdcard,
// folder tests run in a real shell and pulls copy files keeping times and modes.
namespace {

const QString serial = QStringLiteral("R58M");
const QString refused = QStringLiteral("Connect the configured device before backing up.");
// UTC keeps the expected snapshot names the same in every time zone. Starting at second 5 leaves
// the readings up to second 9 with a single digit, which the name pattern in allFoldersSucceed()
// relies on.
const QDateTime startTime = QDateTime(QDate(2024, 3, 1), QTime(12, 0, 5), Qt::UTC);

// Makes the parent folders as needed and replaces an existing file. A failed check returns from
// this helper only: the test is marked as failed, but its next line still runs.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Lists hidden and system entries too, so a comparison with this list also catches a leftover
// working folder or a broken link. A folder that does not exist gives an empty list, the same as
// an empty one. Sorting by name makes the result comparable with a fixed list.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A task that ends at once, for callers that must return a coroutine but have no work to wait for.
QCoro::Task<void> nothing()
{
    co_return;
}

// A file that cannot be opened yields a marker text instead of empty bytes, so a missing copy is
// not mistaken for an empty one and shows up plainly in a failed comparison.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class BackupRunTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // Holds the device's sdcard folder one level down, which leaves room beside it for paths that
    // must not exist, such as a stray marker file or an adb that is not there.
    std::unique_ptr<QTemporaryDir> device;
    std::unique_ptr<QTemporaryDir> destination;
    // What the clock will answer next. The clock set in init() moves it on after each reading;
    // tests that need a predictable snapshot name install one that returns it unchanged.
    QDateTime now;

    // Asked from the model at each use, because a test may build a second model, which would leave
    // a stored pointer dangling.
    BackupManager *manager() const { return model->backups(); }
    QString sdcard() const { return device->filePath(QStringLiteral("sdcard")); }
    // Drops the 7 characters of "/sdcard" and puts the local folder in their place:
    // "/sdcard/DCIM/x" becomes the sdcard folder's path followed by "/DCIM/x". Only paths that
    // begin with "/sdcard" may be passed.
    QString local(const QString &devicePath) const { return sdcard() + devicePath.mid(7); }
    // Each profile has a folder named by its identifier below the backup root. At least one
    // profile must have been saved before this is called, since first() needs an element.
    QString profileFolder() const
    {
        return destination->filePath("Nerav-Backups/" + StoredJson::uuid(manager()->profiles().first().id));
    }

    // Saves the profile for the stand-in device; the clock moves one second
    // with every reading, so each date tells which step took it.
    BackupProfile saveProfile(const QStringList &folders)
    {
        // The profile is read back from the manager after saving, so the caller starts what was
        // stored. QVERIFY cannot be used in a function that returns a value, hence qFatal on
        // failure.
        BackupProfile profile(serial, QStringLiteral("Phone"));
        profile.destination = destination->path();
        profile.folders = folders;
        if (!manager()->save(profile))
            qFatal("not saved");
        return manager()->profiles().first();
    }

    // True once a started run has ended. A run whose every step failed at once
    // may end before start() returns: its history record tells that it ran.
    bool run(const QStringList &folders)
    {
        // The newest record stands first in the history. Its identifier is taken before the start,
        // so a record left by an earlier run in the same test cannot pass for this one's; value(0)
        // copes with a history that is still empty.
        const QUuid previous = manager()->history().value(0).id;
        manager()->start(saveProfile(folders));
        return waitUntil([this] { return !manager()->running(); }, 30000) && !manager()->history().isEmpty()
            && manager()->history().first().id != previous;
    }

    // Whatever the end: idle, the model free again, the counts kept.
    void verifyEnded(const QString &message)
    {
        QCOMPARE(manager()->message(), message);
        QVERIFY(!manager()->running());
        QVERIFY(!model->busy());
        QCOMPARE(manager()->currentFolder(), QString());
        QCOMPARE(model->status(), message);
        QCOMPARE(manager()->history().first().result, message);
        QCOMPARE(manager()->history().first().device, QStringLiteral("Phone"));
        QCOMPARE(manager()->profiles().first().lastAttempt, std::optional<QDateTime>(startTime));
    }

    // Leaves out names with a leading dot, which is how the working folder of an unfinished run is
    // told from a finished snapshot.
    QStringList snapshots() const
    {
        QStringList names = entries(profileFolder());
        names.removeIf([](const QString &name) { return name.startsWith('.'); });
        return names;
    }

    // A manifest that is missing or cannot be parsed comes back as a default one, so the caller's
    // comparisons fail with readable values instead of the test crashing on an empty optional.
    BackupManifest manifest(const QString &snapshot) const
    {
        const auto read = BackupManifest::fromJson(
            QJsonDocument::fromJson(contents(QDir(profileFolder()).filePath(snapshot + "/backup-manifest.json"))).object());
        return read.value_or(BackupManifest{});
    }

    // The arguments are "-s", the serial, "pull", "-a", the source and the target. Index 2 picks
    // out the pulls and index 4 gives the device folder, wrapped in a list of one; value() and
    // mid() tolerate shorter calls.
    QList<QStringList> pulls() const
    {
        QList<QStringList> list;
        for (const QStringList &arguments : adb->argumentLists()) {
            if (arguments.value(2) == "pull")
                list << arguments.mid(4, 1);
        }
        return list;
    }

private Q_SLOTS:
    void init()
    {
        setUpFixture();
        device = std::make_unique<QTemporaryDir>();
        destination = std::make_unique<QTemporaryDir>();
        adb->deviceTree().sdcard(sdcard()).listed(serial);
        makeModel();
        model->setDevices({Device{serial, "device", "Pixel 7", "USB"}});
        now = startTime;
        manager()->setClock([this] {
            const QDateTime reading = now;
            now = now.addSecs(1);
            return reading;
        });
    }

    void cleanup()
    {
        // The fixture is torn down while both folders still exist. Should this check fail, the
        // function returns here and the next init() replaces the folders.
        QVERIFY(tearDownFixture());
        device.reset();
        destination.reset();
    }

    void allFoldersSucceed()
    {
        writeFile(local("/sdcard/DCIM/Camera/a.jpg"), "photo");
        writeFile(local("/sdcard/DCIM/.hidden"), "dot");
        writeFile(local("/sdcard/Music/song.mp3"), QByteArray(200000, 'm'));
        // Mode 0640 and a time in 2020 are values a plainly created copy would not have: with the
        // usual umask of 022 it would be 0644 and dated now. Finding them on the copy shows that
        // they were carried over.
        const QString photo = local("/sdcard/DCIM/Camera/a.jpg");
        ::chmod(QFile::encodeName(photo).constData(), 0640);
        QFile stamped(photo);
        QVERIFY(stamped.open(QIODevice::ReadWrite));
        QVERIFY(stamped.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC),
                                    QFileDevice::FileModificationTime));
        stamped.close();

        // The folders are given out of order, one of them under its other storage path and with a
        // trailing slash. The run is expected to reduce that one to "/sdcard/DCIM" and to sort, so
        // DCIM becomes number 1 and Music number 2.
        QVERIFY(run({"/sdcard/Music", "/storage/emulated/0/DCIM/"}));
        verifyEnded(QStringLiteral("Backup completed"));
        QCOMPARE(manager()->completed(), 2);
        QCOMPARE(manager()->total(), 2);

        // One snapshot, named from the end time and the run identifier.
        const QStringList names = snapshots();
        QCOMPARE(names.size(), 1);
        const QString name = names.first();
        // 20 characters of date and time, as in "2024-03-01T12-00-06Z", then a dash and 8
        // hexadecimal digits. Colons are written as dashes in the time.
        QCOMPARE(name.size(), 29);
        QVERIFY(QRegularExpression("^2024-03-01T12-00-0\\dZ-[0-9A-F]{8}$").match(name).hasMatch());
        // The listing includes hidden names, so this also shows that the working folder was
        // renamed and not copied.
        QCOMPARE(entries(profileFolder()), QStringList{name});
        const QString snapshot = QDir(profileFolder()).filePath(name);
        QCOMPARE(entries(snapshot), (QStringList{"1-DCIM", "2-Music", "backup-manifest.json"}));
        QCOMPARE(contents(snapshot + "/1-DCIM/Camera/a.jpg"), QByteArray("photo"));
        QCOMPARE(contents(snapshot + "/1-DCIM/.hidden"), QByteArray("dot"));
        QCOMPARE(contents(snapshot + "/2-Music/song.mp3").size(), 200000);
        const QFileInfo copied(snapshot + "/1-DCIM/Camera/a.jpg");
        QCOMPARE(copied.lastModified().toUTC(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
        // Reading by others and writing by the group are both absent from 0640, so the masked
        // permissions must come out empty.
        QCOMPARE(copied.permissions() & (QFile::ReadOther | QFile::WriteGroup), QFileDevice::Permissions());

        // The clock's readings: the attempt, the manifest and name, then success and record.
        const BackupManifest written = manifest(name);
        QCOMPARE(written.device, QStringLiteral("Phone"));
        QCOMPARE(written.sources, (QStringList{"/sdcard/DCIM", "/sdcard/Music"}));
        QCOMPARE(written.completed, written.sources);
        QCOMPARE(written.failures, QStringList());
        // The name's date and the manifest's date must be one and the same reading of the clock.
        // Two readings would differ by a second here.
        QCOMPARE(name.left(20), written.date.toUTC().toString("yyyy-MM-dd'T'HH-mm-ss'Z'"));
        const BackupProfile profile = manager()->profiles().first();
        // Each reading is a second later than the one before, so the strict comparisons hold only
        // if success and record were read separately and in this order.
        QVERIFY(profile.lastSuccess && *profile.lastSuccess > written.date);
        const BackupRecord record = manager()->history().first();
        QCOMPARE(record.path, std::optional<QString>(snapshot));
        QCOMPARE(record.details, QString());
        QVERIFY(record.date > *profile.lastSuccess);
        QCOMPARE(manager()->history().size(), 1);

        // The calls: a folder test in the device shell, then a pull into the
        // hidden working folder that became the snapshot.
        const QList<QStringList> calls = adb->argumentLists();
        // Two folders with two calls each, strictly in turn: test 1, pull 1, test 2, pull 2. The
        // last call is therefore the pull of Music.
        QCOMPARE(calls.size(), 4);
        QCOMPARE(calls.at(0), (QStringList{"-s", serial, "shell", "test -d '/sdcard/DCIM' && test -r '/sdcard/DCIM'"}));
        QCOMPARE(calls.at(1).mid(0, 5), (QStringList{"-s", serial, "pull", "-a", "/sdcard/DCIM"}));
        const QFileInfo target(calls.at(1).at(5));
        QCOMPARE(target.fileName(), QStringLiteral("1-DCIM"));
        // The working folder's name ends in the run identifier, 36 characters long. The first 8 of
        // them are the digits at the end of the snapshot's name, which ties the two together.
        QCOMPARE(target.absolutePath(), QDir(profileFolder()).filePath(".nerav-incomplete-" + target.absolutePath().right(36)));
        QCOMPARE(target.absolutePath().right(36).left(8), name.right(8));
        QCOMPARE(calls.at(3).at(4), QStringLiteral("/sdcard/Music"));
    }

    // Folders that fail one by one leave a snapshot of the others, reported as
    // partially completed and named in the manifest, never "Backup completed".
    void someFoldersFail_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("copied");  // folders whose pull ran
        QTest::addColumn<QString>("reason");
        QTest::newRow("3rd file of folder 2 of 3") << "file" << QStringList{"/sdcard/A", "/sdcard/B", "/sdcard/C"}
                                                  << "/sdcard/B: adb: error: failed to copy";
        QTest::newRow("unreadable, never pulled") << "unreadable" << QStringList{"/sdcard/A", "/sdcard/C"}
                                                 << "/sdcard/B: The command failed with exit status 1.";
        QTest::newRow("missing") << "missing" << QStringList{"/sdcard/A", "/sdcard/C"}
                                 << "/sdcard/B: The command failed with exit status 1.";
        // adb 29 prints only its progress line then: the loss is named instead.
        QTest::newRow("device gone in folder 2") << "gone" << QStringList{"/sdcard/A", "/sdcard/B"}
                                                << "/sdcard/B: The device disconnected during the transfer.";
        QTest::newRow("stderr of 100,000 characters") << "flood" << QStringList{"/sdcard/A", "/sdcard/B", "/sdcard/C"}
                                                      << QString("/sdcard/B: ") + QString(4093, 'x') + "END";
        QTest::newRow("killed by a signal") << "signal" << QStringList{"/sdcard/A", "/sdcard/B", "/sdcard/C"}
                                            << "/sdcard/B: ";
        // adb's text reaches its limit inside its mention of the copy's path:
        // the line keeps that path whole, renamed.
        QTest::newRow("path too long for the computer") << "deep" << QStringList{"/sdcard/A", "/sdcard/B", "/sdcard/C"}
                                                        << "/sdcard/B: ";
    }

    // Folder B is the one that fails in every case, standing between A and C, so the checks cover
    // both what was copied before it and how the run goes on after it.
    void someFoldersFail()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, copied);
        QFETCH(QString, reason);
        writeFile(local("/sdcard/A/1"), "a1");
        writeFile(local("/sdcard/A/2"), "a2");
        for (const char *name : {"1", "2", "3", "4", "5"})
            writeFile(local("/sdcard/B/") + name, "b");
        writeFile(local("/sdcard/C/1"), "c1");
        // The file count starts again with each pull. A holds two files and C one, so only B
        // reaches a third file, and its copy stops with files 1 and 2 in place.
        if (how == "file" || how == "gone")
            adb->deviceTree().failOnFile(3, how == "gone");
        else if (how == "unreadable")
            adb->deviceTree().unreadable(local("/sdcard/B"));
        else if (how == "missing")
            QVERIFY(QDir(local("/sdcard/B")).removeRecursively());
        else if (how == "flood")
            adb->on({"-s", serial, "pull", "-a", "/sdcard/B", "*"}).err(QString(100000, 'x') + "END").exit(1);
        else if (how == "signal")
            adb->on({"-s", serial, "pull", "-a", "/sdcard/B", "*"}).signal(SIGKILL);
        // Folders `depth` levels deep, whose copy's path (in the working folder,
        // named by two identifiers of 36 characters) reaches the computer's path
        // limit on the last level while the device's own path stays below it.
        const QString step = "/" + QString(10, 'd');
        const QString deepFolder = destination->path() + "/Nerav-Backups/" + QString(36, 'p')
            + "/.nerav-incomplete-" + QString(36, 'r') + "/2-B/z";
        // Rounds the division up, so the last level is the first to reach the limit. With a limit
        // of 4096 and a folder path of 132 characters, 3964 remain; (3964 + 10) / 11 gives 361
        // levels. 360 levels end at 4092, still below the limit, and the 361st ends at 4103.
        const qsizetype depth = (PATH_MAX - deepFolder.size() + step.size() - 1) / step.size();
        if (how == "deep")
            QVERIFY(QDir().mkpath(local("/sdcard/B/z") + step.repeated(depth)));

        QVERIFY(run({"/sdcard/A", "/sdcard/B", "/sdcard/C"}));
        verifyEnded(QStringLiteral("Backup partially completed; check history"));
        // Counts the folders dealt with, failed ones included, so it reaches the total even though
        // B was not copied in full.
        QCOMPARE(manager()->completed(), 3);
        QVERIFY(!manager()->profiles().first().lastSuccess);
        // Compares the order as well as the folders. A folder that failed its test must be absent
        // here, and so must C once the device is gone.
        QCOMPARE(pulls(), [&] {
            QList<QStringList> expected;
            for (const QString &folder : copied)
                expected << QStringList{folder};
            return expected;
        }());

        const QStringList names = snapshots();
        QCOMPARE(names.size(), 1);
        const BackupManifest written = manifest(names.first());
        QCOMPARE(written.sources, (QStringList{"/sdcard/A", "/sdcard/B", "/sdcard/C"}));
        // Once the device has gone, C is not tried, yet it still gets a line of its own. Otherwise
        // the manifest would list C as a source without saying what became of it.
        const QStringList failed = how == "gone" ? QStringList{"/sdcard/B", "/sdcard/C"} : QStringList{"/sdcard/B"};
        QCOMPARE(written.failures.size(), failed.size());
        QVERIFY2(written.failures.first().startsWith(reason), qPrintable(written.failures.first().left(200)));
        // The prefix "/sdcard/B: " has 11 characters and comes on top of the 4096 kept from adb's
        // text, which makes 4107.
        if (how == "flood")
            QCOMPARE(written.failures.first().size(), 11 + 4096);
        if (how == "gone")
            QCOMPARE(written.failures.last(), "/sdcard/C: The device disconnected during the transfer.");
        // One line each, none ending in a line break.
        for (const QString &line : std::as_const(written.failures))
            QVERIFY2(!line.contains('\n') && !line.contains('\r'), qPrintable(line.left(200)));
        // The history joins the failures with line breaks, so a break inside one of them would
        // make it look like two folders.
        QCOMPARE(manager()->history().first().details, written.failures.join('\n'));
        QVERIFY(manager()->history().first().path);
        const QString snapshot = QDir(profileFolder()).filePath(names.first());
        // adb's words name the copies where the user finds them, never the
        // hidden working folder they were made in.
        QVERIFY2(!manager()->history().first().details.contains(".nerav-incomplete-"),
                 qPrintable(manager()->history().first().details.left(400)));
        if (how == "file")
            QCOMPARE(written.failures.first(), "/sdcard/B: adb: error: failed to copy '" + local("/sdcard/B/3") + "' to '"
                                                   + snapshot + "/2-B/3': remote Input/output error");
        // The words before the path have been cut away, so the line goes straight from the folder
        // prefix to the path, without an opening quote, and ends with the closing quote and the
        // system's reason.
        if (how == "deep")
            QCOMPARE(written.failures.first(), "/sdcard/B: " + snapshot + "/2-B/z" + step.repeated(depth) + "': "
                                                   + qt_error_string(ENAMETOOLONG));
        QCOMPARE(contents(snapshot + "/1-A/2"), QByteArray("a2"));
        if (how == "file")  // the partial copy stays as far as it went
            QCOMPARE(entries(snapshot + "/2-B"), (QStringList{"1", "2"}));
    }

    // With no folder copied there is no snapshot at all.
    void everyFolderFails_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("missing folders") << "missing";
        QTest::newRow("adb missing") << "no adb";
        QTest::newRow("every copy fails") << "copies";
    }

    // The row "missing folders" needs no preparation: neither folder is created, so both folder
    // tests fail and no pull is made.
    void everyFolderFails()
    {
        QFETCH(QString, how);
        if (how == "copies") {
            writeFile(local("/sdcard/One/f"), "1");
            writeFile(local("/sdcard/Two/f"), "2");
            adb->deviceTree().failOnFile(1);
        } else if (how == "no adb") {
            // A new model pointing at a program that does not exist. It starts without devices and
            // with its own clock, so both are set again; this clock stands still, which is enough
            // for the last attempt to equal the start time.
            makeModel(true, device->filePath("no-adb-here"));
            model->setDevices({Device{serial, "device", "Pixel 7", "USB"}});
            manager()->setClock([this] { return now; });
        }
        QVERIFY(run({"/sdcard/Two", "/sdcard/One"}));
        verifyEnded(QStringLiteral("Backup failed"));
        QCOMPARE(manager()->completed(), 2);
        QCOMPARE(entries(profileFolder()), QStringList());
        // The folders are passed as Two, One and reported as One, Two, because the run sorts them.
        // The numbers in the copies' names follow the same order.
        const QStringList lines = manager()->history().first().details.split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith("/sdcard/One: "));
        QVERIFY(lines.at(1).startsWith("/sdcard/Two: "));
        // No snapshot is kept: adb's words name the destination instead of the
        // working folder that is gone.
        if (how == "copies") {
            for (const QString &name : {QStringLiteral("One"), QStringLiteral("Two")}) {
                const int position = name == "One" ? 1 : 2;
                QCOMPARE(lines.at(position - 1), "/sdcard/" + name + ": adb: error: failed to copy '"
                                                     + local("/sdcard/" + name + "/f") + "' to '" + destination->path()
                                                     + "/" + QString::number(position) + "-" + name
                                                     + "/f': remote Input/output error");
            }
        }
        QVERIFY(!manager()->history().first().path);
        QVERIFY(!manager()->profiles().first().lastSuccess);
    }

    void foldersWithOneName()
    {
        writeFile(local("/sdcard/A/Photos/x"), "from A");
        writeFile(local("/sdcard/B/Photos/x"), "from B");
        // Both copies would be called Photos; the number in front keeps them apart. It follows the
        // sorted full path, so A's folder is number 1 although B's is passed first.
        QVERIFY(run({"/sdcard/B/Photos", "/sdcard/A/Photos"}));
        verifyEnded(QStringLiteral("Backup completed"));
        const QString snapshot = QDir(profileFolder()).filePath(snapshots().first());
        QCOMPARE(contents(snapshot + "/1-Photos/x"), QByteArray("from A"));
        QCOMPARE(contents(snapshot + "/2-Photos/x"), QByteArray("from B"));
    }

    void twoRunsInOneSecond()
    {
        writeFile(local("/sdcard/DCIM/x"), "x");
        // With the clock standing still, both names begin with the same 21 characters,
        // "2024-03-01T12-00-05Z-". Only the digits from the run identifier keep the second
        // snapshot from colliding with the first.
        manager()->setClock([this] { return now; });
        QVERIFY(run({"/sdcard/DCIM"}));
        QVERIFY(run({"/sdcard/DCIM"}));
        const QStringList names = snapshots();
        QCOMPARE(names.size(), 2);
        QCOMPARE(names.at(0).left(21), names.at(1).left(21));
        QVERIFY(names.at(0).right(8) != names.at(1).right(8));
        QCOMPARE(manager()->history().size(), 2);
    }

    // Cancel during a pull: the child is stopped, what it copied goes, no
    // snapshot; a link planted in the working folder goes as a link.
    void cancelDuringAPull()
    {
        writeFile(local("/sdcard/DCIM/big"), QByteArray(4 * 1024 * 1024, 'b'));
        writeFile(local("/sdcard/Music/x"), "x");
        QTemporaryDir outside;
        writeFile(outside.filePath("keep"), "keep");
        // The file is eight times as large as the rate, so the copy is still going when the test
        // finds its first bytes and cancels.
        adb->deviceTree().rate(512 * 1024);
        manager()->start(saveProfile({"/sdcard/DCIM", "/sdcard/Music"}));
        QString working;
        QVERIFY(waitUntil([&] {
            const QStringList names = entries(profileFolder());
            working = names.isEmpty() ? QString() : QDir(profileFolder()).filePath(names.first());
            // A size above zero shows that data has arrived, so the cancel meets a half-made copy
            // and not an empty folder. A file that does not exist yet has size 0 and keeps the
            // wait going.
            return QFileInfo(working + "/1-DCIM/big").size() > 0;
        }, 10000));
        QVERIFY(QFileInfo(working).fileName().startsWith(".nerav-incomplete-"));
        // One link leads to a folder and one to a file, at different depths. A removal that
        // followed either of them would delete the file outside, which is checked at the end.
        QVERIFY(QFile::link(outside.path(), working + "/planted"));
        QVERIFY(QFile::link(outside.filePath("keep"), working + "/1-DCIM/planted-file"));
        // The pull is the latest call, and its process number has to be read before the cancel.
        // The run may report its end only once that process is gone.
        const qint64 pid = adb->calls().last().pid;
        manager()->cancel();
        // A second cancel while the first is still being carried out must do no harm.
        manager()->cancel();
        QVERIFY(waitUntil([this] { return !manager()->running(); }, 10000));
        QVERIFY(!processAlive(pid));
        verifyEnded(QStringLiteral("Backup cancelled"));
        // The interrupted folder does not count as completed, unlike one that failed by itself.
        QCOMPARE(manager()->completed(), 0);
        QCOMPARE(manager()->history().first().details, QString());
        QVERIFY(!manager()->history().first().path);
        QCOMPARE(entries(profileFolder()), QStringList());
        QCOMPARE(contents(outside.filePath("keep")), QByteArray("keep"));
        QCOMPARE(pulls().size(), 1);
    }

    // Cancel at once, while the folders are being made (or, on a busy machine,
    // during the first folder test): no copy starts and the working folder goes.
    void cancelBeforeTheFirstCall()
    {
        writeFile(local("/sdcard/DCIM/x"), "x");
        manager()->start(saveProfile({"/sdcard/DCIM"}));
        // No event loop has run since start(), so the cancel below reaches the run at its very
        // beginning.
        QVERIFY(manager()->running());
        manager()->cancel();
        QVERIFY(waitUntil([this] { return !manager()->running(); }, 10000));
        verifyEnded(QStringLiteral("Backup cancelled"));
        QCOMPARE(manager()->completed(), 0);
        QCOMPARE(pulls().size(), 0);
        QCOMPARE(entries(profileFolder()), QStringList());
    }

    // A quit while the snapshot is being finished: the quit or the rename comes
    // first, and the one entry says what is on disk. The run, resumed after the
    // quit, does nothing more.
    void quitWhileFinishing_data()
    {
        QTest::addColumn<bool>("quitFirst");
        QTest::newRow("quit before the rename") << true;
        QTest::newRow("rename before the quit") << false;
    }

    void quitWhileFinishing()
    {
        QFETCH(bool, quitFirst);
        writeFile(local("/sdcard/DCIM/a"), "a");
        // With the pool held, the manifest and the rename wait until the quit is over.
        std::unique_ptr<GlobalPoolHold> hold;
        bool quit = false;
        // With a single folder this goes on at 1 of 1: the copy is done and the finishing step is
        // about to be handed over. The slot runs inside the signal, so a pool occupied here is
        // already taken when that step is queued.
        connect(manager(), &BackupManager::completedChanged, this, [&] {
            if (manager()->completed() != manager()->total())
                return;
            if (quitFirst)
                hold = std::make_unique<GlobalPoolHold>();
            // After the run has handed its finishing step to the pool.
            QTimer::singleShot(0, this, [&] {
                // The rename happens while the run waits for its step to end,
                // which it cannot see before this returns.
                const QDeadlineTimer deadline(10000);
                // Blocks this thread on purpose. The pool's thread can rename the folder
                // meanwhile, but the news of it waits in this thread's event queue, so the quit
                // arrives with the snapshot on disk and the run unaware of it. The deadline keeps
                // a failed rename from hanging the test.
                while (!quitFirst && snapshots().isEmpty() && !deadline.hasExpired())
                    QThread::msleep(1);
                manager()->endRunAtQuit();
                quit = true;
            });
        });
        manager()->start(saveProfile({"/sdcard/DCIM"}));
        QVERIFY(waitUntil([&] { return quit; }, 10000));
        // The order matters: free the pool, let the held step finish, then deliver its end to the
        // run. Checking earlier would miss anything the resumed run still does to the disk or the
        // history.
        hold.reset();
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        QCoreApplication::processEvents();
        QVERIFY(!manager()->running());
        QVERIFY(!model->busy());
        QCOMPARE(model->status(), manager()->message());
        QCOMPARE(manager()->history().size(), 1);
        const BackupRecord entry = manager()->history().first();
        if (quitFirst) {
            QCOMPARE(entry.result, QStringLiteral("Backup cancelled"));
            QCOMPARE(entry.details, BackupManager::quitDetails());
            QVERIFY(!entry.path);
            // Not even the hidden working folder is left, although the quit came after the copy
            // was complete.
            QCOMPARE(entries(profileFolder()), QStringList());
            QVERIFY(!manager()->profiles().first().lastSuccess);
        } else {
            QCOMPARE(entry.result, QStringLiteral("Backup completed"));
            QCOMPARE(entry.path, std::optional<QString>(QDir(profileFolder()).filePath(snapshots().value(0))));
            // The full listing equals the list without hidden names, so nothing but the snapshot
            // is there.
            QCOMPARE(entries(profileFolder()), snapshots());
            QCOMPARE(manifest(snapshots().first()).completed, QStringList{"/sdcard/DCIM"});
            QVERIFY(manager()->profiles().first().lastSuccess);
        }
        // The run has resumed with its step's end (posted to this thread) and
        // recorded nothing more.
        QCOMPARE(manager()->history().size(), 1);
        QCOMPARE(manager()->history().first().id, entry.id);
    }

    void destinationTrouble_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("details");  // prefix
        const QString unavailable =
            QStringLiteral("Backup destination is unavailable. Reconnect the drive or choose another folder.");
        QTest::newRow("removed") << "removed" << unavailable;
        QTest::newRow("now a file") << "file" << unavailable;
        QTest::newRow("relative") << "relative" << unavailable;
        QTest::newRow("backup root is a file") << "root file" << "Could not create ";
    }

    void destinationTrouble()
    {
        QFETCH(QString, how);
        QFETCH(QString, details);
        writeFile(local("/sdcard/DCIM/x"), "x");
        const BackupProfile profile = saveProfile({"/sdcard/DCIM"});
        // A changed copy with the same identifier: the relative destination goes to start() alone,
        // while the stored profile keeps the valid one.
        BackupProfile started = profile;
        if (how == "removed" || how == "file") {
            QVERIFY(QDir(destination->path()).removeRecursively());
            if (how == "file")
                writeFile(destination->path(), "not a folder");
        } else if (how == "relative") {
            started.destination = QStringLiteral("relative/backups");
        } else {
            writeFile(destination->filePath("Nerav-Backups"), "in the way");
        }
        manager()->start(started);
        QVERIFY(waitUntil([this] { return !manager()->running(); }));
        verifyEnded(QStringLiteral("Backup failed"));
        QVERIFY2(manager()->history().first().details.startsWith(details),
                 qPrintable(manager()->history().first().details));
        // The destination is checked and prepared before the device is asked anything, so a bad
        // destination costs no adb call.
        QVERIFY(adb->argumentLists().isEmpty());
        if (how == "root file")
            QCOMPARE(contents(destination->filePath("Nerav-Backups")), QByteArray("in the way"));
        // A plain file now stands where the temporary folder was, so the test takes it away
        // itself.
        if (how == "file")
            QVERIFY(QFile::remove(destination->path()));
    }

    // The destination goes away while a folder is copied (folder 1's copy, if
    // made, goes with it). No manifest vouches for the copies, also when the
    // path is made again in its place (a drive unplugged, a later copy landing
    // on the disk below): the run fails, says the destination is unavailable
    // rather than what adb said about the lost path, copies nothing more and
    // leaves nothing that looks like a backup.
    void destinationGoneDuringTheRun_data()
    {
        QTest::addColumn<int>("during");  // the pull
        QTest::addColumn<bool>("madeAgain");
        QTest::newRow("removed during folder 2") << 2 << false;
        QTest::newRow("removed during folder 2, the path made again") << 2 << true;
        QTest::newRow("removed during folder 1") << 1 << false;
    }

    void destinationGoneDuringTheRun()
    {
        QFETCH(int, during);
        QFETCH(bool, madeAgain);
        writeFile(local("/sdcard/DCIM/x"), "x");
        writeFile(local("/sdcard/Music/y"), "y");
        // Slows adb enough for the test to notice the pull and remove the destination before that
        // pull ends.
        adb->deviceTree().slowMs(800);
        manager()->start(saveProfile({"/sdcard/DCIM", "/sdcard/Music"}));
        // Worked out once, before the destination is removed, because the same path is checked
        // again at the end.
        const QString folder = profileFolder();
        QString working;
        QVERIFY(waitUntil([&] {
            // Looked up again at each poll, since the working folder appears only after the start.
            // Its path is needed later to make the folder again under the same name.
            working = QDir(folder).filePath(entries(folder).value(0));
            return pulls().size() == during;
        }, 10000));
        if (during == 2)
            QVERIFY(QFileInfo::exists(working + "/1-DCIM/x"));
        QVERIFY(QDir(destination->path()).removeRecursively());
        // The same path exists again but is a different folder, without the first copy. A check
        // for mere existence would accept it, and the manifest would then list a folder that is no
        // longer there.
        if (madeAgain)
            QVERIFY(QDir().mkpath(working));
        QVERIFY(waitUntil([this] { return !manager()->running(); }, 10000));
        verifyEnded(QStringLiteral("Backup failed"));
        QCOMPARE(manager()->history().first().details,
                 QStringLiteral("Backup destination is unavailable. Reconnect the drive or choose another folder."));
        QVERIFY(!manager()->history().first().path);
        QVERIFY(!manager()->profiles().first().lastSuccess);
        // Where the path was made again, the run must also have removed that new working folder.
        // In the other rows the folder does not exist, which gives the same empty list.
        QCOMPARE(entries(folder), QStringList());
        QCOMPARE(pulls().size(), during);
    }

    // A manifest the disk did not take is a failed run with the reason, naming
    // the snapshot it was for, never the hidden working folder; the copies go.
    void manifestNotWritten()
    {
        writeFile(local("/sdcard/DCIM/x"), "x");
        FullDisk disk;
        QVERIFY(disk.kind() != FullDisk::Kind::Unusable);
        // Saved by hand because saveProfile() and profileFolder() both use the ordinary temporary
        // destination, while this one lies on the small disk.
        BackupProfile profile(serial, QStringLiteral("Phone"));
        profile.destination = disk.path();
        profile.folders = {"/sdcard/DCIM"};
        QVERIFY(manager()->save(profile));
        const QString folder = disk.path() + "/Nerav-Backups/" + StoredJson::uuid(manager()->profiles().first().id);
        // The copy done, the finishing step waits for the pool while the disk fills up.
        std::unique_ptr<GlobalPoolHold> hold;
        // The pool is occupied as soon as the last folder is counted, before the manifest can be
        // written. The pointer doubles as the sign that the run has got that far.
        connect(manager(), &BackupManager::completedChanged, this, [&] {
            if (manager()->completed() == manager()->total())
                hold = std::make_unique<GlobalPoolHold>();
        });
        manager()->start(manager()->profiles().first());
        QVERIFY(waitUntil([&] { return hold != nullptr; }, 10000));
        bool ended = false;
        // The pool is released only while the disk is full, so the copy had room and the manifest
        // has none. The wait belongs inside too: once the call returns, the disk may have space
        // again.
        QVERIFY(disk.whileFull([&] {
            hold.reset();
            ended = waitUntil([this] { return !manager()->running(); }, 10000);
        }));
        QVERIFY(ended);
        verifyEnded(QStringLiteral("Backup failed"));
        const QString details = manager()->history().first().details;
        // The paths and the system's reason are escaped because they may contain characters with a
        // meaning in a pattern. Only the seconds and the 8 digits of the run are left open.
        const QRegularExpression expected(
            "^Could not write " + QRegularExpression::escape(folder)
            + "/2024-03-01T12-00-\\d\\dZ-[0-9A-F]{8}/backup-manifest\\.json: "
            + QRegularExpression::escape(disk.reason()) + "$");
        QVERIFY2(expected.match(details).hasMatch(), qPrintable(details));
        QVERIFY(!manager()->history().first().path);
        QVERIFY(!manager()->profiles().first().lastSuccess);
        QCOMPARE(entries(folder), QStringList());
        QVERIFY(disk.release());
    }

    // A snapshot name that is already taken is never replaced: the run fails and
    // removes its own working folder.
    void snapshotNameTaken_data()
    {
        QTest::addColumn<QString>("planted");
        // The telling case: a plain POSIX rename silently replaces an empty folder, while it
        // refuses one with content. An empty folder must be respected like the others.
        QTest::newRow("empty folder") << "folder";
        QTest::newRow("folder with a file") << "full";
        QTest::newRow("file") << "file";
    }

    void snapshotNameTaken()
    {
        QFETCH(QString, planted);
        writeFile(local("/sdcard/DCIM/x"), "x");
        // A clock that stands still and the identifier in the working folder's name make the
        // snapshot's name known before the run reaches it. The slowed adb gives the test time to
        // put something there first.
        manager()->setClock([this] { return now; });
        adb->deviceTree().slowMs(400);
        manager()->start(saveProfile({"/sdcard/DCIM"}));
        QString working;
        QVERIFY(waitUntil([&] {
            const QStringList names = entries(profileFolder());
            working = names.value(0);
            return !working.isEmpty();
        }));
        const QString taken = QDir(profileFolder()).filePath(BackupManager::snapshotName(now, working.right(36)));
        if (planted == "folder")
            QVERIFY(QDir().mkpath(taken));
        else
            writeFile(planted == "full" ? taken + "/mine" : taken, "earlier snapshot");
        QVERIFY(waitUntil([this] { return !manager()->running(); }, 10000));
        verifyEnded(QStringLiteral("Backup failed"));
        QCOMPARE(manager()->history().first().details,
                 QStringLiteral("Could not create %1: %2").arg(taken, qt_error_string(EEXIST)));
        // The planted entry is all that remains, so the run cleaned up its own folder and left the
        // other one alone.
        QCOMPARE(entries(profileFolder()), QStringList{QFileInfo(taken).fileName()});
        if (planted == "folder")
            QCOMPARE(entries(taken), QStringList());
        else
            QCOMPARE(contents(planted == "full" ? taken + "/mine" : taken), QByteArray("earlier snapshot"));
        QVERIFY(!manager()->profiles().first().lastSuccess);
    }

    // Device folder names reach the device shell as one quoted word each, and
    // the copies are named after them.
    void hostileNamesStayNames()
    {
        // Each name would do something else if the shell saw it unquoted: end a quote, run a
        // command, split into words or read as an option. The others hold a carriage return,
        // non-Latin text, or a double quote and a backslash.
        const QStringList folders = {"/sdcard/it's", "/sdcard/$(touch marker)", "/sdcard/`touch marker`",
                                     "/sdcard/a;touch marker", "/sdcard/a\rb", "/sdcard/-rf", "/sdcard/照片 2024",
                                     "/sdcard/a\"b\\c"};
        // Each file holds its own folder's name, so a copy that came from the wrong folder shows
        // up in its contents.
        for (const QString &folder : folders)
            writeFile(local(folder) + "/f", folder.toUtf8());
        QVERIFY(run(folders));
        verifyEnded(QStringLiteral("Backup completed"));
        QStringList sorted = folders;
        std::sort(sorted.begin(), sorted.end());
        QStringList tests;
        // Taken from the raw argument bytes and decoded as UTF-8 here, so the check is on what the
        // process really received.
        for (const QList<QByteArray> &arguments : adb->argvBytes()) {
            if (arguments.value(2) == "shell")
                tests << QString::fromUtf8(arguments.value(3));
        }
        QStringList expected;
        for (const QString &folder : sorted)
            expected << "test -d " + AndroidPaths::quote(folder) + " && test -r " + AndroidPaths::quote(folder);
        QCOMPARE(tests, expected);
        const QString snapshot = QDir(profileFolder()).filePath(snapshots().first());
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            // mid(8) drops "/sdcard/", and the number is the place in the sorted list counted from
            // 1. The rest of the name must appear unchanged in the copy's name.
            const QString copy = snapshot + "/" + QString::number(i + 1) + "-" + sorted.at(i).mid(8);
            QCOMPARE(contents(copy + "/f"), sorted.at(i).toUtf8());
        }
        // Had a name been run as a command, touch would have left a file called marker in the
        // working directory, so the likely places are looked at.
        QVERIFY(!QFile::exists(adb->folder() + "/marker"));
        QVERIFY(!QFile::exists(device->filePath("marker")));
    }

    // A backup and a user operation take the one busy gate in turn: whichever
    // holds it, the other is refused (its body never runs, nothing of it
    // reaches adb) until the gate is free again.
    void backupAndUserOperationNeverOverlap_data()
    {
        QTest::addColumn<bool>("backupFirst");
        QTest::newRow("user operation during a backup") << true;
        QTest::newRow("backup during a user operation") << false;
    }

    void backupAndUserOperationNeverOverlap()
    {
        QFETCH(bool, backupFirst);
        writeFile(local("/sdcard/DCIM/x"), "x");
        const BackupProfile profile = saveProfile({"/sdcard/DCIM"});
        model->setSelected(serial);
        const QString gate = QStringLiteral("held");
        if (backupFirst) {
            // The first shell call, which is the folder test, waits until the gate is opened. The
            // run thus holds the model for as long as the test needs, without relying on delays.
            adb->on({"-s", serial, "shell", "*"}).gatedStep(gate, QString()).times(1);
            adb->on({"-s", serial, "marker"}).out("marked");
            manager()->start(profile);
            QVERIFY(manager()->running());
            // Waiting for the call to be logged makes sure that the holder has reached adb, so the
            // attempts below meet an operation in progress.
            QVERIFY(waitUntil([this] { return adb->argumentLists().size() == 1; }));
        } else {
            adb->on({"-s", serial, "marker"}).gatedStep(gate, "marked").times(1);
            adb->on({"-s", serial, "marker"}).out("marked");
            model->command(QStringLiteral("Marker"), {"marker"});
            QVERIFY(waitUntil([this] { return adb->argumentLists().size() == 1; }));
        }
        const QString holder = backupFirst ? QStringLiteral("Backing up") : QStringLiteral("Marker");
        QVERIFY(model->busy());
        QCOMPARE(model->status(), holder);

        bool bodyRan = false;
        if (backupFirst) {
            // Three ways into the model are tried while the backup holds it. The flag shows
            // whether the first one's body ran; the other two would show up as extra adb calls in
            // the count below.
            model->perform(QStringLiteral("Other"), [&bodyRan] {
                bodyRan = true;
                return nothing();
            });
            model->command(QStringLiteral("Marker"), {"marker"});
            model->requestShell(QStringLiteral("ls"));
        } else {
            manager()->start(profile);
            QCOMPARE(manager()->message(), refused);
            QVERIFY(!manager()->running());
            // A refused start leaves no attempt and no record, so it cannot be mistaken for a
            // backup that ran and failed.
            QVERIFY(!manager()->profiles().first().lastAttempt);
            QVERIFY(manager()->history().isEmpty());
        }
        QCOMPARE(model->status(), holder);
        QVERIFY(model->busy());

        adb->openGate(gate);
        QVERIFY(waitUntil([this] { return !model->busy() && !manager()->running(); }, 10000));
        QVERIFY(!bodyRan);
        // Counted after everything has ended, so an operation that was queued instead of refused
        // would be found here as well.
        QCOMPARE(adb->argumentLists().size(), backupFirst ? 2 : 1);  // the folder test and the pull, or the marker
        if (backupFirst)
            verifyEnded(QStringLiteral("Backup completed"));
        else
            QCOMPARE(model->status(), QStringLiteral("Marker: done"));

        // The gate is free again for the one that was refused.
        if (backupFirst) {
            model->command(QStringLiteral("Marker"), {"marker"});
            QVERIFY(waitUntil([this] { return !model->busy(); }));
            QCOMPARE(model->output(), QStringLiteral("marked"));
        } else {
            // The check after this run wants the last attempt at the start time, the clock's first
            // reading. The refused start must therefore have taken none.
            QVERIFY(run({"/sdcard/DCIM"}));
            verifyEnded(QStringLiteral("Backup completed"));
        }
    }

    // What start() refuses changes nothing but the message.
    void refusals_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("busy") << "busy" << refused;
        QTest::newRow("risks not acknowledged") << "risks" << refused;
        QTest::newRow("device not ready") << "unauthorized" << refused;
        QTest::newRow("device not listed") << "absent" << refused;
        QTest::newRow("a backup runs") << "running" << refused;
        QTest::newRow("folders invalid") << "folders" << "Android app data and OBB folders are excluded from backup.";
    }

    void refusals()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        writeFile(local("/sdcard/DCIM/x"), "x");
        // A copy of the stored profile: the invalid folder is set on it alone, so start() has to
        // check the folders itself and cannot count on save() having done so.
        BackupProfile profile = saveProfile({"/sdcard/DCIM"});
        if (how == "busy")
            model->setBusy(true);
        else if (how == "risks")
            model->setRiskAccepted(false);
        else if (how == "unauthorized")
            model->setDevices({Device{serial, "unauthorized", serial, "USB"}});
        else if (how == "absent")
            model->setDevices({Device{"OTHER", "device", "Other", "USB"}});
        else if (how == "folders")
            profile.folders = {"/sdcard/Android/obb"};
        if (how == "running") {
            // Long enough to keep the first run busy through all the checks; it is cancelled at
            // the end and not waited out.
            adb->deviceTree().slowMs(60000);
            manager()->start(profile);
            QVERIFY(manager()->running());
        }
        // Taken after the first start, since in the "running" row that run has already set its own
        // attempt and total. The second start must leave both as they are.
        const auto attempt = manager()->profiles().first().lastAttempt;
        const auto records = manager()->history().size();
        const int total = manager()->total();
        manager()->start(profile);
        QCOMPARE(manager()->message(), message);
        QCOMPARE(manager()->profiles().first().lastAttempt, attempt);
        QCOMPARE(manager()->history().size(), records);
        QCOMPARE(manager()->total(), total);
        // The gate stays as it was: held where the test or the first run holds it, free in the
        // other rows. A refusal that took the gate and forgot it would show here.
        QCOMPARE(model->busy(), how == "busy" || how == "running");
        if (how == "running") {
            // The run has to end before cleanup, or its slowed call would still be going when the
            // fixture is torn down.
            manager()->cancel();
            QVERIFY(waitUntil([this] { return !manager()->running(); }, 10000));
        } else {
            QVERIFY(!manager()->running());
            QVERIFY(adb->argumentLists().isEmpty());
        }
        // Gives back the gate that the "busy" row took by hand; in the other rows it is free
        // already.
        model->setBusy(false);
    }
};

// The class is declared in a source file and not in a header, so the code that moc makes for it
// has to be included below, after the class is known.
QTEST_MAIN(BackupRunTest)
#include "tst_backuprun.moc"
