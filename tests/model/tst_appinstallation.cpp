/*
 * Drives an AppModel against a scripted adb and checks how a local APK is read, matched with the
 * selected device and installed, alone or as a set. A single install has two phases:
 * prepareInstallation() leaves a preview holding the APK's metadata, the device's answers and the
 * state of the file, and installPrepared() uses that preview only while device and file are still
 * the ones checked. A test registers adb's answers first, starts an operation, waits for the model
 * to stop being busy, then compares status, error, package list and recorded adb calls. Refusals
 * are shown to start nothing by running a marker command and counting calls. The real adb is used
 * in one test, which is skipped where it is not installed.
 */
#include "APKParser.h"
#include "AppInstallation.h"
#include "AppModel.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {
// The device under test. Its value is part of the expected adb argument lists, so calls for any
// other device do not match them.
const QString serial = QStringLiteral("R58M123");
// A second, ready device that tests switch to while a preview or an install belongs to the first.
const QString other = QStringLiteral("emulator-5554");
const QString labelsID = QStringLiteral("com.nerav.fixture.labels");
// Built from `serial`, so it must stay below it: objects of one source file are initialised in the
// order they are written.
const QStringList userQuery = {"-s", serial, "shell", "am", "get-current-user"};

// Tests pass this path to the model and also expect it among adb's arguments, where it is compared
// as text, so both sides must build it here.
QString fixture(const QString &name)
{
    return QStringLiteral(NERAV_APK_FIXTURES) + QLatin1Char('/') + name;
}
}

// A local APK read for the package page, and checked against the selected device.
class AppInstallationTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // Returns at once when the model is not busy, so call it after starting an operation. It
    // relies on that call having set busy before returning. False means the operation was still
    // running after 10 seconds.
    bool idle() { return waitUntil([this] { return !model->busy(); }, 10000); }

    // Only the first device takes `state`; the second stays ready. Calling this again with
    // "offline" keeps the same serial selected but no longer usable, which is how a test unplugs
    // the device.
    void selectDevices(const QString &state = QStringLiteral("device"))
    {
        model->setDevices({Device{serial, state, "Pixel 7", "USB"}, Device{other, "device", "sdk", "Emulator"}});
        model->setSelected(serial);
    }

    // The check of `apk` on the selected, ready device (API 34), the sheet's preview set.
    bool checked(const QString &apk)
    {
        // The answer is registered before the check starts, because the check asks the device by
        // itself. Its lines are API level, release and density. Requiring API 34 below proves that
        // this answer was read, since a preview also exists when the query fails.
        adb->on(QStringList{"-s", serial} + AppInstallation::deviceQuery()).out("34\n14\nPhysical density: 420\n");
        model->prepareInstallation(QUrl::fromLocalFile(apk));
        return idle() && model->installation() && model->installation()->deviceAPI == 34;
    }

    // adb expects the flags between the command and the file. With the flag -r the result is -s,
    // R58M123, install, -r and the path. Lists are compared whole, so the order of the flags
    // counts too.
    QStringList installCall(const QStringList &flags, const QString &apk) const
    {
        return QStringList{"-s", serial, "install"} + flags + QStringList{apk};
    }

    // Whether nothing ran since `before` calls: a marker command started now is
    // the next call.
    bool nothingRanAfter(qsizetype before)
    {
        // The star stands for whichever serial is selected, because some callers have switched to
        // the second device by now.
        adb->on({"-s", "*", "marker"}).out("marked");
        if (!model->selected())
            model->setSelected(serial);   // the marker needs a device
        // The spy must exist before the command starts, or a quick finish would be missed and the
        // wait would time out.
        QSignalSpy finished(model.get(), &AppModel::operationFinished);
        model->command("Marker", {"marker"});
        if (!waitUntil([&] { return !finished.isEmpty(); }))
            return false;
        // With `before` at 1, exactly two calls must be recorded and the second must be the
        // marker. A stray call in between would make three. Callers therefore take `before` ahead
        // of the action they test.
        const auto calls = adb->argumentLists();
        return calls.size() == before + 1 && calls.last().last() == "marker";
    }

    // The app list of the selected device (user 0): com.a, com.z.
    void appList()
    {
        // Registers answers only; nothing runs until the model reads the list. The user number
        // answered here, 0, returns in the three package queries: all packages, the system ones
        // (-s) and the disabled ones (-d). The last two are empty, so both apps are enabled user
        // apps.
        adb->on(userQuery).out("0\n");
        adb->on({"-s", serial, "shell", "pm", "list", "packages", "--user", "0"}).out("package:com.a\npackage:com.z\n");
        adb->on({"-s", serial, "shell", "pm", "list", "packages", "-s", "--user", "0"}).out("");
        adb->on({"-s", serial, "shell", "pm", "list", "packages", "-d", "--user", "0"}).out("");
    }

private Q_SLOTS:
    // Qt Test calls this before each data row, so each row starts with a new model and no recorded
    // calls. The exact call counts in the tests depend on that.
    void init()
    {
        setUpFixture();
        makeModel();
    }

    // Runs after each row, failed ones included. A teardown that does not succeed fails the row.
    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    // Rows for the parser of the device query's output. Each value goes to the next column, so the
    // order of the values must follow the order of the columns.
    void deviceFacts_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<OptionalInteger>("api");
        QTest::addColumn<OptionalString>("release");
        QTest::addColumn<OptionalInteger>("density");
        // With 420 physical and 360 as override, the density in use is 360.
        QTest::newRow("override wins") << "34\n14\nPhysical density: 420\nOverride density: 360" << OptionalInteger(34)
                                       << OptionalString("14") << OptionalInteger(360);
        // The carriage returns must go, or the release would read as "14" plus an invisible
        // character and differ from "14".
        QTest::newRow("CR LF") << "34\r\n14\r\nPhysical density: 420\r\nOverride density: 360\r\n"
                               << OptionalInteger(34) << OptionalString("14") << OptionalInteger(360);
        // Lines count by position. If the blank second line were skipped, the density line would
        // move up and be taken for the release.
        QTest::newRow("empty release keeps its line") << "34\n\nPhysical density: 420" << OptionalInteger(34)
                                                      << OptionalString() << OptionalInteger(420);
        // Spaces around the number are dropped, and missing lines leave their values unset instead
        // of zero.
        QTest::newRow("one line") << " 34 " << OptionalInteger(34) << OptionalString() << OptionalInteger();
        // An API level that is no number stays unset without spoiling the release on the next
        // line.
        QTest::newRow("letter API") << "S\n14" << OptionalInteger() << OptionalString("14") << OptionalInteger();
        QTest::newRow("empty") << "" << OptionalInteger() << OptionalString() << OptionalInteger();
    }

    void deviceFacts()
    {
        QFETCH(QString, output);
        QFETCH(OptionalInteger, api);
        QFETCH(OptionalString, release);
        QFETCH(OptionalInteger, density);
        // Called on plain text, so these rows need neither a device nor an adb call.
        const auto facts = AppInstallation::deviceFacts(output);
        QCOMPARE(facts.api, api);
        QCOMPARE(facts.release, release);
        QCOMPARE(facts.density, density);
    }

    void prepareInstallation_data()
    {
        QTest::addColumn<QString>("state");   // of the selected device; empty: none selected
        QTest::addColumn<bool>("queryFails");
        QTest::addColumn<OptionalString>("previewSerial");
        QTest::addColumn<OptionalString>("previewModel");
        QTest::addColumn<OptionalInteger>("api");
        QTest::addColumn<OptionalString>("deviceError");
        QTest::addColumn<QString>("verdict");
        const QString noDevice = QStringLiteral("No device connected. Connect one and select the APK again.");
        QTest::newRow("ready") << "device" << false << OptionalString(serial) << OptionalString("Pixel 7")
                               << OptionalInteger(34) << OptionalString()
                               << "The device meets the minimum Android version requirement.";
        // A failing query still gives a preview bound to the device. adb's message is kept with
        // its final line break, which therefore also ends the verdict.
        QTest::newRow("query fails") << "device" << true << OptionalString(serial) << OptionalString("Pixel 7")
                                     << OptionalInteger() << OptionalString("error: closed\n")
                                     << "Could not read device: error: closed\n";
        // The device's name is kept but its serial is not, because an unauthorised device cannot
        // be asked anything. The verdict is then the same as with no device at all.
        QTest::newRow("unauthorised") << "unauthorized" << false << OptionalString() << OptionalString("Pixel 7")
                                      << OptionalInteger() << OptionalString() << noDevice;
        QTest::newRow("no device") << "" << false << OptionalString() << OptionalString() << OptionalInteger()
                                   << OptionalString() << noDevice;
    }

    void prepareInstallation()
    {
        QFETCH(QString, state);
        QFETCH(bool, queryFails);
        QFETCH(OptionalString, previewSerial);
        QFETCH(OptionalString, previewModel);
        QFETCH(OptionalInteger, api);
        QFETCH(OptionalString, deviceError);
        QFETCH(QString, verdict);
        // Registered for the rows without a usable device as well. There the count of calls
        // further down shows that the query was never sent.
        auto query = adb->on(QStringList{"-s", serial} + AppInstallation::deviceQuery());
        if (queryFails)
            query.err("error: closed\n").exit(1);
        else
            query.out("34\r\n14\r\nPhysical density: 420\r\n");
        if (!state.isEmpty()) {
            model->setDevices({Device{serial, state, "Pixel 7", "USB"}});
            model->setSelected(serial);
        }
        const QUrl url = QUrl::fromLocalFile(fixture("labels.apk"));
        model->prepareInstallation(url);
        QVERIFY(idle());
        // The status is "done" even in the row where the device query fails: the APK was read, and
        // the device's failure travels in the preview's deviceError.
        QCOMPARE(model->status(), "Read APK Requirements: done");
        // The APK is read without adb, so the only call is the device query, and it is made only
        // when the preview has a serial.
        QCOMPARE(adb->argumentLists().size(), previewSerial ? 1 : 0);
        QVERIFY(model->installation());
        const InstallationPreview &preview = *model->installation();
        QCOMPARE(preview.url, url);
        QCOMPARE(preview.metadata.package, "com.nerav.fixture.labels");
        QCOMPARE(preview.serial, previewSerial);
        QCOMPARE(preview.model, previewModel);
        QCOMPARE(preview.deviceAPI, api);
        // API level, release and density come from one answer, so a row without an API level
        // expects neither of the other two.
        QCOMPARE(preview.android, api ? OptionalString("14") : OptionalString());
        QCOMPARE(preview.density, api ? OptionalInteger(420) : OptionalInteger());
        // adb's words are kept as outside text.
        QCOMPARE(preview.deviceError ? OptionalString(preview.deviceError->english()) : OptionalString(), deviceError);
        // Both parts must hold in the failing row. In the other rows there is no error, and the
        // left side is false.
        QCOMPARE(preview.deviceError && preview.deviceError->isOutside(), queryFails);
        QCOMPARE(preview.versionResult().english(), verdict);
    }

    // The query ends with wm's status. An old device without wm, with or without
    // shell_v2, still gives its API level and release: the density is unknown,
    // the check opens and the APK installs. A query whose getprop gave nothing
    // and that failed is the device's failure.
    void queryOnOldDevices_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<bool>("wm");
        for (const bool legacy : {false, true}) {
            const char *kind = legacy ? "without shell_v2" : "shell_v2";
            QTest::addRow("%s: no wm", kind) << legacy << false;
            QTest::addRow("%s: wm", kind) << legacy << true;
        }
    }

    void queryOnOldDevices()
    {
        QFETCH(bool, legacy);
        QFETCH(bool, wm);
        // The answer has getprop's own form of a name and a value in brackets, so this also covers
        // finding API 21 and release 5.0.2 by property name among such lines.
        adb->setDeviceValue(QStringLiteral("getprop"),
                            QStringLiteral("[ro.build.version.sdk]: [21]\n[ro.build.version.release]: [5.0.2]\n"));
        adb->setDeviceValue(QStringLiteral("physical_density"), QStringLiteral("320"));
        if (!wm)
            adb->setDeviceValue(QStringLiteral("wm.missing"), QString());
        // The double star takes any number of further arguments, so all shell calls are answered
        // from the device values set above.
        adb->on({"-s", serial, "shell", "**"}).deviceSettings();
        adb->on({"-s", serial, "install", "**"}).out("Success\n");
        if (legacy)
            adb->legacyShell();
        selectDevices();
        model->prepareInstallation(QUrl::fromLocalFile(fixture("labels.apk")));
        QVERIFY(idle());
        QCOMPARE(model->status(), "Read APK Requirements: done");
        QVERIFY(model->installation());
        // A copy, because installPrepared() further down clears the installation the model holds.
        const InstallationPreview preview = *model->installation();
        QVERIFY(!preview.deviceError);
        QCOMPARE(preview.deviceAPI, OptionalInteger(21));
        QCOMPARE(preview.android, OptionalString("5.0.2"));
        // Without wm the density alone is unknown. It does not stop canInstall() from being true,
        // unlike a missing API level.
        QCOMPARE(preview.density, wm ? OptionalInteger(320) : OptionalInteger());
        QVERIFY(preview.canInstall());
        model->installPrepared();
        QVERIFY(idle());
        QCOMPARE(model->error(), OptionalString());
        QCOMPARE(model->status(), "Install APK: done");
        // Only the start of the call is compared here; installArguments() covers the flags and the
        // path.
        QCOMPARE(adb->argumentLists().last().mid(0, 3), (QStringList{"-s", serial, "install"}));

        // The second check has no properties to read. With wm present the query still succeeds, so
        // no device error is set. Without wm nothing was read and the query failed, so the error
        // carries the shell's words about wm.
        adb->setDeviceValue(QStringLiteral("getprop"), QString());
        model->prepareInstallation(QUrl::fromLocalFile(fixture("labels.apk")));
        QVERIFY(idle());
        QVERIFY(model->installation());
        QCOMPARE(bool(model->installation()->deviceError), !wm);
        if (!wm)
            QVERIFY(model->installation()->deviceError->english().contains(QStringLiteral("wm: not found")));
    }

    // A first line that is no number: the API level is not read, and the sheet
    // says so rather than judging.
    void queryWithoutAPILevel()
    {
        // adb succeeds here and the release is known, yet canInstall() must be false: without an
        // API level the APK's minimum cannot be compared.
        selectDevices();
        adb->on(QStringList{"-s", serial} + AppInstallation::deviceQuery()).out("S\n14\n");
        model->prepareInstallation(QUrl::fromLocalFile(fixture("labels.apk")));
        QVERIFY(idle());
        QVERIFY(model->installation());
        QCOMPARE(model->installation()->android, OptionalString("14"));
        QCOMPARE(model->installation()->versionResult().english(), "Could not read the device API level. Check again.");
        QVERIFY(!model->installation()->canInstall());
    }

    // The same bad file goes through both entry points, which differ in their operation name and
    // in what they leave behind.
    void unreadableAPK_data()
    {
        QTest::addColumn<bool>("check");
        QTest::newRow("inspection") << false;
        QTest::newRow("installation check") << true;
    }

    // The reader's error ends the operation; no details, no preview, no device query.
    void unreadableAPK()
    {
        QFETCH(bool, check);
        QTemporaryDir folder;
        QFile file(folder.filePath("notes.apk"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not an archive");
        // Closing writes out the buffered bytes, so the model reads the full text and not an empty
        // file.
        file.close();
        model->setDevices({Device{serial, "device", "Pixel 7", "USB"}});
        model->setSelected(serial);
        if (check)
            model->prepareInstallation(QUrl::fromLocalFile(file.fileName()));
        else
            model->parseAPK(QUrl::fromLocalFile(file.fileName()));
        QVERIFY(idle());
        QCOMPARE(model->status(), check ? "Read APK Requirements: failed" : "Inspect APK Package: failed");
        QVERIFY(model->error());
        QVERIFY(!model->installation());
        QVERIFY(!model->apkMetadata());
        // Inspection keeps the file name even though reading failed, while the installation check
        // never sets it.
        QCOMPARE(model->apkFilename(), check ? "" : "notes.apk");
        // A ready device is selected, so the empty call list shows that the APK is read first and
        // that its failure ends the check before the device is asked.
        QVERIFY(adb->argumentLists().isEmpty());
    }

    void parseAPK()
    {
        // Metadata from before is put in place, so the comparisons below show that the new result
        // replaces it. No device is selected, as inspection needs none.
        model->setApkMetadata(APKMetadata{});
        model->parseAPK(QUrl::fromLocalFile(fixture("text.apk")));
        QVERIFY(idle());
        QCOMPARE(model->status(), "Inspect APK Package: done");
        QCOMPARE(model->apkFilename(), "text.apk");
        QCOMPARE(model->apkMetadata()->package, "com.nerav.fixture.text");
        QCOMPARE(model->apkMetadata()->label, "Text Manifest");
    }

    // --- Installing the APK of the check ------------------------------------------------

    void installArguments_data()
    {
        // The first two options stand for -r and -g. By default only -r is passed, and with all
        // options off the path follows the command directly.
        QTest::addColumn<InstallOptions>("options");
        QTest::addColumn<QStringList>("flags");
        QTest::newRow("defaults") << InstallOptions() << QStringList{"-r"};
        QTest::newRow("all flags") << InstallOptions{true, true, true, true} << QStringList{"-r", "-g", "-d", "-t"};
        QTest::newRow("none") << InstallOptions{false, false, false, false} << QStringList{};
    }

    // The sheet closes (installation cleared) as the install starts, with the
    // options of that moment and the absolute path of the APK.
    void installArguments()
    {
        QFETCH(InstallOptions, options);
        QFETCH(QStringList, flags);
        selectDevices();
        QVERIFY(checked(fixture("labels.apk")));
        adb->on(installCall(flags, fixture("labels.apk"))).out("Success\n");
        // Set after the check on purpose: the options must be read when the install starts, not
        // stored in the preview.
        model->setInstallOptions(options);
        model->installPrepared();
        // Tested before waiting, because the preview must be gone as soon as the call returns and
        // not only when adb has finished.
        QVERIFY(!model->installation());
        QVERIFY(idle());
        QCOMPARE(model->status(), "Install APK: done");
        QCOMPARE(adb->argumentLists().last(), installCall(flags, fixture("labels.apk")));
    }

    void installOutcome_data()
    {
        // The exit code alone does not decide: a "Failure" line with exit 0 fails too, and so does
        // a "Failure" line that comes after "Success".
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QStringList>("listed");   // before the install
        QTest::addColumn<bool>("ok");
        const QStringList list{"com.a", "com.z"};
        QTest::newRow("streamed Success") << "Performing Streamed Install\r\nSuccess\r\n" << 0 << list << true;
        // The app is in the list already, so installing it again must not add a second entry.
        QTest::newRow("already listed") << "Success\n" << 0 << QStringList{"com.a", labelsID} << true;
        // Case matters here, while the install of a set also accepts "SUCCESS", as
        // multipleOutcome() shows.
        QTest::newRow("lower case") << "success\n" << 0 << list << false;
        QTest::newRow("failure, exit 0") << "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]\n" << 0 << list << false;
        QTest::newRow("failure, exit 1") << "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]\n" << 1 << list << false;
        // The word contains "success", so a search for that text anywhere in the output would
        // wrongly accept it.
        QTest::newRow("unsuccessful") << "Install unsuccessful\n" << 0 << list << false;
        QTest::newRow("Success, then Failure") << "Success\nFailure [INSTALL_FAILED_INTERNAL_ERROR]\n" << 0 << list
                                               << false;
    }

    // Success needs a line reading "Success" exactly; then the app joins the list
    // once, in order. Anything else fails with adb's words and the list unchanged.
    void installOutcome()
    {
        QFETCH(QString, output);
        QFETCH(int, exit);
        QFETCH(QStringList, listed);
        QFETCH(bool, ok);
        selectDevices();
        // The list and its user are set after selecting the device, because changing the selection
        // empties both.
        model->setPackages(listed);
        model->setPackageUserID(0);
        QVERIFY(checked(fixture("labels.apk")));
        adb->on(installCall({"-r"}, fixture("labels.apk"))).out(output).exit(exit);
        model->installPrepared();
        QVERIFY(idle());
        QCOMPARE(adb->argumentLists().last(), installCall({"-r"}, fixture("labels.apk")));
        if (ok) {
            QCOMPARE(model->status(), "Install APK: done");
            // Only the ends are trimmed; the line break inside the streamed output stays as adb
            // wrote it.
            QCOMPARE(model->output(), output.trimmed());
            QStringList expected = listed;
            // Position 1 is the sorted place: com.a, then com.nerav.fixture.labels, then com.z.
            if (!expected.contains(labelsID))
                expected.insert(1, labelsID);
            QCOMPARE(model->packages(), expected);
            QVERIFY(!model->error());
        } else {
            QCOMPARE(model->status(), "Install APK: failed");
            QVERIFY2(model->error().value_or(QString()).contains(output.trimmed()),
                     qPrintable(model->error().value_or(QString())));
            QCOMPARE(model->packages(), listed);
        }
        QVERIFY(!model->installation());
    }

    void installRefusals_data()
    {
        QTest::addColumn<QString>("apk");
        QTest::addColumn<QString>("change");   // after the check
        // These three rows change the selection or the device's state after a good check. The
        // preview names the device it was made for, so it may not be used on another one or on one
        // that is not ready.
        QTest::newRow("other device selected") << "labels.apk" << "select other";
        QTest::newRow("nothing selected") << "labels.apk" << "deselect";
        QTest::newRow("device unplugged") << "labels.apk" << "offline";
        // Nothing changes in this row. The API level is high enough, but a split cannot be
        // installed on its own, so canInstall() is false and the install refuses by the same path.
        QTest::newRow("split meeting the minimum") << "split_xxhdpi.apk" << "";
    }

    // The install refuses with the "changed" message, runs nothing and leaves
    // the preview (and so the sheet) in place.
    void installRefusals()
    {
        QFETCH(QString, apk);
        QFETCH(QString, change);
        selectDevices();
        QVERIFY(checked(fixture(apk)));
        const OptionalInstallation preview = model->installation();
        if (apk.startsWith("split")) {
            QCOMPARE(preview->versionResult().english(), "The device meets the minimum Android version requirement.");
            QVERIFY(!preview->canInstall());
        }
        if (change == "select other")
            model->setSelected(other);
        else if (change == "deselect")
            model->setSelected(std::nullopt);
        else if (change == "offline")
            selectDevices("offline");
        // The check has already made its own call, so the count is taken here and not assumed to
        // be zero.
        const qsizetype before = adb->argumentLists().size();
        model->installPrepared();
        // There is nothing to wait for: a refusal sets the error before the call returns and never
        // becomes busy.
        QCOMPARE(model->error(), OptionalString(AppInstallation::changedMessage()));
        QCOMPARE(model->installation(), preview);
        QVERIFY(!model->busy());
        model->setError(std::nullopt);
        QVERIFY(nothingRanAfter(before));
        // Compared again because the marker has run by now and, in the deselected row, the device
        // was selected again. Neither may drop the preview.
        QCOMPARE(model->installation(), preview);
    }

    void fileChangedAfterTheCheck_data()
    {
        // The rows run from an obvious swap to changes that size and modification time do not
        // show. Only the untouched file may be installed.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("installs");
        QTest::newRow("replaced by another file") << "replaced" << false;
        QTest::newRow("replaced by a copy of the same size and time") << "same-size copy" << false;
        QTest::newRow("touched") << "touched" << false;
        QTest::newRow("rewritten in place") << "rewritten" << false;
        QTest::newRow("rewritten in place, size and times restored") << "rewritten, times restored" << false;
        QTest::newRow("removed") << "removed" << false;
        QTest::newRow("unchanged") << "" << true;
    }

    // Install installs the file that was checked: any other file under its name
    // is refused, and the preview (so the sheet) stays.
    void fileChangedAfterTheCheck()
    {
        QFETCH(QString, change);
        QFETCH(bool, installs);
        QTemporaryDir folder;
        // Works on a copy in a temporary folder, so the shared fixture is never altered.
        const QString apk = folder.filePath("app.apk");
        QVERIFY(QFile::copy(fixture("labels.apk"), apk));
        selectDevices();
        QVERIFY(checked(apk));
        const OptionalInstallation preview = model->installation();
        // The third time is the inode's status-change time. Unlike the other two it cannot be set
        // by utimensat(), so it betrays a rewrite whose other times were put back.
        struct Times {
            timespec accessed, modified, changed;
        };
        // The fields keep nanoseconds but have other names on macOS. `info` starts zeroed, so a
        // path that cannot be read gives zero times.
        const auto timesOf = [](const QString &path) {
            struct stat info {};
            ::stat(QFile::encodeName(path).constData(), &info);
#if defined(Q_OS_MACOS)
            return Times{info.st_atimespec, info.st_mtimespec, info.st_ctimespec};
#else
            return Times{info.st_atim, info.st_mtim, info.st_ctim};
#endif
        };
        const auto timeOf = [&](const QString &path) { return timesOf(path).modified; };
        if (change == "replaced") {
            const QString other = folder.filePath("other.apk");
            QVERIFY(QFile::copy(fixture("text.apk"), other));
            // The old file is removed first because QFile::rename() does not overwrite an existing
            // one.
            QVERIFY(QFile::remove(apk) && QFile::rename(other, apk));
        } else if (change == "same-size copy") {
            const QString copy = folder.filePath("copy.apk");
            QVERIFY(QFile::copy(apk, copy));
            // The array holds the access time, then the modification time. Both get the original's
            // modification time, so the copy matches it in size and time but is another file.
            const timespec times[2] = {timeOf(apk), timeOf(apk)};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0), 0);
            QVERIFY(QFile::remove(apk) && QFile::rename(copy, apk));
            QCOMPARE(QFileInfo(apk).size(), QFileInfo(fixture("labels.apk")).size());
        } else if (change == "touched") {
            timespec later = timeOf(apk);
            // One second later, with contents and size untouched: a changed time alone is enough
            // to refuse.
            later.tv_sec += 1;
            const timespec times[2] = {later, later};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(apk).constData(), times, 0), 0);
        } else if (change == "rewritten") {
            QFile file(apk);
            // The same file grows by one byte. `file` closes at the end of this branch, so the
            // byte is on disk before the install is tried.
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.write("x") == 1);
        } else if (change == "rewritten, times restored") {
            const Times checkedTimes = timesOf(apk);
            // The status-change time moves with the kernel's clock tick: let it
            // pass the check's before the rewrite.
            const QString probe = folder.filePath("probe");
            // Each try empties and rewrites a separate probe file, closes it so that the byte is
            // written, and reads its new status-change time. The APK itself is left alone
            // meanwhile. Without this wait a rewrite within the same tick would get the time
            // already recorded, and no difference would be left to find.
            QVERIFY(waitUntil([&] {
                QFile touched(probe);
                if (!touched.open(QIODevice::WriteOnly) || touched.write("p") != 1)
                    return false;
                touched.close();
                const timespec changed = timesOf(probe).changed;
                return changed.tv_sec != checkedTimes.changed.tv_sec || changed.tv_nsec != checkedTimes.changed.tv_nsec;
            }));
            QFile file(apk);
            QVERIFY(file.open(QIODevice::ReadWrite));
            char last = 0;
            QVERIFY(file.seek(file.size() - 1) && file.getChar(&last));
            // Reading the byte moved the position to the end, so a second seek is needed or the
            // write would append. Inverting all bits guarantees a different byte, 0x00 becoming
            // 0xFF for example, while the size stays the same.
            QVERIFY(file.seek(file.size() - 1) && file.putChar(char(~last)));
            // Closed before the times are restored, since a later write of the buffer would move
            // the modification time again.
            file.close();
            const timespec times[2] = {checkedTimes.accessed, checkedTimes.modified};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(apk).constData(), times, 0), 0);
            // These comparisons check the setup itself: size and modification time must equal the
            // checked ones, or the row would pass for a simpler reason.
            QCOMPARE(QFileInfo(apk).size(), QFileInfo(fixture("labels.apk")).size());
            QCOMPARE(timeOf(apk).tv_sec, checkedTimes.modified.tv_sec);
            QCOMPARE(timeOf(apk).tv_nsec, checkedTimes.modified.tv_nsec);
        } else if (change == "removed") {
            QVERIFY(QFile::remove(apk));
        }
        const QStringList install = installCall({"-r"}, apk);
        // Registered in the refusing rows too; there the marker's count shows that it was never
        // used.
        adb->on(install).out("Success\n");
        const qsizetype before = adb->argumentLists().size();
        model->installPrepared();
        if (installs) {
            QVERIFY(!model->installation());
            QVERIFY(idle());
            QCOMPARE(model->status(), "Install APK: done");
            QCOMPARE(adb->argumentLists().mid(before), QList<QStringList>{install});
            return;
        }
        QCOMPARE(model->error(), OptionalString(AppInstallation::fileChangedMessage()));
        QCOMPARE(model->installation(), preview);
        model->setError(std::nullopt);
        QVERIFY(nothingRanAfter(before));
    }

    void installWithoutPreviewRefuses()
    {
        // No check was made, so there is no preview and no earlier call, and the count starts from
        // zero.
        selectDevices();
        model->installPrepared();
        QCOMPARE(model->error(), OptionalString(AppInstallation::changedMessage()));
        QVERIFY(nothingRanAfter(0));
    }

    void selectionChangeDuringInstall_data()
    {
        QTest::addColumn<QStringList>("selections");
        QTest::newRow("A to B") << QStringList{other};
        // Back on the first device the serial matches again, but the list that was loaded for it
        // is gone. Comparing serials alone would add the app to an empty list.
        QTest::newRow("A to B to A") << QStringList{other, serial};
    }

    // The list gains the app only while it is still this device's list for its
    // user: after a switch it belongs to another device or is not loaded.
    void selectionChangeDuringInstall()
    {
        QFETCH(QStringList, selections);
        selectDevices();
        model->setPackages({"com.a"});
        model->setPackageUserID(0);
        QVERIFY(checked(fixture("labels.apk")));
        // The fake adb holds its answer until the gate is opened, which keeps the install running
        // while the selection changes.
        adb->on(installCall({"-r"}, fixture("labels.apk"))).gatedStep("install", "Success\n");
        model->installPrepared();
        // Waits for adb to receive the install, so the switch falls during it and not before. The
        // check has already recorded a call, so there is a last entry to look at.
        QVERIFY(waitUntil([this] { return adb->argumentLists().last().contains("install"); }));
        for (const QString &selection : selections)
            model->setSelected(selection);
        adb->openGate("install");
        QVERIFY(idle());
        QCOMPARE(model->status(), "Install APK: done");
        // The install itself succeeds, but no list with only the new app may appear: it would look
        // like a full list of the device.
        QVERIFY(model->packages().isEmpty());
        QVERIFY(!model->packageUserID());
    }

    // Debian's adb, for a listed ready serial it does not know: adb's own
    // message, and the list unchanged.
    void realAdbInstallFails()
    {
        const PrivateAdbServer server;
        if (server.adbPath().isEmpty())
            QSKIP("adb is not installed");
        // Replaces the model made by init() with one that runs the real adb. The first argument is
        // the acknowledgement of risks that multipleRefusals() turns off.
        makeModel(true, server.adbPath());
        const QString unknown = QStringLiteral("nerav-no-such-device");
        model->setDevices({Device{unknown, "device", "Pixel 7", "USB"}});
        model->setSelected(unknown);
        model->setPackages({"com.a"});
        model->setPackageUserID(0);
        const QUrl url = QUrl::fromLocalFile(fixture("labels.apk"));
        const APKMetadata metadata = runTask(APKParser::inspect(url.toLocalFile()));
        // The preview is built by hand because a check of this unknown device could not give API
        // 34. The stamp must be taken from the same file, or the install would refuse before
        // reaching adb.
        model->setInstallation(InstallationPreview(url, metadata, unknown, QStringLiteral("Pixel 7"), 34,
                                                   QStringLiteral("14"), 420, {}, FileStamp::of(url.toLocalFile())));
        model->installPrepared();
        // Allows the real adb 60 seconds, more than the 10 of idle().
        QVERIFY(waitUntil([this] { return !model->busy(); }, 60000));
        QCOMPARE(model->status(), "Install APK: failed");
        const QString error = model->error().value_or(QString());
        // Only the serial and the word "adb" are required, so the test does not hang on adb's
        // exact wording.
        QVERIFY2(error.contains(unknown) && error.contains(QStringLiteral("adb")), qPrintable(error));
        QCOMPARE(model->packages(), QStringList{"com.a"});
    }

    // --- Installing a set of APK files --------------------------------------------------

    void multipleOutcome_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("line");
        // A set succeeds or fails as a whole, so there is one line for both files, giving their
        // names without folders. On failure adb's words follow.
        QTest::newRow("Success") << "Success\n" << 0 << "[OK] labels.apk, chain.apk";
        QTest::newRow("SUCCESS") << "SUCCESS\n" << 0 << "[OK] labels.apk, chain.apk";
        QTest::newRow("Failure") << "Failure [INSTALL_FAILED_MISSING_SPLIT]\n" << 0
                                 << "[FAILED] labels.apk, chain.apk — Failure [INSTALL_FAILED_MISSING_SPLIT]";
        QTest::newRow("unsuccessful") << "Install unsuccessful" << 0
                                      << "[FAILED] labels.apk, chain.apk — Install unsuccessful";
        QTest::newRow("exit 1") << "adb: failed to finalize session\n" << 1
                                << "[FAILED] labels.apk, chain.apk — adb: failed to finalize session";
    }

    // The APK files in the panel's order, in one run; the other files left out.
    // The app list is read again only after an OK line, once busy is released.
    void multipleOutcome()
    {
        QFETCH(QString, output);
        QFETCH(int, exit);
        QFETCH(QString, line);
        const bool ok = line.startsWith("[OK]");
        selectDevices();
        appList();
        // The text file between the two APKs is missing here because it must be left out. The
        // flags -r and -g come from the two options set to true below.
        const QStringList install{"-s", serial, "install-multiple", "-r", "-g", fixture("labels.apk"),
                                  fixture("chain.apk")};
        adb->on(install).out(output).exit(exit);
        model->setInstallOptions(InstallOptions{true, true, false, false});
        QStringList statuses;
        // Ends the connection: declared after `statuses`, it is destroyed first, so the lambda
        // cannot write to a list that no longer exists. The model lives on until cleanup().
        const QObject context;
        connect(model.get(), &AppModel::statusChanged, &context, [&] { statuses << model->status(); });
        model->installMultipleAPKs({QUrl::fromLocalFile(fixture("labels.apk")), QUrl::fromLocalFile("/x/notes.txt"),
                                    QUrl::fromLocalFile(fixture("chain.apk"))});
        // Looks in the recorded statuses, because after a success the reading of the app list
        // follows and replaces the current status.
        QVERIFY(waitUntil([&] { return statuses.contains("Install Split APK: done"); }, 10000));
        // The booleans become numbers: a success gives "1 succeeded / 0 failed". The count is of
        // sets, not of files.
        const QString report = QStringLiteral("Split APK install: %1 succeeded / %2 failed\n").arg(ok).arg(!ok) + line;
        QCOMPARE(model->batchReport(), report);
        QCOMPARE(model->output(), report);
        QCOMPARE(adb->argumentLists().value(0), install);
        if (ok) {
            QVERIFY(waitUntil([this] { return model->status() == "Read App List: done"; }));
            QCOMPARE(adb->argumentLists().value(1), userQuery);
            // One entry only: the list is read a single time for the whole set.
            QCOMPARE(statuses.filter("Read App List: done").size(), 1);
            QCOMPARE(model->packages(), (QStringList{"com.a", "com.z"}));
        } else {
            QVERIFY(idle());
            QVERIFY(nothingRanAfter(1));
        }
    }

    // A switch while the set installs: the new device's list is not read again
    // for an install that did not touch it.
    void multipleAfterSwitchReloadsNothing()
    {
        selectDevices();
        appList();
        const QStringList install{"-s", serial, "install-multiple", "-r", fixture("labels.apk"), fixture("chain.apk")};
        adb->on(install).gatedStep("install", "Success\n");
        model->installMultipleAPKs({QUrl::fromLocalFile(fixture("labels.apk")), QUrl::fromLocalFile(fixture("chain.apk"))});
        // The install must have reached adb before the switch, or the set might never start for
        // the first device.
        QVERIFY(waitUntil([&] { return adb->argumentLists().contains(install); }));
        model->setSelected(other);
        adb->openGate("install");
        QVERIFY(idle());
        // The switch does not alter the result: the set was installed on the device it was started
        // for.
        QVERIFY(model->batchReport().startsWith("Split APK install: 1 succeeded / 0 failed"));
        QVERIFY(nothingRanAfter(1));
    }

    void missingBase_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("two splits") << false;
        QTest::newRow("a split and an unreadable file") << true;
    }

    // Splits without their base are reported before anything runs; a file that
    // cannot be read leaves the judgement to adb.
    void missingBase()
    {
        QFETCH(bool, unreadable);
        QTemporaryDir folder;
        const QString first = folder.filePath("a.apk");
        const QString second = folder.filePath("b.apk");
        // In the first row both files are copies of the same split, so the set has two splits and
        // no base. In the second, one file holds plain text, and its kind cannot be known.
        QVERIFY(QFile::copy(fixture("split_xxhdpi.apk"), first));
        if (unreadable) {
            QFile file(second);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not an archive") > 0);
        } else {
            QVERIFY(QFile::copy(fixture("split_xxhdpi.apk"), second));
        }
        selectDevices();
        adb->on({"-s", serial, "install-multiple", "-r", first, second})
            .out("Failure [INSTALL_FAILED_MISSING_SPLIT]\n");
        model->installMultipleAPKs({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        QVERIFY(idle());
        // "done" even though the set failed: for a set, the failure is told in the report and not
        // by the status.
        QCOMPARE(model->status(), "Install Split APK: done");
        if (unreadable) {
            // The unreadable file is still passed on, in its place, and adb's refusal ends up in
            // the report.
            QCOMPARE(adb->argumentLists(),
                     QList<QStringList>{QStringList({"-s", serial, "install-multiple", "-r", first, second})});
            QVERIFY(model->batchReport().contains("INSTALL_FAILED_MISSING_SPLIT"));
        } else {
            QCOMPARE(model->batchReport(), "Split APK install: 0 succeeded / 1 failed\n"
                                           "[FAILED] a.apk, b.apk — 0 base APK(s) · 2 split APK(s)");
            QVERIFY(nothingRanAfter(0));
        }
    }

    void multipleRefusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("error");
        const QStringList two{fixture("labels.apk"), fixture("chain.apk")};
        QTest::newRow("no device") << "no device" << two << "Select a connected device first.";
        QTest::newRow("not ready") << "unauthorized" << two << "Select a connected device first.";
        // Choosing files of which none is an APK and choosing nothing at all give different
        // messages.
        QTest::newRow("no APK file") << "" << QStringList{"/x/notes.txt"} << "Only .apk files can be installed.";
        QTest::newRow("empty") << "" << QStringList{} << "Select at least one APK file.";
        // An empty text means that the refusal is silent: no error is set for a busy model, an
        // open risk prompt or risks not acknowledged.
        QTest::newRow("busy") << "busy" << two << "";
        QTest::newRow("risk prompt") << "risk prompt" << two << "";
        QTest::newRow("risks not acknowledged") << "unacknowledged" << two << "";
    }

    void multipleRefusals()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, files);
        QFETCH(QString, error);
        // Comes before the devices are set, because it makes a new model and the old one's devices
        // would be lost.
        if (situation == "unacknowledged")
            makeModel(false);
        if (situation == "unauthorized")
            selectDevices("unauthorized");
        else if (situation != "no device")
            selectDevices();
        // Set by hand with no operation behind it, so it stays until the test clears it.
        if (situation == "busy")
            model->setBusy(true);
        if (situation == "risk prompt")
            model->setRiskPrompt(RiskPrompt());
        QList<QUrl> urls;
        for (const QString &file : files)
            urls << QUrl::fromLocalFile(file);
        model->installMultipleAPKs(urls);
        QCOMPARE(model->error().value_or(QString()), error);
        // A refusal must neither start an operation nor end the busy state of another.
        QCOMPARE(model->busy(), situation == "busy");
        QVERIFY(model->batchReport().isEmpty());
        if (situation == "unacknowledged") {
            // The marker would be refused too: the refusal starts nothing at once.
            QVERIFY(adb->argumentLists().isEmpty());
            return;
        }
        // Both blocks are lifted, or the marker command itself would be refused and the count
        // could not be made.
        model->setBusy(false);
        model->setRiskPrompt(std::nullopt);
        QVERIFY(nothingRanAfter(0));
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source and
// not in a header.
QTEST_MAIN(AppInstallationTest)
#include "tst_appinstallation.moc"
