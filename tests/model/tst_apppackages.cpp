#include "ADBError.h"
#include "AppFreezing.h"
#include "AppModel.h"
#include "AppPackages.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The device under test. The second serial is there so that a test can move the selection while a
// command for the first is still running.
const QString serial = QStringLiteral("R58M123");
const QString other = QStringLiteral("emulator-5554");

// Builds the whole argument list, used both as a rule and as an expectation. The options go before
// --user: list({"-d"}, "10") ends in "packages", "-d", "--user", "10". The order matters because
// argument lists are compared element by element.
QStringList list(const QStringList &options, const QString &user = QStringLiteral("0"))
{
    return QStringList{"-s", serial, "shell", "pm", "list", "packages"} + options + QStringList{"--user", user};
}

// Asked at the start of a load and again before a change, so a test that needs two different
// answers scripts it twice.
const QStringList userQuery = {"-s", serial, "shell", "am", "get-current-user"};

// Lets an expected value be written as a list and compared without regard to order.
StringSet set(const QStringList &ids)
{
    return StringSet(ids.cbegin(), ids.cend());
}
}

// The app list, disabling and enabling (single and batch, read back from the
// device) and uninstalling, against a stand-in that keeps its package sets.
class AppPackagesTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // The device: "all", "system" and "disabled" sets; the change commands move
    // the ID in and out of "disabled"; uninstall takes it out of "all".
    void statefulDevice(const QString &user = QStringLiteral("0"))
    {
        // com.c starts out disabled, so the same device serves for enabling an app, disabling one
        // that is already disabled and disabling a fresh one.
        adb->setMembers("all", {"com.a", "com.b", "com.c", "com.system"});
        adb->setMembers("system", {"com.system"});
        adb->setMembers("disabled", {"com.c"});
        // The rules carry the user number, so a command sent for another user does not match them.
        adb->on(list({}, user)).printsSet("all");
        adb->on(list({"-s"}, user)).printsSet("system");
        adb->on(list({"-d"}, user)).printsSet("disabled");
        // The closing * accepts any package ID. After "com.a" is disabled, the next list with -d
        // prints com.a and com.c.
        adb->on({"-s", serial, "shell", "pm", "disable-user", "--user", user, "*"})
            .addsTo("disabled")
            .out("Package new state: disabled-user");
        adb->on({"-s", serial, "shell", "pm", "enable", "--user", user, "*"})
            .removesFrom("disabled")
            .out("Package new state: enabled");
        // The serial is left open because the marker matters only as an entry in the call log.
        adb->on({"-s", "*", "marker"}).out("marked");
    }

    void selectDevice(const QString &state = QStringLiteral("device"))
    {
        // A second call with another state replaces the list, which is how a device whose apps are
        // already loaded is made offline. The other device stays ready in either case.
        model->setDevices({Device{serial, state, "Pixel 7", "USB"}, Device{other, "device", "sdk", "Emulator"}});
        model->setSelected(serial);
    }


    // Loads the lists (user 0) through the stand-in.
    bool loaded()
    {
        // Needs a rule that answers the user query with 0. idle() is also true after a failed
        // load, so the user number is checked too: a failed load leaves it unset.
        model->loadPackages();
        return idle() && model->packageUserID() == 0;
    }

    // Whether nothing ran since `before` calls: a marker command started now is
    // the next call (an operation wrongly started earlier would hold busy or show
    // first).
    bool nothingRanAfter(qsizetype before)
    {
        // Attached before the command starts, so that the end signal cannot be missed.
        QSignalSpy finished(model.get(), &AppModel::operationFinished);
        model->command("Marker", {"marker"});
        if (!waitUntil([&] { return !finished.isEmpty(); }))
            return false;
        // Both conditions are needed. After a load of four calls the log must hold exactly five
        // with the marker last; an operation that had run in between would make it longer.
        const auto calls = adb->argumentLists();
        return calls.size() == before + 1 && calls.last().last() == "marker";
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test calls init() and cleanup() around every data row, so no rule, selection or call
        // log passes from one row to the next.
        setUpFixture();
        makeModel();
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    // --- Reading the list ------------------------------------------------------------

    void loadReadsUserThenThreeLists()
    {
        // The line ending has to be dropped before the number is parsed. User 10 instead of 0
        // shows that the number read here is really passed on to the three lists.
        adb->on(userQuery).out("10\r\n");
        statefulDevice("10");
        selectDevice();
        model->loadPackages();
        QVERIFY(idle());
        QCOMPARE(model->status(), "Read App List: done");
        QCOMPARE(adb->argumentLists(),
                 (QList<QStringList>{userQuery, list({}, "10"), list({"-s"}, "10"), list({"-d"}, "10")}));
        // The packages are compared in order, the system and disabled ones as sets.
        QCOMPARE(model->packages(), (QStringList{"com.a", "com.b", "com.c", "com.system"}));
        QCOMPARE(model->systemPackages(), set({"com.system"}));
        QCOMPARE(model->frozenPackages(), set({"com.c"}));
        QCOMPARE(model->packageUserID(), 10);
    }

    // Nothing is published unless every command succeeded; a bad user number stops
    // before any list.
    void loadFailures_data()
    {
        QTest::addColumn<QString>("userOutput");
        QTest::addColumn<bool>("systemListFails");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("commands");
        const QString userError = AppFreezing::userErrorMessage();
        // Three commands are the user query, the full list and the failing system list. The
        // disabled list is not asked for after a failure.
        QTest::newRow("second list fails") << "0" << true << "error: device offline\n" << 3;
        QTest::newRow("letters") << "abc" << false << userError << 1;
        QTest::newRow("negative") << "-1" << false << userError << 1;
        QTest::newRow("fraction") << "1.5" << false << userError << 1;
        QTest::newRow("empty") << "" << false << userError << 1;
        // Twenty digits, above 18446744073709551615, the largest unsigned 64-bit value: the number
        // must be refused, not wrapped round to some other user.
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << false << userError << 1;
    }

    void loadFailures()
    {
        QFETCH(QString, userOutput);
        QFETCH(bool, systemListFails);
        QFETCH(QString, error);
        QFETCH(int, commands);
        adb->on(userQuery).out(userOutput);
        // Has to come before statefulDevice(), whose working rule for the same list would
        // otherwise answer.
        if (systemListFails)
            adb->on(list({"-s"})).err("error: device offline\n").exit(1);
        statefulDevice();
        selectDevice();
        model->setPackages({"kept"});
        model->setSystemPackages(set({"kept"}));
        model->setFrozenPackages(set({"kept"}));
        model->loadPackages();
        QVERIFY(idle());
        QCOMPARE(model->status(), "Read App List: failed");
        QCOMPARE(model->error().value_or(QString()), error);
        QCOMPARE(adb->argumentLists().size(), commands);
        QCOMPARE(model->packages(), QStringList{"kept"});
        QCOMPARE(model->systemPackages(), set({"kept"}));
        QCOMPARE(model->frozenPackages(), set({"kept"}));
        // The user number follows the same rule as the lists. While it is unset, setFrozen()
        // refuses to run.
        QVERIFY(!model->packageUserID());
    }

    void loadDropsResultsAfterSelectionChange()
    {
        adb->on(userQuery).out("0");
        // The gate holds the second of the three lists, so the selection can change in the middle
        // of a load.
        adb->on(list({"-s"})).gatedStep("system", "package:com.system\n");
        statefulDevice();
        selectDevice();
        model->loadPackages();
        // Waits for the call itself: by then the user query and the full list have been answered
        // for the first device, and there are results to drop.
        QVERIFY(waitUntil([this] { return adb->argumentLists().contains(list({"-s"})); }));
        model->setSelected(other);
        adb->openGate("system");
        QVERIFY(idle());
        // Dropping the results is not a failure. The operation ends as done and the newly selected
        // device is left with empty lists and no user number.
        QCOMPARE(model->status(), "Read App List: done");
        QVERIFY(model->packages().isEmpty());
        QVERIFY(model->systemPackages().isEmpty() && model->frozenPackages().isEmpty());
        QVERIFY(!model->packageUserID());
    }

    // --- One app --------------------------------------------------------------------

    void setFrozen_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("frozen");
        QTest::addColumn<QString>("device");  // how the device answers the change
        QTest::addColumn<QString>("error");   // empty: done
        QTest::addColumn<QStringList>("frozenAfter");
        // The template's last three characters are cut off to make room for the device's own
        // words.
        const QString unreached = AppFreezing::unreachedTemplate().chopped(3);
        QTest::newRow("disable") << "com.a" << true << "obeys" << "" << QStringList{"com.a", "com.c"};
        // The requested state already holds, and the result is still done: what counts is the
        // state read back, not whether it changed.
        QTest::newRow("already disabled") << "com.c" << true << "obeys" << "" << QStringList{"com.c"};
        QTest::newRow("enable") << "com.c" << false << "obeys" << "" << QStringList{};
        QTest::newRow("policy ignores it") << "com.a" << true << "ignores" << unreached + "ignored by policy"
                                           << QStringList{"com.c"};
        // In this row and the next the operation stops at the user query, so the change is not
        // sent and the set stays as loaded.
        QTest::newRow("user switched") << "com.a" << true << "user 10" << AppPackages::userChangedMessage()
                                       << QStringList{"com.c"};
        QTest::newRow("user unreadable") << "com.a" << true << "user junk" << AppFreezing::userErrorMessage()
                                         << QStringList{"com.c"};
        QTest::newRow("read-back fails") << "com.a" << true << "read fails" << "error: closed\n"
                                         << QStringList{"com.c"};
    }

    void setFrozen()
    {
        QFETCH(QString, id);
        QFETCH(bool, frozen);
        QFETCH(QString, device);
        QFETCH(QString, error);
        QFETCH(QStringList, frozenAfter);
        adb->on(userQuery).out("0").times(1);  // the list's read
        // Answers the queries after the load. "10" is a valid number that differs from the loaded
        // 0, while "junk" is no number at all; the two lead to different errors.
        adb->on(userQuery).out(device == "user 10" ? "10" : device == "user junk" ? "junk" : "0");
        // Used up by the load, so in the "read fails" row the next rule meets the read-back. In
        // the other rows the read-back goes on to the rule in statefulDevice().
        adb->on(list({"-d"})).printsSet("disabled").times(1);
        if (device == "read fails")
            adb->on(list({"-d"})).err("error: closed\n").exit(1);
        // Prints words but does not touch the set, so the command looks successful and only the
        // read-back shows that com.a is still enabled.
        if (device == "ignores")
            adb->on({"-s", serial, "shell", "pm", "disable-user", "--user", "0", id}).out("ignored by policy");
        statefulDevice();
        selectDevice();
        QVERIFY(loaded());
        // The load has made its four calls by now; what mid(before) returns further down belongs
        // to the change alone.
        const qsizetype before = adb->argumentLists().size();

        model->setFrozen(id, frozen);
        QVERIFY(idle());
        const QString title = frozen ? "Disable App" : "Enable App";
        QCOMPARE(model->status(), title + (error.isEmpty() ? ": done" : ": failed"));
        QCOMPARE(model->error().value_or(QString()), error);
        QCOMPARE(model->frozenPackages(), set(frozenAfter));
        const auto calls = adb->argumentLists().mid(before);
        QCOMPARE(calls.first(), userQuery);
        // A single call means that the operation stopped at the user query, as the two rows whose
        // device begins with "user" must.
        const bool changeRan = calls.size() > 1;
        QCOMPARE(changeRan, !device.startsWith("user"));
        if (changeRan)
            QCOMPARE(calls.at(1), (QStringList{"-s", serial} + AppFreezing::command(id, frozen, 0)));
        if (error.isEmpty())
            QVERIFY(model->output().startsWith("Package new state"));
    }

    void setFrozenPublishesOnlyForTheSameDevice()
    {
        adb->on(userQuery).out("0");
        // The gate keeps the change running while the selection moves to the other device.
        adb->on({"-s", serial, "shell", "pm", "disable-user", "--user", "0", "com.a"})
            .gatedStep("change", "Package new state: disabled-user")
            .addsTo("disabled");
        statefulDevice();
        selectDevice();
        QVERIFY(loaded());
        model->setFrozen("com.a", true);
        // Waiting for the disable command makes sure that the selection changes after the user
        // check and before the read-back.
        QVERIFY(waitUntil([this] { return adb->argumentLists().last().contains("disable-user"); }));
        model->setSelected(other);
        adb->openGate("change");
        QVERIFY(idle());
        // The change still ends as done for the device it was sent to. Neither its set nor its
        // output may appear under the device now selected.
        QCOMPARE(model->status(), "Disable App: done");
        QVERIFY(model->frozenPackages().isEmpty());
        QVERIFY(model->output().isEmpty());
    }

    // Refused before anything runs: the guards, and an invalid ID with its error.
    void setFrozenRefusals_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("invalid ID") << "invalid ID";
        QTest::newRow("no user read") << "no user";
        QTest::newRow("device not ready") << "offline";
        QTest::newRow("busy") << "busy";
        QTest::newRow("risk prompt") << "risk prompt";
    }

    void setFrozenRefusals()
    {
        QFETCH(QString, refusal);
        adb->on(userQuery).out("0");
        statefulDevice();
        selectDevice();
        QVERIFY(loaded());
        // The condition is applied after a successful load, so it alone can be the cause of the
        // refusal. With the semicolon, the device's shell would read the ID as two commands.
        QString id = "com.a";
        if (refusal == "invalid ID")
            id = "com.a;reboot";
        else if (refusal == "no user")
            model->setPackageUserID(std::nullopt);
        else if (refusal == "offline")
            selectDevice("offline");
        else if (refusal == "busy")
            model->setBusy(true);
        else
            model->setRiskPrompt(RiskPrompt());
        const qsizetype before = adb->argumentLists().size();
        model->setFrozen(id, true);
        // A batch checks its IDs one by one, in its report.
        if (refusal != "invalid ID")
            model->setFrozenBatch({id}, true);
        QCOMPARE(model->error().value_or(QString()), refusal == "invalid ID" ? "Invalid package ID." : "");
        // The marker is itself an operation and would be refused while busy or with a risk prompt
        // showing. An offline device or an unset user number does not hold it back.
        model->setBusy(false);
        model->setRiskPrompt(std::nullopt);
        QVERIFY(nothingRanAfter(before));
    }

    // --- Several apps ---------------------------------------------------------------

    void batch_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("frozen");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("frozenAfter");
        const QString unverified = AppPackages::unverifiedMessage();
        QTest::newRow("empty list") << QStringList{} << true << "obeys" << QStringList{"Disable apps: 0 succeeded / 0 failed"}
                                    << QStringList{"com.c"};
        QTest::newRow("invalid ID, then the rest")
            << QStringList{"bad-id", "com.a"} << true << "obeys"
            << QStringList{"Disable apps: 1 succeeded / 1 failed", "[FAILED] bad-id — Invalid package ID.",
                           "[OK] com.a — Package new state: disabled-user"}
            << QStringList{"com.a", "com.c"};
        QTest::newRow("ignored, with output")
            << QStringList{"com.a"} << true << "ignores"
            << QStringList{"Disable apps: 0 succeeded / 1 failed", "[FAILED] com.a — ignored by policy"}
            << QStringList{"com.c"};
        // With no output to quote, the report falls back to a fixed sentence.
        QTest::newRow("ignored, no output")
            << QStringList{"com.c"} << false << "ignores silently"
            << QStringList{"Enable apps: 0 succeeded / 1 failed",
                           "[FAILED] com.c — The device did not reach the requested state."}
            << QStringList{"com.c"};
        QTest::newRow("read-back fails, disable")
            << QStringList{"com.a", "com.b"} << true << "read-back fails"
            << QStringList{"Disable apps: 0 succeeded / 2 failed", "[FAILED] com.a — " + unverified,
                           "[FAILED] com.b — " + unverified}
            << QStringList{"com.c"};
        QTest::newRow("read-back fails, enable")
            << QStringList{"com.c"} << false << "read-back fails"
            << QStringList{"Enable apps: 0 succeeded / 1 failed", "[FAILED] com.c — " + unverified}
            << QStringList{"com.c"};
        // com.new is not known from the load. It appears because the batch publishes what it
        // reads, even when no app was changed.
        QTest::newRow("every command fails")
            << QStringList{"com.a", "com.b"} << true << "commands fail"
            << QStringList{"Disable apps: 0 succeeded / 2 failed", "[FAILED] com.a — error: closed",
                           "[FAILED] com.b — error: closed"}
            << QStringList{"com.c", "com.new"};
        QTest::newRow("first read fails too")
            << QStringList{"com.a"} << true << "every read fails"
            << QStringList{"Disable apps: 0 succeeded / 1 failed", "[FAILED] com.a — " + unverified}
            << QStringList{"com.c"};
    }

    void batch()
    {
        QFETCH(QStringList, ids);
        QFETCH(bool, frozen);
        QFETCH(QString, device);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, frozenAfter);
        adb->on(userQuery).out("0");
        // The load uses one good read and the batch's first read the second, so with 2 the
        // read-back is the first to fail. With 1, the batch's first read fails already.
        adb->on(list({"-d"})).printsSet("disabled").times(device == "every read fails" ? 1 : 2);
        // "commands fail" does not end in "fails", so that row keeps working reads.
        if (device.endsWith("fails"))
            adb->on(list({"-d"})).err("error: closed\n").exit(1);
        // ** covers all remaining arguments, here --user, the number and the ID.
        if (device == "commands fail")
            adb->on({"-s", serial, "shell", "pm", "disable-user", "**"}).err("error: closed\n").exit(1);
        if (device == "ignores")
            adb->on({"-s", serial, "shell", "pm", "disable-user", "**"}).out("ignored by policy");
        if (device == "ignores silently")
            adb->on({"-s", serial, "shell", "pm", "enable", "**"});
        statefulDevice();
        selectDevice();
        QVERIFY(loaded());
        // Changed behind the model's back: the batch's first read is the one that counts.
        adb->setMembers("disabled", device == "commands fail" ? QStringList{"com.c", "com.new"} : QStringList{"com.c"});
        const qsizetype before = adb->argumentLists().size();

        model->setFrozenBatch(ids, frozen);
        QVERIFY(idle());
        // A batch ends as done even when every app in it failed; the failures stand in the report.
        QCOMPARE(model->status(), frozen ? "Disable Apps: done" : "Enable Apps: done");
        QCOMPARE(model->batchReport(), lines.join('\n'));
        QCOMPARE(model->output(), model->batchReport());
        QCOMPARE(model->frozenPackages(), set(frozenAfter));
        const auto calls = adb->argumentLists().mid(before);
        QCOMPARE(calls.at(0), userQuery);
        QCOMPARE(calls.at(1), list({"-d"}));
        // Nothing was changed, so nothing is read back: the user query and the first list are the
        // whole run.
        if (ids.isEmpty())
            QCOMPARE(calls.size(), 2);
    }

    // --- Uninstalling ---------------------------------------------------------------

    void uninstall_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("removed");
        // No row sets an exit status, so the tool's words alone decide. The comparison is exact,
        // which is why "success" counts as a failure.
        QTest::newRow("Success") << "Success" << true;
        QTest::newRow("failure reason") << "Failure [DELETE_FAILED_INTERNAL_ERROR]" << false;
        QTest::newRow("lower-case success") << "success" << false;
    }

    void uninstall()
    {
        QFETCH(QString, answer);
        QFETCH(bool, removed);
        adb->on(userQuery).out("0");
        adb->on({"-s", serial, "uninstall", "com.c"}).out(answer);
        statefulDevice();
        selectDevice();
        QVERIFY(loaded());
        // com.c is already in the full and the disabled list. Adding it here makes the removal
        // visible in all three.
        model->setSystemPackages(set({"com.c", "com.system"}));
        model->uninstall("com.c");
        QVERIFY(idle());
        // Still the last call, so the lists are not read again: the model takes the ID out of its
        // own lists.
        QCOMPARE(adb->argumentLists().last(), (QStringList{"-s", serial, "uninstall", "com.c"}));
        QCOMPARE(model->packages().contains("com.c"), !removed);
        QCOMPARE(model->systemPackages().contains("com.c"), !removed);
        QCOMPARE(model->frozenPackages().contains("com.c"), !removed);
        QCOMPARE(model->status(), removed ? "Uninstall App: done" : "Uninstall App: failed");
        QCOMPARE(model->error().value_or(QString()), removed ? QString() : answer);
        QCOMPARE(model->output(), removed ? answer : QString());
    }

    void uninstallTouchesNoOtherDevice()
    {
        adb->on({"-s", serial, "uninstall", "com.a"}).gatedStep("uninstall", "Success");
        // A success is scripted for the invalid ID too, so the refusal must come from the model
        // before anything is sent.
        adb->on({"-s", serial, "uninstall", "bad-id"}).out("Success");
        statefulDevice();
        selectDevice();
        // No load has run: unlike disabling, uninstalling works without a user number.
        model->uninstall("bad-id");
        QVERIFY(idle());
        QCOMPARE(model->error().value_or(QString()), "Invalid package ID.");
        QVERIFY(adb->argumentLists().isEmpty());

        model->uninstall("com.a");
        QVERIFY(waitUntil([this] { return !adb->argumentLists().isEmpty(); }));
        // com.a is in the new list as well, so a removal that looked at the ID and not at the
        // device would take it out.
        model->setSelected(other);
        model->setPackages({"com.a", "com.x"});  // the other device's list
        adb->openGate("uninstall");
        QVERIFY(idle());
        QCOMPARE(model->status(), "Uninstall App: done");
        QCOMPARE(model->packages(), (QStringList{"com.a", "com.x"}));
        QVERIFY(model->output().isEmpty());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(AppPackagesTest)
#include "tst_apppackages.moc"
