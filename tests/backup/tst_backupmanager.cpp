/*
 * Drives a BackupManager, reached through the app model, against a scripted adb and a temporary
 * folder. A test first seeds the settings store and the adb answers, then calls makeModel(),
 * because the manager takes its profiles and history from the store at that point. After that it
 * acts on the manager or the model, waits until both are idle, and compares the lists in memory,
 * the values in the store and the adb commands that were issued. The automatic check is called
 * directly with a chosen moment, while the monitor tests run the real loop with short intervals.
 */
#include "ADBError.h"
#include "BackupManager.h"
#include "ModelFixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

// The manager's stored lists, saving, the automatic check and the monitor loop.
// Runs here either fail at once (a destination that does not exist) or copy
// nothing (the stand-in answers "pull" with success); the copying itself is
// tested in tst_backuprun.
namespace {

// A fixed UTC moment: offsets are plain seconds added to it, with no daylight saving shift to
// upset the limits tested to the second.
const QDateTime t0 = QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);

// Builds the stored form through BackupProfile::toJson, so a test damages an otherwise valid
// entry. The serial doubles as the name, and lastAttempt is in seconds relative to t0, negative
// for earlier.
QJsonObject storedProfile(const QString &serial, const QString &destination, bool onUSB = false,
                          qint64 interval = 0, std::optional<qint64> lastAttempt = std::nullopt)
{
    BackupProfile profile(serial, serial);
    profile.destination = destination;
    profile.onUSB = onUSB;
    profile.intervalHours = interval;
    // Tests whether a value is present, not whether it is nonzero: an offset of 0 means attempted
    // at t0, while nullopt leaves the date unset.
    if (lastAttempt)
        profile.lastAttempt = t0.addSecs(*lastAttempt);
    return profile.toJson();
}

// Writes the array as compact JSON bytes under the given key. It must run before makeModel() for
// the manager to start with these entries.
void store(const char *key, const QJsonArray &array)
{
    AppSettings::store().setValue(QLatin1String(key), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Keeps the list order, so one comparison checks both which profiles survived and where they
// stand.
QStringList serials(const BackupProfileList &profiles)
{
    QStringList list;
    for (const BackupProfile &profile : profiles)
        list << profile.serial;
    return list;
}

// The state "device" is adb's word for a ready device; passing another, such as "unauthorized",
// gives one that is connected but may not be backed up.
Device usb(const QString &serial, const QString &state = QStringLiteral("device"))
{
    return Device{serial, state, serial, QStringLiteral("USB")};
}

// One line in the form of "adb devices -l": a tab after the serial, then the state and its
// details. It has to be read as a ready USB device, or the on-connect tests would never see a run.
QString listLine(const QString &serial)
{
    return serial + QStringLiteral("\tdevice usb:1-1 product:p model:Pixel device:d transport_id:1");
}

// One automatic check: the device list, the moment (seconds after t0), whether
// another operation holds the model, and the serial that starts (empty: none).
struct Check {
    QList<Device> devices;
    // May be negative, for a clock that was set back behind t0.
    qint64 at = 0;
    bool busy = false;
    QString starts;
};

// One stored profile of a checkAutomatic row. The second constructor allows short table entries
// such as {"A", false, 1, 0}: serial A, not on connection, every hour, last attempted at t0. The
// default constructor is there because a metatype needs one.
struct Setup {
    Setup() = default;
    Setup(const char *serial, bool onUSB = false, qint64 interval = 0, std::optional<qint64> lastAttempt = {})
        : serial(QString::fromUtf8(serial)), onUSB(onUSB), interval(interval), lastAttempt(lastAttempt)
    {
    }
    QString serial;
    bool onUSB = false;
    qint64 interval = 0;
    std::optional<qint64> lastAttempt;
};

} // namespace

// Lets QVariant hold these lists, which addColumn and QFETCH rely on. The macro has to stand
// outside any namespace, hence its place after the closing brace.
Q_DECLARE_METATYPE(QList<Check>)
Q_DECLARE_METATYPE(QList<Setup>)

class BackupManagerTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // An existing folder, new for every test and data row. The path "gone" inside it is not
    // created, which gives a destination that makes a run fail.
    std::unique_ptr<QTemporaryDir> destination;

    // Goes through the model, so it can be used only after makeModel().
    BackupManager *manager() const { return model->backups(); }

    // The device answers every folder test and every pull with success.
    void answerRuns(const QString &serial)
    {
        adb->on({"-s", serial, "shell", "*"}).exit(0);
        adb->on({"-s", serial, "pull", "-a", "*", "*"}).exit(0);
    }

    // Counts the adb calls that have the word as a whole argument. A path that merely contains
    // "pull" does not count, and a call adds at most one.
    int count(const QString &command) const
    {
        int n = 0;
        for (const QStringList &arguments : adb->argumentLists())
            n += arguments.contains(command) ? 1 : 0;
        return n;
    }

    // Both flags must be clear: the run has to be over and the model released before a test reads
    // the results or begins the next step.
    bool idle() const { return !manager()->running() && !model->busy(); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // what another stored.
    void init()
    {
        setUpFixture();
        destination = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        // The fixture goes first, while the destination folder it may still refer to exists.
        QVERIFY(tearDownFixture());
        destination.reset();
    }

    // --- Stored lists --------------------------------------------------------------

    void damagedProfilesCostOnlyThemselves()
    {
        const QString folder = destination->path();
        // Of the eight entries stored below, five are dropped: B lacks a required key, C has a
        // number among its folders, 7 is no object, E has a date out of range, and the second A
        // repeats a serial. D and F differ from the usual form but stay readable, so A, D and F
        // remain in stored order.
        QJsonObject noUSB = storedProfile("B", folder);
        noUSB.remove("onUSB");
        QJsonObject badFolders = storedProfile("C", folder);
        badFolders.insert("folders", QJsonArray{"/sdcard/DCIM", 1});
        // Gets a real date first, so that the null replaces a value instead of filling a missing
        // key. It must then read as "never attempted".
        QJsonObject nullDate = storedProfile("D", folder, false, 0, 5);
        nullDate.insert("lastAttempt", QJsonValue::Null);
        QJsonObject hugeDate = storedProfile("E", folder);
        hugeDate.insert("lastSuccess", 1e300);
        QJsonObject lowerCase = storedProfile("F", folder);
        lowerCase.insert("id", lowerCase.value("id").toString().toLower());
        const QJsonArray stored{storedProfile("A", folder), noUSB, badFolders, 7, nullDate, hugeDate,
                                storedProfile("A", "/elsewhere"), lowerCase};
        store(BackupManager::profilesKey, stored);
        // Taken before the model exists. The comparison after loading shows that reading a damaged
        // list does not write the shortened one back.
        const QVariant written = AppSettings::store().value(BackupManager::profilesKey);

        makeModel();
        QCOMPARE(serials(manager()->profiles()), (QStringList{"A", "D", "F"}));
        QCOMPARE(manager()->profiles().at(0).destination, folder);  // the first profile of a serial wins
        QVERIFY(!manager()->profiles().at(1).lastAttempt);
        QCOMPARE(AppSettings::store().value(BackupManager::profilesKey), written);

        // The next real change writes what was read, plus the change.
        BackupProfile added(QStringLiteral("G"), QStringLiteral("G"));
        added.destination = folder;
        QVERIFY(manager()->save(added));
        const QJsonArray now = QJsonDocument::fromJson(
                                   AppSettings::store().value(BackupManager::profilesKey).toByteArray()).array();
        QStringList storedSerials;
        for (const QJsonValue &value : now)
            storedSerials << value.toObject().value("serial").toString();
        QCOMPARE(storedSerials, (QStringList{"A", "D", "F", "G"}));
    }

    void storedValuesThatAreNoList_data()
    {
        // The first two values are bytes that either do not parse or hold an object at the top
        // level; the other two are settings values of another type altogether.
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("damaged JSON") << QVariant(QByteArray("[{\"id\":"));
        QTest::newRow("object") << QVariant(QByteArray("{\"serial\":\"A\"}"));
        QTest::newRow("number") << QVariant(5);
        QTest::newRow("text") << QVariant(QStringLiteral("profiles"));
    }

    void storedValuesThatAreNoList()
    {
        QFETCH(QVariant, stored);
        AppSettings::store().setValue(BackupManager::profilesKey, stored);
        AppSettings::store().setValue(BackupManager::historyKey, stored);
        makeModel();
        // Each unreadable value counts as an empty list, and the stored value itself stays as it
        // was, so starting the app destroys nothing.
        QVERIFY(manager()->profiles().isEmpty());
        QVERIFY(manager()->history().isEmpty());
        QCOMPARE(AppSettings::store().value(BackupManager::profilesKey), stored);
        QCOMPARE(AppSettings::store().value(BackupManager::historyKey), stored);
    }

    void longHistoryKeepsTheFirst30()
    {
        QJsonArray history;
        for (int i = 0; i < 10000; ++i) {
            BackupRecord entry;
            entry.date = t0.addSecs(-i);
            entry.device = QString::number(i);
            entry.result = QStringLiteral("Backup failed");
            // The entry at index 3 cannot be read and must not use up one of the 30 places. Those
            // kept are 0, 1, 2 and then 4 to 30, which is 3 + 27 = 30 records, so the last one is
            // "30" and not "29".
            history.append(i == 3 ? QJsonValue(QStringLiteral("junk")) : QJsonValue(entry.toJson()));
        }
        store(BackupManager::historyKey, history);
        makeModel();
        QCOMPARE(manager()->history().size(), 30);
        QCOMPARE(manager()->history().at(2).device, QStringLiteral("2"));
        QCOMPARE(manager()->history().at(3).device, QStringLiteral("4"));
        QCOMPARE(manager()->history().last().device, QStringLiteral("30"));
    }

    // --- Saving ---------------------------------------------------------------------

    void saveChecksInOrder_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("where");  // "ok", "relative", "file", "missing", "empty"
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<QString>("error");
        const QStringList good{"/sdcard/DCIM"};
        const QString badDestination = QStringLiteral("Choose an existing backup destination on your computer.");
        // This row breaks all three rules at once and the next one breaks two. The single message
        // that comes back shows which check ran first.
        QTest::newRow("folders before destination") << QStringList{"/data"} << "missing" << qint64(2)
                                                    << "Choose a folder inside shared storage, such as /sdcard/DCIM.";
        QTest::newRow("destination before interval") << good << "missing" << qint64(2) << badDestination;
        QTest::newRow("relative destination") << good << "relative" << qint64(0) << badDestination;
        QTest::newRow("a file") << good << "file" << qint64(0) << badDestination;
        QTest::newRow("empty destination") << good << "empty" << qint64(0) << badDestination;
        QTest::newRow("interval 2") << good << "ok" << qint64(2) << "Invalid backup interval.";
        QTest::newRow("interval 168") << good << "ok" << qint64(168) << QString();
    }

    void saveChecksInOrder()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, where);
        QFETCH(qint64, interval);
        QFETCH(QString, error);
        makeModel();
        // Creates a real file, so the "file" row has a path that exists and still must be refused
        // because it is no folder.
        QFile file(destination->filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        BackupProfile profile(QStringLiteral("A"), QStringLiteral("Phone"));
        profile.folders = folders;
        profile.intervalHours = interval;
        profile.destination = where == "ok"         ? destination->path()
                            : where == "relative"   ? QStringLiteral("backups")
                            : where == "file"       ? file.fileName()
                            : where == "missing"    ? destination->filePath("gone")
                                                    : QString();
        QString thrown;
        // save reports a bad profile by throwing and a stored one by returning true, so an empty
        // text afterwards means it was accepted.
        try {
            QVERIFY(manager()->save(profile));
        } catch (const ADBError &failure) {
            thrown = failure.message();
        }
        QCOMPARE(thrown, error);
        // A refused save must leave both the list in memory and the store untouched; here the key
        // must not even come into being.
        QCOMPARE(manager()->profiles().size(), error.isEmpty() ? 1 : 0);
        QCOMPARE(AppSettings::store().contains(BackupManager::profilesKey), error.isEmpty());
    }

    void saveKeepsIdentityDatesAndPosition()
    {
        const QString folder = destination->path();
        store(BackupManager::profilesKey, {storedProfile("A", folder, false, 0, -60), storedProfile("B", folder)});
        makeModel();
        const BackupProfile before = manager()->profiles().at(0);
        // A profile built from scratch with a known serial, as an edit would be. save matches it
        // to the stored one by that serial, takes over the name, folders and schedule, and keeps
        // the old id, dates and position.
        BackupProfile edited(QStringLiteral("A"), QStringLiteral("Renamed"));
        edited.destination = folder;
        // Given in the wrong order and in another spelling, to show that save stores the validated
        // form: /sdcard/DCIM, then /sdcard/Music.
        edited.folders = {"/storage/emulated/0/Music/", "/sdcard/DCIM"};
        edited.onUSB = true;
        edited.intervalHours = 24;
        // Must be ignored: the stored profile has no success date, and an edit may not invent one.
        edited.lastSuccess = t0;
        QVERIFY(manager()->save(edited));
        QCOMPARE(serials(manager()->profiles()), (QStringList{"A", "B"}));
        const BackupProfile after = manager()->profiles().at(0);
        QCOMPARE(after.id, before.id);
        QCOMPARE(after.lastAttempt, before.lastAttempt);
        QCOMPARE(after.lastSuccess, before.lastSuccess);
        QCOMPARE(after.name, QStringLiteral("Renamed"));
        QCOMPARE(after.folders, (QStringList{"/sdcard/DCIM", "/sdcard/Music"}));
        QVERIFY(after.onUSB);
        QCOMPARE(after.intervalHours, qint64(24));
    }

    // While a backup runs nothing is stored, nothing is reported, and the page's
    // Back Up Now has no profile to start.
    void saveWhileRunningStoresNothing()
    {
        store(BackupManager::profilesKey, {storedProfile("A", destination->path())});
        // The shell command does not end by itself, which keeps the run going until cancel() is
        // called.
        adb->on({"-s", "A", "shell", "*"}).holdMs(-1);
        makeModel();
        model->setDevices({usb("A")});
        manager()->start(manager()->profiles().first());
        QVERIFY(manager()->running());
        const QVariant stored = AppSettings::store().value(BackupManager::profilesKey);
        BackupProfile changed = manager()->profiles().first();
        changed.name = QStringLiteral("Changed");
        changed.intervalHours = 2;  // not even checked
        // Here save returns false and does not throw. An interval of 2 would raise an error if the
        // checks ran, so this also shows that the running state is tested before them.
        QVERIFY(!manager()->save(changed));
        QCOMPARE(manager()->profiles().first().name, QStringLiteral("A"));
        QCOMPARE(AppSettings::store().value(BackupManager::profilesKey), stored);
        manager()->cancel();
        // The run is given time to wind down after cancel(), so it is over before the fixture is
        // torn down.
        QVERIFY(waitUntil([this] { return idle(); }));
    }

    void the31stRecordPushesTheOldestOut()
    {
        QJsonArray history;
        for (int i = 0; i < 30; ++i) {
            BackupRecord entry;
            entry.date = t0.addSecs(-i);
            entry.device = QStringLiteral("old %1").arg(i);
            entry.result = QStringLiteral("Backup completed");
            history.append(entry.toJson());
        }
        store(BackupManager::historyKey, history);
        // The destination does not exist, so the run fails at once but still adds its record. That
        // record goes to the front, "old 29" drops off the end and "old 28" becomes the last.
        store(BackupManager::profilesKey, {storedProfile("A", destination->filePath("gone"))});
        makeModel();
        model->setDevices({usb("A")});
        manager()->start(manager()->profiles().first());
        QVERIFY(waitUntil([this] { return idle(); }));
        QCOMPARE(manager()->history().size(), 30);
        QCOMPARE(manager()->history().first().device, QStringLiteral("A"));
        QCOMPARE(manager()->history().last().device, QStringLiteral("old 28"));
        const QJsonArray stored = QJsonDocument::fromJson(
                                      AppSettings::store().value(BackupManager::historyKey).toByteArray()).array();
        QCOMPARE(stored.size(), 30);
        QCOMPARE(stored.first().toObject().value("result").toString(), QStringLiteral("Backup failed"));
    }

    // --- The automatic check -------------------------------------------------------

    void checkAutomatic_data()
    {
        // Each check reads {devices, seconds after t0, busy, serial that starts}. The checks of a
        // row share one manager, so later ones depend on what earlier ones left behind.
        QTest::addColumn<QList<Setup>>("profiles");
        QTest::addColumn<QList<Check>>("checks");
        const Device wifi{"W", "device", "W", "TCP / Wireless"};
        const Device emulator{"emulator-5554", "device", "E", "Emulator"};
        const qint64 day = 86400;

        // The arrival is used up by the start at 0 s; at 15 s the device is merely still there.
        QTest::newRow("arrival, once per connection")
            << QList<Setup>{{"A", true}} << QList<Check>{{{usb("A")}, 0, false, "A"}, {{usb("A")}, 15, false, ""}};
        // The check with an empty list ends the connection, so the same serial at 30 s counts as a
        // new arrival.
        QTest::newRow("replug") << QList<Setup>{{"A", true}}
                                << QList<Check>{{{usb("A")}, 0, false, "A"}, {{}, 15, false, ""},
                                                {{usb("A")}, 30, false, "A"}};
        // An arrival seen while the model is busy is kept, not lost: the start follows at 15 s
        // although the device is no longer new.
        QTest::newRow("pending across a busy check")
            << QList<Setup>{{"A", true}} << QList<Check>{{{usb("A")}, 0, true, ""}, {{usb("A")}, 15, false, "A"}};
        // One check starts at most one backup. B goes first because its profile is stored first,
        // although A leads the device list; A's arrival waits for the next check.
        QTest::newRow("two devices: stored order, then the other")
            << QList<Setup>{{"B", true}, {"A", true}}
            << QList<Check>{{{usb("A"), usb("B")}, 0, false, "B"}, {{usb("A"), usb("B")}, 15, false, "A"},
                            {{usb("A"), usb("B")}, 30, false, ""}};
        // The interval is 1 hour and the last attempt was at 0 s, so the limit of 3600 s is itself
        // already due.
        QTest::newRow("3599 s, then 3600 s")
            << QList<Setup>{{"A", false, 1, 0}}
            << QList<Check>{{{usb("A")}, 3599, false, ""}, {{usb("A")}, 3600, false, "A"}};
        // Without a last attempt there is nothing to wait for. The start at 0 s sets one, so 60 s
        // later the 168 hours have only begun.
        QTest::newRow("never run is due at once")
            << QList<Setup>{{"A", false, 168}}
            << QList<Check>{{{usb("A")}, 0, false, "A"}, {{usb("A")}, 60, false, ""}};
        // Both profiles have each option on and have never run, so the connection type is all that
        // holds them back.
        QTest::newRow("network and emulator never count")
            << QList<Setup>{{"W", true, 1}, {"emulator-5554", true, 1}}
            << QList<Check>{{{wifi, emulator}, 0, false, ""}, {{wifi, emulator}, 2 * day, false, ""}};
        // A device that is not ready does not use up its arrival; it arrives when its state
        // becomes "device".
        QTest::newRow("unauthorised, then ready")
            << QList<Setup>{{"A", true}}
            << QList<Check>{{{usb("A", "unauthorized")}, 0, false, ""}, {{usb("A")}, 15, false, "A"}};
        // The arrival and the due interval are answered by the same start. At 15 s the arrival is
        // gone and the last attempt is only 15 s old.
        QTest::newRow("both options: one start")
            << QList<Setup>{{"A", true, 1}}
            << QList<Check>{{{usb("A")}, 0, false, "A"}, {{usb("A")}, 15, false, ""}};
        // Three 24-hour intervals have passed, but missed runs are not made up one by one: the
        // start records the current time as the attempt.
        QTest::newRow("clock three days ahead: one start")
            << QList<Setup>{{"A", false, 24, 0}}
            << QList<Check>{{{usb("A")}, 3 * day, false, "A"}, {{usb("A")}, 3 * day + 15, false, ""}};
        // The last attempt now lies in the future. Ten minutes is less than the one-hour interval
        // and nothing starts; two days is more, so a backup starts instead of waiting for the
        // clock to catch up. It records the new time, which keeps the check 15 s later quiet.
        QTest::newRow("clock set back 10 minutes, then 2 days")
            << QList<Setup>{{"A", false, 1, 0}}
            << QList<Check>{{{usb("A")}, -600, false, ""}, {{usb("A")}, -2 * day, false, "A"},
                            {{usb("A")}, -2 * day + 15, false, ""}};
        // 9e15 hours times 3600 is about 3.2e19 seconds, beyond the 9.2e18 a qint64 can hold. A
        // wrapped product could look like a short interval and start a run, so neither direction
        // of the clock may do so.
        QTest::newRow("a huge interval never overflows")
            << QList<Setup>{{"A", false, qint64(9e15), 0}}
            << QList<Check>{{{usb("A")}, 400 * day, false, ""}, {{usb("A")}, -400 * day, false, ""}};
    }

    void checkAutomatic()
    {
        QFETCH(QList<Setup>, profiles);
        QFETCH(QList<Check>, checks);
        // A destination that does not exist: every start fails at once, leaving a record.
        QJsonArray stored;
        for (const Setup &setup : profiles)
            stored.append(storedProfile(setup.serial, destination->filePath("gone"), setup.onUSB, setup.interval,
                                        setup.lastAttempt));
        store(BackupManager::profilesKey, stored);
        makeModel();
        QDateTime now = t0;
        // The clock reads the local variable by reference, so moving it in the loop also moves the
        // time that a start records.
        manager()->setClock([&now] { return now; });

        for (qsizetype i = 0; i < checks.size(); ++i) {
            const Check &check = checks.at(i);
            now = t0.addSecs(check.at);
            model->setDevices(check.devices);
            model->setBusy(check.busy);
            // A start is recognised by a new record at the front of the history, so the size is
            // noted before each check.
            const qsizetype records = manager()->history().size();
            manager()->checkAutomatic(now);
            // The test's own hold has to go before the wait, or idle() could never become true in
            // a busy row.
            model->setBusy(false);
            QVERIFY(waitUntil([this] { return idle(); }));
            const QString started = manager()->history().size() > records ? manager()->history().first().device
                                                                          : QString();
            QVERIFY2(started == check.starts, qPrintable(QStringLiteral("check %1 started '%2'").arg(i).arg(started)));
            QVERIFY(manager()->history().size() <= records + 1);
            if (!started.isEmpty()) {
                // The manager keeps the stored order, so the position of the serial in the row's
                // setups is also its position in profiles().
                const auto &profile = manager()->profiles().at(
                    std::find_if(profiles.cbegin(), profiles.cend(), [&](const Setup &s) { return s.serial == started; })
                    - profiles.cbegin());
                QCOMPARE(profile.lastAttempt, std::optional<QDateTime>(now));
            }
        }
        // A missing destination is noticed before any adb command is issued, so not one call may
        // have been recorded in the whole row.
        QVERIFY(adb->argumentLists().isEmpty());
    }

    // --- The monitor -----------------------------------------------------------------

    // Passes never overlap: each begins a whole interval after the previous ended,
    // however often the monitor is started.
    void oneLoopForTwoStarts()
    {
        adb->on({"devices", "-l"}).out(deviceListText({}));
        // The profile has to be automatic, since otherwise a pass would not refresh at all. With
        // no device in the listing, no backup delays the passes.
        store(BackupManager::profilesKey, {storedProfile("A", destination->path(), true)});
        makeModel();
        manager()->setPassInterval(std::chrono::milliseconds(150));
        QList<qint64> starts;
        QElapsedTimer clock;
        clock.start();
        // The signal comes for the start and the end of a refresh; only the start is timed.
        connect(model.get(), &AppModel::refreshingChanged, this, [&] {
            if (model->refreshing())
                starts << clock.elapsed();
        });
        manager()->startMonitoring();
        manager()->startMonitoring();
        QVERIFY(manager()->monitoring());
        QVERIFY(waitUntil([&] { return starts.size() >= 4; }));
        // The 140 ms leave 10 ms of tolerance under the interval of 150 ms. A second loop would
        // put starts in between and show up as shorter gaps.
        for (qsizetype i = 1; i < starts.size(); ++i)
            QVERIFY2(starts.at(i) - starts.at(i - 1) >= 140, qPrintable(QString::number(starts.at(i) - starts.at(i - 1))));
        manager()->stopMonitoring();
        QVERIFY(!manager()->monitoring());
    }

    // On-connect fires once per connection: not again on later passes, not after
    // the monitor is stopped and started, not after a listing that failed; a
    // device that really left and came back is backed up again.
    void onConnectOncePerConnection_data()
    {
        QTest::addColumn<QStringList>("listings");  // "A", "" (no device) or "fail"; the last one repeats
        QTest::addColumn<bool>("restart");
        QTest::addColumn<int>("pulls");  // runs
        QTest::newRow("five passes") << QStringList{"A"} << false << 1;
        QTest::newRow("stopped and started again") << QStringList{"A"} << true << 1;
        // A listing that fails says nothing about which devices are there. Were it taken as an
        // empty list, the next "A" would look like a new connection and give a second run.
        QTest::newRow("a failed listing") << QStringList{"A", "A", "fail", "A"} << false << 1;
        QTest::newRow("unplugged and plugged in") << QStringList{"A", "A", "", "A"} << false << 2;
    }

    void onConnectOncePerConnection()
    {
        QFETCH(QStringList, listings);
        QFETCH(bool, restart);
        QFETCH(int, pulls);
        for (qsizetype i = 0; i < listings.size(); ++i) {
            FakeAdb::Rule rule = adb->on({"devices", "-l"});
            if (listings.at(i) == "fail")
                rule.err("adb: cannot connect to daemon").exit(1);
            else
                rule.out(deviceListText(listings.at(i).isEmpty() ? QStringList() : QStringList{listLine("A")}));
            // Each listing but the last answers one call and then gives way to the next; the last
            // has no limit and serves all later passes.
            if (i + 1 < listings.size())
                rule.times(1);
        }
        answerRuns("A");
        store(BackupManager::profilesKey, {storedProfile("A", destination->path(), true)});
        makeModel();
        manager()->setPassInterval(std::chrono::milliseconds(10));
        manager()->startMonitoring();
        // Leaves at least five passes on the last listing. With one listing this is 1 + 5 = 6
        // calls, and the restart comes once 3 have been made.
        const int passes = int(listings.size()) + 5;
        QVERIFY(waitUntil([&] { return count("devices") >= passes / 2; }, 15000));
        if (restart) {
            manager()->stopMonitoring();
            manager()->startMonitoring();
        }
        QVERIFY(waitUntil([&] { return count("devices") >= passes && idle(); }, 15000));
        manager()->stopMonitoring();
        // Stopping the monitor does not end a refresh that is already out, so it is awaited before
        // the counts are compared.
        QVERIFY(waitUntil([&] { return !model->refreshing(); }));
        QCOMPARE(manager()->history().size(), pulls);
        QCOMPARE(count("pull"), pulls * 3);  // three folders a run
        QCOMPARE(manager()->history().first().result, QStringLiteral("Backup completed"));
    }

    // A pass whose refresh is still out when the monitor stops starts nothing.
    void stopDuringRefreshStartsNothing()
    {
        const QString gate = QStringLiteral("listing");
        // The selection moves to B, which is not ready: no device information is
        // read, so nothing else holds the model when the pass would check.
        adb->on({"devices", "-l"}).gatedStep(gate, deviceListText({"B\tunauthorized usb:1-2 transport_id:2", listLine("A")}));
        answerRuns("A");
        store(BackupManager::profilesKey, {storedProfile("A", destination->path(), true)});
        makeModel();
        manager()->startMonitoring();
        QVERIFY(waitUntil([&] { return count("devices") == 1; }));
        manager()->stopMonitoring();
        adb->openGate(gate);
        QVERIFY(waitUntil([&] { return !model->refreshing(); }));
        QCOMPARE(model->devices().size(), 2);  // the refresh did read the list
        QVERIFY(!model->busy());
        QVERIFY(!manager()->running());
        QVERIFY(!manager()->profiles().first().lastAttempt);
        QCOMPARE(count("pull"), 0);
        // A run tests its folders before it pulls, so the count of pulls alone would miss one that
        // was started and got no further.
        for (const QStringList &arguments : adb->argumentLists())
            QVERIFY(!arguments.join(' ').contains("test -d"));
    }

    // No automatic profile, no risk acknowledgement, or another operation: the
    // pass does not even list the devices.
    void passesThatDoNothing_data()
    {
        // Each row spoils just one of the three conditions, so each is shown to stop the pass by
        // itself.
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<bool>("busy");
        QTest::newRow("no automatic profile") << false << true << false;
        QTest::newRow("risks not acknowledged") << true << false << false;
        QTest::newRow("busy") << true << true << true;
    }

    void passesThatDoNothing()
    {
        QFETCH(bool, automatic);
        QFETCH(bool, acknowledged);
        QFETCH(bool, busy);
        adb->on({"devices", "-l"}).out(deviceListText({listLine("A")}));
        adb->on({"version"}).out("marker");
        store(BackupManager::profilesKey, {storedProfile("A", destination->path(), automatic)});
        makeModel(acknowledged);
        model->setBusy(busy);
        manager()->setPassInterval(std::chrono::milliseconds(5));
        manager()->startMonitoring();
        // Several passes' worth of time, measured by a marker command.
        for (int i = 0; i < 5; ++i)
            runTask(model->text({"version"}));
        manager()->stopMonitoring();
        // Exactly the five marker calls: a single "devices" call from any pass would make the
        // lists differ.
        QCOMPARE(adb->argumentLists(), QList<QStringList>(5, QStringList{"version"}));
        model->setBusy(false);
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
QTEST_MAIN(BackupManagerTest)
#include "tst_backupmanager.moc"
