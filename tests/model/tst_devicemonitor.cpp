/*
 * Drives an AppModel against a scripted adb and checks what it publishes about the connected
 * devices and which commands it sent for that. Most tests follow one path: register adb's answers,
 * build a model, start a read, wait for it, then compare the model's properties with the argument
 * lists adb recorded. A read that returns a task is finished with runTask; loads that go on in the
 * background are waited for with idle, so checks placed before that wait would see half-done
 * state. Answers have to be registered before the read starts, and where two patterns match the
 * same command the tests count on the earlier one.
 */
#include "ADBError.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "CommandAuditor.h"
#include "DeviceMonitor.h"
#include "FakeAdb.h"
#include "ProcessRegistry.h"
#include "ModelFixture.h"
#include "SmallTmpfs.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
const QString phone = QStringLiteral("R58M123");
const QString watch = QStringLiteral("WATCH01");

// Answers getprop in the information script. The checks for Model, Manufacturer, Android, API and
// Build below compare with these rows, so a value changed here needs its expectations changed too.
const QString properties = QStringLiteral("[ro.product.model]: [Pixel 7]\n[ro.product.manufacturer]: [Google]\n"
                                          "[ro.build.version.release]: [14]\n[ro.build.version.sdk]: [34]\n"
                                          "[ro.build.characteristics]: [nosdcard]\n[ro.build.display.id]: [UQ1A]\n");
// Level 85 of scale 100 is the 85 percent that the battery checks expect.
const QString batteryOutput = QStringLiteral("  present: true\n  level: 85\n  scale: 100\n  status: 2\n  temperature: 305\n");

// The information script's output as a device prints it, marked with `token`.
QString informationOutput(const QString &token)
{
    // The line breaks around the markers matter: informationMarkers compares the text between the
    // two markers exactly, as "\nMemTotal: 4000 kB\n\n", and the text after the second one in the
    // same way.
    return properties + QStringLiteral("\n") + DeviceMonitor::marker(QStringLiteral("MEMORY"), token)
        + QStringLiteral("\nMemTotal: 4000 kB\n\n") + DeviceMonitor::marker(QStringLiteral("STORAGE"), token)
        + QStringLiteral("\n/dev/dm 1000 400 600 40% /data\n");
}

// The device reads' scripts (information, metrics) run in a real shell.
bool isScript(const QStringList &args, const QString &serial, const QString &start)
{
    // A script travels as one argument, so its call has exactly four. The watch probe passes
    // getprop and the property name separately, which makes five, and is therefore not counted as
    // an information read although it also begins with getprop. The size test comes first and
    // keeps args[3] in range.
    return args.size() == 4 && args.mid(0, 3) == QStringList{"-s", serial, "shell"} && args[3].startsWith(start);
}
// The separator after the first command is part of the start text. Both texts must agree with how
// the model begins its scripts, or scriptCalls finds nothing and returns 0.
const QString informationStart = QStringLiteral("getprop; ");
const QString metricsStart = QStringLiteral("cat /proc/meminfo; ");
}

// Device monitoring: the polled list and selection, the watch probe, information,
// metrics and the connection diagnosis.
class DeviceMonitorTest : public QObject, public AdbFixture
{
    Q_OBJECT

private:
    // Set without times(), so the same list answers each poll of a test that asks more than once.
    void answerDevices(const QStringList &lines) { adb->on({"devices", "-l"}).out(deviceListText(lines)); }

    // Compares the leading arguments and ignores what follows them, so a shorter prefix counts
    // more kinds of calls. An argument list shorter than the prefix stays shorter after mid() and
    // does not match.
    int callsMatching(const QStringList &prefix) const
    {
        int count = 0;
        for (const auto &args : adb->argumentLists())
            count += args.mid(0, prefix.size()) == prefix ? 1 : 0;
        return count;
    }

    // Looks at the start of the script instead of its whole text, because the markers inside
    // differ from one read to the next.
    int scriptCalls(const QString &serial, const QString &start) const
    {
        int count = 0;
        for (const auto &args : adb->argumentLists())
            count += isScript(args, serial, start) ? 1 : 0;
        return count;
    }

    // What the device holds for its reads; every shell command of `serial`
    // then runs in a real shell over these values.
    void deviceHolds(const QString &serial, const QString &getprop = properties)
    {
        adb->setDeviceValue(QStringLiteral("getprop"), getprop);
        // The model publishes bytes: 4000 kB total and 1000 kB available become 4096000 and
        // 1024000 in the expected Capacity.
        adb->setDeviceValue(QStringLiteral("meminfo"), QStringLiteral("MemTotal: 4000 kB\nMemAvailable: 1000 kB\n"));
        // Storage is counted in 1K blocks: 1000 in total gives 1024000 bytes and 600 available
        // gives 614400. The 400 used blocks differ from the available ones, so a mix-up of the two
        // columns would show.
        adb->setDeviceValue(QStringLiteral("df"), QStringLiteral("Filesystem 1K-blocks Used Available Use% Mounted on\n"
                                                                "/dev/dm 1000 400 600 40% /data\n"));
        adb->setDeviceValue(QStringLiteral("dumpsys.battery"), batteryOutput);
        adb->setDeviceValue(QStringLiteral("dumpsys.cpuinfo"),
                            QStringLiteral("Load: 1.5 / 2.5 / 3.5\n12% TOTAL: 8% user + 4% kernel\n"));
        adb->on({"-s", serial, "shell", "**"}).deviceSettings();
    }

    // A model with the phone selected, its information load started.
    std::unique_ptr<AppModel> loadedPhone()
    {
        // The load is already under way when the model is returned. The adb answers must be in
        // place before this call, and the caller waits with idle before reading any result.
        auto model = newModel();
        model->setDevices({Device{phone, "device", phone, "USB"}});
        model->setSelected(phone);
        model->loadInfo();
        return model;
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls this before each data row as well as before each plain test, which is why
        // the tests can compare absolute call counts.
        setUpFixture();
    }

    void cleanup()
    {
        // The model is a local variable of the test and is gone by now, also after a check that
        // returned early. A failed tear-down counts as a failure of the test it belongs to.
        QVERIFY(tearDownFixture());
    }

    void selectionFollowsTheList_data()
    {
        // Each row starts from A and B with B selected and gives just the list that the next
        // refresh reads, with the selection it must lead to.
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<OptionalString>("expected");
        QTest::newRow("both listed: kept") << QStringList{"A device", "B device"} << OptionalString("B");
        QTest::newRow("selection gone: first") << QStringList{"A device"} << OptionalString("A");
        QTest::newRow("empty list: none") << QStringList{} << OptionalString();
    }

    void selectionFollowsTheList()
    {
        QFETCH(QStringList, listed);
        QFETCH(OptionalString, expected);
        answerDevices(listed);
        adb->on({"-s", "*", "shell", "getprop", "ro.build.characteristics"}).out("phone");
        // Commands other than the list and the probe fail, so the expected selection has to come
        // from the list alone and cannot depend on a successful information read.
        adb->fallback().exit(1);
        auto model = newModel();
        model->setDevices({Device{"A", "device", "A", "USB"}, Device{"B", "device", "B", "USB"}});
        model->setSelected(QStringLiteral("B"));
        runTask(model->refresh(false));
        QCOMPARE(model->selected(), expected);
        QVERIFY(idle(*model));
    }

    // Once per connection: a serial that leaves the list and comes back is probed
    // again; a watch is never probed again; an unauthorized device is not probed.
    void watchesAreProbedOncePerConnection()
    {
        const QStringList everyone = {phone + " device usb:1 model:Pixel_7", watch + " device model:Watch",
                                      "X unauthorized usb:2"};
        // Polls 1 and 2 see all three devices, poll 3 sees the list without the phone, and polls 4
        // and 5 see all of them again. The rules are used up in the order they are registered.
        adb->on({"devices", "-l"}).out(deviceListText(everyone)).times(2);
        adb->on({"devices", "-l"}).out(deviceListText(everyone.mid(1))).times(1);
        adb->on({"devices", "-l"}).out(deviceListText(everyone));
        adb->on({"-s", phone, "shell", "getprop", "ro.build.characteristics"}).out("nosdcard");
        adb->on({"-s", watch, "shell", "getprop", "ro.build.characteristics"}).out("nosdcard,watch");
        deviceHolds(phone);
        auto model = newModel();
        // X is in each of the lists, so the selection can stay on it. Being unauthorized it must
        // not be loaded either, which the count of 0 for its serial checks at the end.
        model->setSelected(QStringLiteral("X"));
        // The expected total after each poll: the first probe holds through poll 3, where the
        // phone is missing, and its return in poll 4 raises the total to 2. Poll 5 adds nothing.
        const QList<int> phoneProbes = {1, 1, 1, 2, 2};
        for (int poll = 0; poll < phoneProbes.size(); ++poll) {
            runTask(model->refresh(false));
            QVERIFY(idle(*model));
            QCOMPARE(callsMatching({"-s", phone, "shell", "getprop", "ro.build.characteristics"}), phoneProbes[poll]);
        }
        QCOMPARE(model->watchIDs(), StringSet{watch});
        // The prefix ends at getprop, so a getprop of any other property would be counted too. The
        // watch is listed in all five polls and still gets a single call.
        QCOMPARE(callsMatching({"-s", watch, "shell", "getprop"}), 1);
        QCOMPARE(callsMatching({"-s", "X"}), 0);  // unauthorized: neither probed nor loaded
        // Three devices are listed, but the unauthorized one is left out of the count.
        QCOMPARE(model->connectionMessage(), QStringLiteral("Connected 2 device(s). Ready to debug."));
        QCOMPARE(model->status(), QStringLiteral("Connected 2 device(s). Ready to debug."));
    }

    void failedProbeIsTriedAgain()
    {
        answerDevices({watch + " device model:Watch"});
        // The first probe fails and the second one answers. Of three polls the first two therefore
        // probe, and the third must not, since the watch is known by then: two calls in all.
        adb->on({"-s", watch, "shell", "getprop", "ro.build.characteristics"}).err("error: closed").exit(1).times(1);
        adb->on({"-s", watch, "shell", "getprop", "ro.build.characteristics"}).out("watch");
        deviceHolds(watch);
        auto model = newModel();
        for (int poll = 0; poll < 3; ++poll) {
            runTask(model->refresh(false));
            QVERIFY(idle(*model));
        }
        QCOMPARE(callsMatching({"-s", watch, "shell", "getprop", "ro.build.characteristics"}), 2);
        QCOMPARE(model->watchIDs(), StringSet{watch});
    }

    // The background poll and the metrics run through the runner unrecorded; a
    // refresh the user asked for and the information load are recorded.
    void onlyRequestedReadsAreRecorded_data()
    {
        QTest::addColumn<bool>("report");
        QTest::addColumn<QStringList>("recorded");
        QTest::newRow("poll") << false << QStringList{};
        // The recorded text leaves out the "-s" and serial that the probe's argument list carries.
        QTest::newRow("refresh asked for") << true
                                           << QStringList{"devices -l", "shell getprop ro.build.characteristics"};
    }

    void onlyRequestedReadsAreRecorded()
    {
        QFETCH(bool, report);
        QFETCH(QStringList, recorded);
        answerDevices({phone + " device usb:1"});
        adb->on({"-s", phone, "shell", "getprop", "ro.build.characteristics"}).out("nosdcard");
        deviceHolds(phone);
        auto model = newModel();
        model->setDevices({Device{phone, "device", phone, "USB"}});
        model->setSelected(phone);
        // The information of this device counts as requested: only the refresh is left.
        model->loadInfo();
        QVERIFY(idle(*model));
        // The information load has put its own entries in the log, so the test compares what is
        // added from here on.
        const auto before = model->auditor()->entries().size();
        runTask(model->refresh(report));
        runTask(model->refreshMetrics());
        QVERIFY(idle(*model));
        // Shows that the list and the metrics were really read in both rows; otherwise an empty
        // record would prove nothing about the poll.
        QCOMPARE(callsMatching({"devices", "-l"}), 1);
        QCOMPARE(scriptCalls(phone, metricsStart), 1);
        QStringList commands;
        // New entries stand at the front of the list. With 2 entries before and 4 now, mid(0, 2)
        // gives the new ones, newest first, and prepending them restores the order in which they
        // ran.
        for (const AuditEntry &entry : model->auditor()->entries().mid(0, model->auditor()->entries().size() - before))
            commands.prepend(entry.command);
        QCOMPARE(commands, recorded);
    }

    // The main window loads the information when the selection changes; the poll
    // must not read it a second time, and choosing the selected device again
    // reads nothing.
    void informationIsReadOncePerSelectionChange()
    {
        answerDevices({phone + " device usb:1", "B device usb:2"});
        adb->on({"-s", "*", "shell", "getprop", "ro.build.characteristics"}).out("nosdcard");
        deviceHolds(phone);
        adb->on({"-s", "B", "shell", "**"}).deviceSettings();
        auto model = newModel();
        // Plays the part of the main window. It is connected before the first refresh because that
        // refresh makes the first selection, and the load it triggers is the one that the poll
        // must not repeat.
        connect(model.get(), &AppModel::selectedChanged, this, [&] {
            if (model->deviceReady())
                model->loadInfo();
        });
        const auto reads = [&](const QString &serial) { return scriptCalls(serial, informationStart); };
        for (int poll = 0; poll < 3; ++poll) {
            runTask(model->refresh(false));
            QVERIFY(idle(*model));
        }
        QCOMPARE(reads(phone), 1);
        // Setting the serial that is selected already must not start another load, so the count
        // stays at 1.
        model->setSelected(phone);
        QVERIFY(idle(*model));
        QCOMPARE(reads(phone), 1);
        model->setSelected(QStringLiteral("B"));
        QVERIFY(idle(*model));
        for (int poll = 0; poll < 2; ++poll) {
            runTask(model->refresh(false));
            QVERIFY(idle(*model));
        }
        QCOMPARE(reads(QStringLiteral("B")), 1);
        // Both devices hold the same values here, so the serial is what tells B's information from
        // the phone's.
        QCOMPARE(model->info().value(QStringLiteral("Serial")), QStringLiteral("B"));
    }

    // adb's own words are outside text; our message about a missing adb is not.
    void failedListClearsEverything_data()
    {
        QTest::addColumn<bool>("adbMissing");
        QTest::newRow("adb failed") << false;
        QTest::newRow("adb missing") << true;
    }

    void failedListClearsEverything()
    {
        QFETCH(bool, adbMissing);
        adb->on({"devices", "-l"}).err("error: protocol fault\n").exit(1);
        // With a path that does not exist the scripted error cannot be reached, and the message
        // has to come from the model itself.
        auto model = newModel(true, adbMissing ? std::optional<QString>(QStringLiteral("/nonexistent/adb")) : std::nullopt);
        model->setDevices({Device{"A", "device", "A", "USB"}});
        model->setSelected(QStringLiteral("A"));
        // Old output is put in place so that its removal by the failed refresh can be seen.
        model->setOutput(QStringLiteral("old"));
        runTask(model->refresh(true));
        QVERIFY(model->devices().isEmpty());
        QVERIFY(!model->selected());
        QCOMPARE(model->output(), QString());
        // For a missing adb just the beginning of the text is fixed; the whole is taken from
        // connectionMessage, and status and error must then equal it. For a failed adb the
        // expected text is what it wrote, with its line break kept.
        const QString message = adbMissing ? model->connectionMessage() : QStringLiteral("error: protocol fault\n");
        QVERIFY(message.startsWith(adbMissing ? QStringLiteral("Could not find an executable adb") : message));
        QCOMPARE(model->connectionMessage(), message);
        QCOMPARE(model->status(), message);
        QCOMPARE(model->error(), OptionalString(message));
        // The three flags go with the three texts above and must agree: true for adb's words,
        // false for the model's own.
        QCOMPARE(model->connectionMessageIsOutside(), !adbMissing);
        QCOMPARE(model->statusIsOutside(), !adbMissing);
        QCOMPARE(model->errorIsOutside(), !adbMissing);
        QVERIFY(!model->refreshing());
    }

    // With the temporary folder full, adb's answer cannot be written and it
    // exits 0 all the same: two devices are not "No devices found", a folder
    // is not empty, and each page names the full folder as the cause.
    void fullTemporaryFolderIsNamed_data()
    {
        QTest::addColumn<bool>("listing");
        QTest::newRow("device list") << false;
        QTest::newRow("folder listing") << true;
    }

    void fullTemporaryFolderIsNamed()
    {
        QFETCH(bool, listing);
        // Both answers have content, so an empty list or folder on the page could come only from
        // the answer being lost on its way through the temporary folder.
        answerDevices({phone + " device usb:1-1 product:p model:Pixel_7 device:p", watch + " device"});
        adb->on({"-s", phone, "shell", "**"}).out("a listing");
        auto model = newModel();
        model->setDevices({Device{phone, "device", "Pixel 7", "USB"}});
        model->setSelected(phone);
        SmallTmpfs tmpfs(16);
        if (!tmpfs.isMounted())
            QSKIP("mounting a small tmpfs needs root");
        // The folder has to be full before the read starts, or the answer would still find room
        // and the read would succeed.
        QVERIFY(tmpfs.fill(0));
        const QString noSpace = QStringLiteral("There is no space left in the temporary folder %1.").arg(tmpfs.path());
        // loadFiles returns no task to run, so its end is taken from operationFinished. The spy is
        // created before the call so that it cannot miss the signal.
        if (listing) {
            QSignalSpy finished(model.get(), &AppModel::operationFinished);
            model->loadFiles(QStringLiteral("/sdcard"));
            QVERIFY(waitUntil([&] { return finished.count() == 1; }));
            QCOMPARE(model->status(), QStringLiteral("Read Directory: failed"));
        } else {
            runTask(model->refresh(true));
            QCOMPARE(model->connectionMessage(), noSpace);
        }
        QCOMPARE(model->error(), OptionalString(noSpace));
        QVERIFY(idle(*model));
        // The run folders must be gone even though the run failed, and they are waited for because
        // their removal may come after the operation ends. This also comes before the unmount,
        // which a file system still in use would refuse.
        QVERIFY(waitUntil([&] { return QDir(tmpfs.path()).entryList({QStringLiteral("nerav-run-*")}, QDir::Dirs).isEmpty(); }));
        QVERIFY(tmpfs.unmount());
    }

    void nothingRunsBeforeTheRisksAreAcknowledged()
    {
        // A working answer is given for the list, so a refresh that slipped past the gate would
        // show up among adb's calls.
        answerDevices({phone + " device"});
        adb->on({"-s", phone, "marker"}).out("marked");
        auto model = newModel(false);
        model->setDevices({Device{phone, "device", phone, "USB"}});
        model->setSelected(phone);
        runTask(model->refresh(true));
        runTask(model->refreshMetrics());
        model->loadInfo();
        model->diagnoseConnection();
        // Open the gate and run a marker operation: a refused operation that ran
        // anyway would hold busy (the marker is then refused) or precede it.
        model->confirmRisk(QStringLiteral("I understand the risks"));
        // The spy starts after the four refused requests and before the marker, so the first
        // operation it sees has to be the marker.
        QSignalSpy finished(model.get(), &AppModel::operationFinished);
        model->command(QStringLiteral("Marker"), {"marker"});
        QVERIFY(waitUntil([&] { return !finished.isEmpty(); }));
        QCOMPARE(finished.first().value(0).toString(), QStringLiteral("Marker"));
        // The whole call list is compared, not a count: one call of any refused read, before or
        // after the marker, makes it differ.
        QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"-s", phone, "marker"}}));
    }

    void refreshLoadsTheInformationOfAReadySelection()
    {
        answerDevices({phone + " device usb:1"});
        adb->on({"-s", phone, "shell", "getprop", "ro.build.characteristics"}).out("nosdcard");
        deviceHolds(phone);
        auto model = newModel();
        runTask(model->refresh(false));
        QVERIFY(idle(*model));
        // The refresh itself starts the information load, which ends last and so leaves its text
        // in the status.
        QCOMPARE(model->status(), QStringLiteral("Read Device Info: done"));
        QCOMPARE(model->info().value("Model"), QStringLiteral("Pixel 7"));
        QCOMPARE(model->info().value("Serial"), phone);
        QCOMPARE(model->info().value("API"), QStringLiteral("34"));
        // value() gives an empty string for a missing key as well, so the contains() check below
        // is what shows that the row is there with nothing in it.
        QCOMPARE(model->info().value("Wear OS ID"), QString());
        QVERIFY(model->info().contains("Wear OS ID"));
        QCOMPARE(model->memory(), OptionalCapacity(Capacity{4096000, 1024000}));
        QCOMPARE(model->storage(), OptionalCapacity(Capacity{1024000, 614400}));
        QCOMPARE(model->battery()->percent, 85);
        // Requested once per selection: the next refresh does not load it again.
        runTask(model->refresh(false));
        QVERIFY(idle(*model));
        QCOMPARE(scriptCalls(phone, informationStart), 1);
    }

    // Device values are whatever the device holds: none may pass for a section
    // marker, and every row reads its fields. Each read has its own marker.
    void deviceValuesCannotBreakTheRead_data()
    {
        QTest::addColumn<QString>("getprop");
        QTest::newRow("the old marker text on a line of its own")
            << properties + QStringLiteral("[persist.note]: [first\n__NERAV_MEMORY__\n__NERAV_STORAGE__\nlast]\n");
        QTest::newRow("the marker's prefix")
            << QStringLiteral("[persist.note]: [\n__NERAV_MEMORY_\n__NERAV_STORAGE_\n]\n") + properties;
        QTest::newRow("blank lines") << QStringLiteral("\n\n[persist.note]: [a\n\n\nb]\n\n") + properties
                                            + QStringLiteral("\n\n");
        // Just the getprop text gets CR LF; memory and storage keep plain line ends. A carriage
        // return left on a field would make "Pixel 7" and the other comparisons fail.
        QString crlf = properties;
        crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        QTest::newRow("CR LF") << crlf;
    }

    void deviceValuesCannotBreakTheRead()
    {
        QFETCH(QString, getprop);
        deviceHolds(phone, getprop);
        auto model = loadedPhone();
        QVERIFY(idle(*model));
        QCOMPARE(model->error(), OptionalString());
        QCOMPARE(model->status(), QStringLiteral("Read Device Info: done"));
        QCOMPARE(model->info().value("Model"), QStringLiteral("Pixel 7"));
        QCOMPARE(model->info().value("Manufacturer"), QStringLiteral("Google"));
        QCOMPARE(model->info().value("Android"), QStringLiteral("14"));
        QCOMPARE(model->info().value("Build"), QStringLiteral("UQ1A"));
        QCOMPARE(model->memory(), OptionalCapacity(Capacity{4096000, 1024000}));
        QCOMPARE(model->storage(), OptionalCapacity(Capacity{1024000, 614400}));

        // A second read of the same device by the same model, so that the two scripts can be
        // compared. Equal scripts would mean that a marker had been used again.
        model->loadInfo();
        QVERIFY(idle(*model));
        QStringList scripts;
        for (const QStringList &args : adb->argumentLists()) {
            if (isScript(args, phone, informationStart))
                scripts << args[3];
        }
        QCOMPARE(scripts.size(), 2);
        QVERIFY(scripts[0] != scripts[1]);
    }

    // The sections are split as before: each marker exactly once.
    void informationMarkers_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        // The test passes the same token to informationSections as a literal, so the two must be
        // changed together.
        const QString token = QStringLiteral("0123abcd");
        const QString memory = DeviceMonitor::marker(QStringLiteral("MEMORY"), token);
        const QString storage = DeviceMonitor::marker(QStringLiteral("STORAGE"), token);
        const QString good = informationOutput(token);
        // replace() and remove() change the string they are called on, so each row works on its
        // own copy of `good`.
        QTest::newRow("memory marker twice") << QString(good).replace(memory, memory + QStringLiteral("\n") + memory)
                                             << "Could not parse device information. Try again.";
        QTest::newRow("no memory marker") << QString(good).remove(memory) << "Could not parse device information. Try again.";
        // Here both markers carry a foreign token. The memory section is the one reported, as in
        // the row without a memory marker.
        QTest::newRow("another read's marker")
            << informationOutput(QStringLiteral("ffff0000")) << "Could not parse device information. Try again.";
        QTest::newRow("no storage marker") << QString(good).remove(storage)
                                           << "Could not parse device storage information. Try again.";
        QTest::newRow("both once") << good << QString();
    }

    void informationMarkers()
    {
        QFETCH(QString, output);
        QFETCH(QString, error);
        try {
            const auto sections = DeviceMonitor::informationSections(output, QStringLiteral("0123abcd"));
            // Reached when nothing was thrown, which is right just for the row that expects no
            // error. A row that expects one fails here, and a thrown error is compared with the
            // expected text in the handler.
            QVERIFY(error.isEmpty());
            QCOMPARE(sections.properties.value(QStringLiteral("ro.product.model")), QStringLiteral("Pixel 7"));
            QCOMPARE(sections.memory, QStringLiteral("\nMemTotal: 4000 kB\n\n"));
            QCOMPARE(sections.storage, QStringLiteral("\n/dev/dm 1000 400 600 40% /data\n"));
        } catch (const ADBError &failure) {
            QCOMPARE(failure.message(), error);
        }
    }

    // Old devices' tools fail on their own inside the reads of several: the
    // line then ends with that tool's status, on devices with and without
    // shell_v2. Only that tool's section is none; the rest is read.
    void oldToolsFailAlone_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("tool");  // the device-state file that breaks it
        QTest::addColumn<bool>("storage");
        QTest::addColumn<bool>("cpu");
        // Three tool cases for each of two kinds of device give six rows. The storage and cpu
        // columns say which section must still have a value.
        for (const bool legacy : {false, true}) {
            const char *kind = legacy ? "without shell_v2" : "shell_v2";
            QTest::addRow("%s: toolbox df", kind) << legacy << "df.toolbox" << false << true;
            QTest::addRow("%s: dumpsys cpuinfo fails", kind) << legacy << "dumpsys.cpuinfo.fails" << true << false;
            QTest::addRow("%s: every tool works", kind) << legacy << QString() << true << true;
        }
    }

    void oldToolsFailAlone()
    {
        QFETCH(bool, legacy);
        QFETCH(QString, tool);
        QFETCH(bool, storage);
        QFETCH(bool, cpu);
        deviceHolds(phone);
        if (!tool.isEmpty())
            adb->setDeviceValue(tool, QString());
        // Toolbox df prints its own columns for the paths it could read.
        if (tool == QLatin1String("df.toolbox"))
            adb->setDeviceValue(QStringLiteral("df"),
                                QStringLiteral("Filesystem Size Used Free Blksize\n/data 12.5G 5.1G 7.4G 4096\n"));
        if (legacy)
            adb->legacyShell();
        auto model = loadedPhone();
        QVERIFY(idle(*model));
        QCOMPARE(model->error(), OptionalString());
        QCOMPARE(model->status(), QStringLiteral("Read Device Info: done"));
        QCOMPARE(model->info().value("Manufacturer"), QStringLiteral("Google"));
        QCOMPARE(model->info().value("Model"), QStringLiteral("Pixel 7"));
        QCOMPARE(model->info().value("Android"), QStringLiteral("14"));
        QCOMPARE(model->memory(), OptionalCapacity(Capacity{4096000, 1024000}));
        QCOMPARE(model->storage(), storage ? OptionalCapacity(Capacity{1024000, 614400}) : OptionalCapacity());
        QCOMPARE(model->battery()->percent, 85);

        // The information load has filled both values. They are cleared so that what is checked
        // next can come only from refreshMetrics.
        model->setMemory(std::nullopt);
        model->setBattery(std::nullopt);
        runTask(model->refreshMetrics());
        QCOMPARE(model->memory(), OptionalCapacity(Capacity{4096000, 1024000}));
        QVERIFY(model->battery());
        QCOMPARE(model->battery()->percent, 85);
        QCOMPARE(bool(model->cpu()), cpu);
        // The line was sent as written; a device without shell_v2 gets it inside the trailer.
        const QList<QStringList> calls = adb->argumentLists();
        // The comparison with `legacy` works both ways: a device without shell_v2 needs a df call
        // that begins with "sh -c ", and one with shell_v2 needs a df call that does not.
        QVERIFY(std::any_of(calls.cbegin(), calls.cend(), [&](const QStringList &args) {
            return args.size() == 4 && args[3].contains(QStringLiteral("df -k /data"))
                && args[3].startsWith(QStringLiteral("sh -c ")) == legacy;
        }));
    }

    // A line that failed before its marks is still a failure, in the words of
    // the device or adb, whichever kind of device.
    void failedLineFailsTheRead_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::newRow("shell_v2") << false;
        QTest::newRow("without shell_v2") << true;
    }

    void failedLineFailsTheRead()
    {
        QFETCH(bool, legacy);
        // Every shell command fails with nothing on standard output, so there is no marker to
        // split at. The error must be adb's own line, not the message about unreadable
        // information.
        adb->on({"-s", phone, "shell", "**"}).err("error: closed\n").exit(1);
        if (legacy)
            adb->legacyShell();
        auto model = loadedPhone();
        QVERIFY(idle(*model));
        QCOMPARE(model->status(), QStringLiteral("Read Device Info: failed"));
        QCOMPARE(model->error(), OptionalString("error: closed\n"));
        QVERIFY(model->info().isEmpty());
    }

    // A device whose shell prints no markers fails the operation with the message.
    void unmarkedInformationFails()
    {
        // The command itself succeeds here, so the failure has to come from the parsing. Its text
        // is the one that informationSections gives when the memory marker is missing.
        adb->on({"-s", phone, "shell", "*"}).out(properties);
        auto model = loadedPhone();
        QVERIFY(idle(*model));
        QCOMPARE(model->error(), OptionalString("Could not parse device information. Try again."));
        QCOMPARE(model->status(), QStringLiteral("Read Device Info: failed"));
        QVERIFY(model->info().isEmpty());
    }

    void lateInformationIsDropped()
    {
        // Registered before deviceHolds so that this rule takes the information script and holds
        // it at the gate; the general rule would let it run straight through.
        adb->on({"-s", phone, "shell", "*"}).deviceSettings().gated(QStringLiteral("read"));
        deviceHolds(phone);
        auto model = newModel();
        model->setDevices({Device{phone, "device", phone, "USB"}, Device{"other", "device", "other", "USB"}});
        model->setSelected(phone);
        model->loadInfo();
        QVERIFY(waitUntil([&] { return adb->calls().size() == 1; }));  // the read is under way
        // The order makes the case: the read has started for the phone, the selection moves, and
        // then the gate opens. The operation still ends as done, but its values belong to a device
        // that is no longer selected.
        model->setSelected(QStringLiteral("other"));
        adb->openGate(QStringLiteral("read"));
        QVERIFY(idle(*model));
        QCOMPARE(model->status(), QStringLiteral("Read Device Info: done"));
        QVERIFY(model->info().isEmpty());
        QVERIFY(!model->memory() && !model->battery());
    }

    // A process of dumpsys cpuinfo may print anything, the old marker text too.
    void metrics()
    {
        deviceHolds(phone);
        // The marker-like lines stand before the TOTAL line, so a split at them would cut off the
        // processor total and shift the battery section.
        adb->setDeviceValue(QStringLiteral("dumpsys.cpuinfo"),
                            QStringLiteral("Load: 1.5 / 2.5 / 3.5\n__NERAV_CPU__\n__NERAV_BATTERY__\n"
                                           "12% TOTAL: 8% user + 4% kernel\n"));
        auto model = newModel();
        model->setDevices({Device{phone, "device", phone, "USB"}});
        model->setSelected(phone);
        runTask(model->refreshMetrics());
        QCOMPARE(model->memory(), OptionalCapacity(Capacity{4096000, 1024000}));
        QCOMPARE(model->battery()->percent, 85);
        QVERIFY(model->cpu());
        // The third of the three load figures.
        QCOMPARE(model->cpu()->load15, 3.5);
        QCOMPARE(scriptCalls(phone, metricsStart), 1);
    }

    void metricsWithoutMarkersChangeNothing()
    {
        adb->on({"-s", phone, "shell", "*"}).out("MemTotal: 4000 kB\n");
        auto model = newModel();
        model->setDevices({Device{phone, "device", phone, "USB"}});
        model->setSelected(phone);
        // A value that the answer cannot produce, since 4000 kB would give 4096000. It shows
        // whether any part of the unmarked answer was taken over.
        model->setMemory(Capacity{1, 1});
        runTask(model->refreshMetrics());
        QCOMPARE(model->memory(), OptionalCapacity(Capacity{1, 1}));
    }

    void diagnosis()
    {
        adb->on({"version"}).out("Android Debug Bridge version 1.0.41\nVersion 29.0.6\n");
        answerDevices({});
        auto model = newModel();
        model->diagnoseConnection();
        QVERIFY(idle(*model));
        // The report joins adb's path, its version text, the raw device list and the guidance for
        // an empty list, parted by blank lines. Both texts go into one arg() call, so a percent
        // sign inside the first is not taken for a place marker.
        QCOMPARE(model->diagnostics(),
                 QStringLiteral("ADB path: %1\n\nAndroid Debug Bridge version 1.0.41\nVersion 29.0.6\n\n"
                                "List of devices attached\n\n%2")
                     .arg(adb->path(), ConnectionGuidance::message({}).english()));
        QCOMPARE(model->status(), QStringLiteral("Connection Diagnostics: done"));
    }

    void pollingLeavesNoChildBehind()
    {
        answerDevices({phone + " device usb:1"});
        adb->on({"-s", phone, "shell", "getprop", "ro.build.characteristics"}).out("nosdcard");
        // This answer has no markers, so the information read cannot succeed, and the count of
        // running children must be 0 after a failed read too.
        adb->on({"-s", phone, "shell", "**"}).out("x");
        auto model = newModel();
        for (int i = 0; i < 5; ++i) {
            runTask(model->refresh(false));
            QVERIFY(idle(*model));
            // Checked after each poll and not once at the end, so a child left behind shows at the
            // poll that started it.
            QCOMPARE(ProcessRegistry::instance().runningCount(), 0);
        }
    }

    // An hour of idle polling on the home page (720 polls of the list and the
    // metrics, every 5 seconds) adds nothing to the audit log and writes nothing to
    // the settings. A shell-script adb keeps the 1440 commands quick; the metrics
    // change at every poll as a real device's do.
    void idleHourOfPollingWritesNothing()
    {
        QTemporaryDir tools;
        // Each start adds a line to the .calls file beside the script. For the two reads the
        // script defines shell functions named getprop, cat, df and dumpsys and then evaluates the
        // model's own text, which thus runs with these in place of real tools. The figures come
        // from the process number: 41234 gives n = 234, so 234 kB available, battery level 34 and
        // 34% processor time.
        const QString script = writeScript(tools.path(), QStringLiteral("adb"), QStringLiteral(R"(echo >> "$0.calls"
case "$*" in
"devices -l") printf 'List of devices attached\nR58M123\tdevice usb:1 model:Pixel_7\n' ;;
"-s R58M123 features") printf 'shell_v2\ncmd\n' ;;
"-s R58M123 shell getprop ro.build.characteristics") echo nosdcard ;;
"-s R58M123 shell dumpsys battery") printf 'present: true\nlevel: 85\nscale: 100\n' ;;
"-s R58M123 shell getprop;"*|"-s R58M123 shell cat /proc/meminfo;"*)
  n=$(($$ % 1000))
  getprop() { printf '[ro.product.model]: [Pixel 7]\n'; }
  cat() { printf 'MemTotal: 4000 kB\nMemAvailable: %d kB\n' $n; }
  df() { printf 'x 1000 400 600 40%% /data\n'; }
  dumpsys() { case "$1" in battery) printf 'level: %d\nscale: 100\n' $((n % 100)) ;; *) printf 'Load: 1 / 1 / 1\n%d%% TOTAL: 1%% user\n' $((n % 100)) ;; esac; }
  eval "$4" ;;
*) exit 1 ;;
esac
)"));
        // Counts the line breaks in the log, one per start of the script. A log that does not
        // exist yet counts as 0.
        const auto calls = [&] {
            QFile log(script + QStringLiteral(".calls"));
            return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : 0;
        };
        auto model = newModel(true, script);
        // The first poll selects the phone and loads its information, as recorded
        // user-visible operation; the idle hour starts after it.
        runTask(model->refresh(false));
        QVERIFY(idle(*model));
        QCOMPARE(model->info().value(QStringLiteral("Model")), QStringLiteral("Pixel 7"));
        // Pending writes of the log and the settings are brought to an end first, so that a late
        // write from the start-up cannot be mistaken for one made by the polling.
        model->auditor()->flush();
        AppSettings::store().sync();
        const QList<AuditEntry> entries = model->auditor()->entries();
        QCOMPARE(entries.size(), 2);  // the information script and the battery
        const QString settingsPath = AppSettings::store().fileName();
        // Reads the bytes on disk, because the settings object would answer from its memory and
        // hide whether the file was written.
        const auto settingsFile = [&] {
            QFile file(settingsPath);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray settingsBefore = settingsFile();
        const QDateTime writtenBefore = QFileInfo(settingsPath).lastModified();
        // A file that cannot be opened reads as empty both times and would make the later
        // comparison pass, so the first reading must have content.
        QVERIFY(!settingsBefore.isEmpty());
        QSignalSpy auditChanges(model->auditor(), &CommandAuditor::entriesChanged);
        QSignalSpy cpuChanges(model.get(), &AppModel::cpuChanged);
        const qsizetype callsBefore = calls();

        constexpr int polls = 720;
        for (int poll = 0; poll < polls; ++poll) {
            runTask(model->refresh(false));
            runTask(model->refreshMetrics());
        }
        QVERIFY(idle(*model));
        // Brings any change that the polling made in memory to the file before the file is
        // compared.
        AppSettings::store().sync();

        // 720 polls of two commands make 1440 starts. A repeated watch probe, battery read or
        // information load would raise the number.
        QCOMPARE(calls() - callsBefore, 2 * polls);  // every poll ran both commands
        // Guards against an empty proof: the metrics must have been parsed and have changed, or
        // the quiet log and settings would say little.
        QVERIFY(cpuChanges.count() > 1);
        QCOMPARE(auditChanges.count(), 0);
        QCOMPARE(model->auditor()->entries(), entries);
        QCOMPARE(settingsFile(), settingsBefore);
        // The time stamp also catches a rewrite with the same bytes, which the content comparison
        // cannot see.
        QCOMPARE(QFileInfo(settingsPath).lastModified(), writtenBefore);
    }
};

// The class with Q_OBJECT is defined in this source file, so moc's output is included right after.
// No GUI application is created, so the tests need no display.
QTEST_GUILESS_MAIN(DeviceMonitorTest)
#include "tst_devicemonitor.moc"
