#include "ADBError.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "CommandAuditor.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "ProcessRegistry.h"
#include "TestSupport.h"
#include "WirelessBookmarks.h"

#include <QDir>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {
const QString serial = QStringLiteral("R58M123");
// A harmless command that init() scripts for any serial. Its place in the call log shows whether
// something else ran before it.
const QStringList marker = {QStringLiteral("marker")};

// The co_return is never reached, but it makes the function a coroutine: the exception is then
// kept in the task and thrown where the task is awaited. The message is taken by value because a
// coroutine may outlive its caller's argument.
QCoro::Task<void> failWith(QString message)
{
    throw ADBError(message);
    co_return;
}

// The same failure, marked as a tool's own words; errorIsOutside() has to tell the two apart.
QCoro::Task<void> failWithToolOutput(QString message)
{
    throw ADBError::toolOutput(message);
    co_return;
}

QCoro::Task<void> succeed()
{
    co_return;
}
}

// The command runner: text(), perform(), command(), requestShell(), the risk gate,
// audit recording and the wireless bookkeeping.
class CommandRunnerTest : public QObject, public AdbFixture
{
    Q_OBJECT

private:

    // A model with one listed device in the given state, selected.
    std::unique_ptr<AppModel> modelWithDevice(const QString &state = QStringLiteral("device"))
    {
        // Without an argument newModel() gives a model whose risk gate is open; newModel(false)
        // leaves the gate closed and the prompt showing.
        auto model = newModel();
        model->setDevices({Device{serial, state, QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
        model->setSelected(serial);
        return model;
    }

    static bool waitIdle(AppModel &model)
    {
        // True at once when nothing is running, so it cannot show by itself that an operation was
        // refused. runMarker() is for that.
        return waitUntil([&] { return !model.busy(); });
    }

    // Runs one titled marker command after whatever was tried before and waits for
    // it: an operation that was wrongly started earlier holds busy (the marker is
    // then refused) or shows in the stand-in's call log ahead of the marker.
    bool runMarker(AppModel &model)
    {
        // The signal carries the operation's title. If an earlier operation had been started and
        // ended first, the first title would be its own and not "Marker".
        QSignalSpy finished(&model, &AppModel::operationFinished);
        model.command(QStringLiteral("Marker"), marker);
        return waitUntil([&] { return !finished.isEmpty(); }) && finished.first().value(0) == QStringLiteral("Marker");
    }

private Q_SLOTS:
    void init()
    {
        setUpFixture();
        // Registered before a test's own rules, so a broader rule added later does not take the
        // marker's call.
        adb->on({"-s", "*", "marker"}).out("marked");
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    void textAssemblesArguments_data()
    {
        QTest::addColumn<OptionalString>("serialArgument");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no serial") << OptionalString() << QStringList{"devices", "-l"};
        QTest::newRow("serial") << OptionalString(serial) << QStringList{"-s", serial, "devices", "-l"};
        // An empty serial differs from none: the test is whether a value is present, not whether
        // it has characters.
        QTest::newRow("empty serial is still put in front") << OptionalString(QString())
                                                            << QStringList{"-s", "", "devices", "-l"};
    }

    void textAssemblesArguments()
    {
        QFETCH(OptionalString, serialArgument);
        QFETCH(QStringList, expected);
        // Blanks before and after the text check that text() trims both ends of the output.
        adb->on({"**"}).out("  List of devices attached \n\n");
        auto model = newModel();
        const QString result = runTask(model->text({"devices", "-l"}, serialArgument));
        QCOMPARE(result, QStringLiteral("List of devices attached"));
        QCOMPARE(adb->argumentLists(), QList<QStringList>{expected});
        QCOMPARE(model->auditor()->entries().size(), 1);
        // The entry holds the command without "-s" and the serial, which goes into the device
        // field instead. With no serial given and no device selected, that field is empty.
        QCOMPARE(model->auditor()->entries().first().command, QStringLiteral("devices -l"));
        QCOMPARE(model->auditor()->entries().first().device, serialArgument.value_or(QString()));
    }

    void blankOutputIsEmpty()
    {
        // Blanks, a tab and line breaks are trimmed away completely, and that is a valid result,
        // not an error.
        adb->on({"x"}).out(" \n\t\n");
        auto model = newModel();
        QCOMPARE(runTask(model->text({"x"})), QString());
    }

    void auditEntryNamesTheSelectedDeviceWithoutSerial()
    {
        // This rule matches just the one argument, so the test also shows that the selected serial
        // is not put in front of the command. It goes into the audit entry alone.
        adb->on({"version"}).out("Android Debug Bridge version 1.0.41");
        auto model = modelWithDevice();
        runTask(model->text({"version"}));
        QCOMPARE(model->auditor()->entries().first().device, serial);
        QCOMPARE(model->auditor()->entries().first().exitCode, 0);
        QCOMPARE(model->auditor()->entries().first().category, QStringLiteral("server"));
    }

    void unrecordedCommandsLeaveTheAuditLog_data()
    {
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("success") << 0;
        QTest::newRow("failure") << 1;
    }

    void unrecordedCommandsLeaveTheAuditLog()
    {
        QFETCH(int, exitStatus);
        adb->on({"devices", "-l"}).out("List of devices attached").exit(exitStatus);
        auto model = newModel();
        QSignalSpy changes(model->auditor(), &CommandAuditor::entriesChanged);
        // In the failure row text() throws. The error is of no interest here, so it is caught and
        // dropped, and the checks below hold for both rows.
        try {
            runTask(model->text({"devices", "-l"}, std::nullopt, std::nullopt, 5, std::nullopt,
                                AppModel::Audit::Unrecorded));
        } catch (const ADBError &) {
        }
        // The same road to the engine: the command did run.
        QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"devices", "-l"}}));
        QVERIFY(model->auditor()->entries().isEmpty());
        // An entry added and then removed again would leave the list empty, but it would have sent
        // the signal.
        QCOMPARE(changes.count(), 0);
    }

    void missingAdbRecordsAndThrows()
    {
        // No process can be started from this path, so the failure comes from the model itself.
        auto model = std::make_unique<AppModel>(QStringLiteral("/nonexistent/adb"), false);
        try {
            runTask(model->text({"devices"}));
            QFAIL("expected an error");
        } catch (const ADBError &error) {
            QVERIFY(error.message().startsWith(QStringLiteral("Could not find an executable adb")));
            // The message is the program's own and not a tool's, so views may translate it.
            QVERIFY(!error.isToolOutput());
        }
        QCOMPARE(model->auditor()->entries().size(), 1);
        // There was no process to give a status; the attempt is still recorded, with 1.
        QCOMPARE(model->auditor()->entries().first().exitCode, 1);
    }

    // connect and pair end with status 0 also when they failed: the runner reads
    // their words as adb receives the arguments, and records the failure.
    void connectFailureWords_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<OptionalString>("serialArgument");
        QTest::addColumn<bool>("fails");
        QTest::newRow("connect refused") << QStringList{"connect", "10.0.0.9:5555"} << OptionalString() << true;
        QTest::newRow("pair refused") << QStringList{"pair", "10.0.0.9:37123"} << OptionalString() << true;
        // With a serial, the first argument that adb receives is "-s" and not "connect", so the
        // words are not read as a failure and come back as plain output.
        QTest::newRow("after -s and a serial") << QStringList{"connect", "10.0.0.9:5555"}
                                               << OptionalString(serial) << false;
        // The same words printed by another command are ordinary output.
        QTest::newRow("another command") << QStringList{"shell", "echo"} << OptionalString() << false;
    }

    void connectFailureWords()
    {
        QFETCH(QStringList, arguments);
        QFETCH(OptionalString, serialArgument);
        QFETCH(bool, fails);
        const QString words = QStringLiteral("failed to connect to '10.0.0.9:5555': Connection refused");
        // No exit status is set, so the words are the only sign of failure in every row.
        adb->on({"**"}).out(words);
        auto model = newModel();
        // Kept outside the try block so that the rows that fail and those that succeed share the
        // checks below.
        std::optional<ADBError> failure;
        try {
            QCOMPARE(runTask(model->text(arguments, serialArgument)), words);
        } catch (const ADBError &error) {
            failure = error;
        }
        QCOMPARE(failure.has_value(), fails);
        if (failure) {
            QCOMPARE(failure->message(), words);
            QVERIFY(failure->isToolOutput());
        }
        QCOMPARE(model->auditor()->entries().size(), 1);
        // The recorded status is 1 in the failing rows although the process itself ended with 0.
        QCOMPARE(model->auditor()->entries().first().exitCode, fails ? 1 : 0);
    }

    void performRunsOneOperationAtATime()
    {
        // The delay keeps the first operation running while the second is tried.
        adb->on({"-s", serial, "slow"}).out("first").delayMs(300);
        auto model = modelWithDevice();
        QSignalSpy busySpy(model.get(), &AppModel::busyChanged);
        model->command(QStringLiteral("Slow"), {"slow"});
        // Busy and the title are set before command() returns, so a second call right behind it
        // already meets them.
        QVERIFY(model->busy());
        QCOMPARE(model->status(), QStringLiteral("Slow"));
        bool secondRan = false;
        model->perform(QStringLiteral("Second"), [&secondRan] {
            secondRan = true;
            return succeed();
        });
        // The refused operation must not put its own title in place of the running one.
        QCOMPARE(model->status(), QStringLiteral("Slow"));
        QVERIFY(waitIdle(*model));
        QVERIFY(!secondRan);
        QCOMPARE(model->status(), QStringLiteral("Slow: done"));
        QCOMPARE(model->output(), QStringLiteral("first"));
        // One change to busy and one back. A second operation, even a very short one, would have
        // made it four.
        QCOMPARE(busySpy.count(), 2);
        QCOMPARE(adb->calls().size(), 1);
    }

    void performBodyStartsAfterReturn()
    {
        auto model = newModel();
        QStringList order;
        // The body notes when it runs. If perform() ran it directly, the order would be "body",
        // "caller"; a caller may therefore finish its own work before the body starts.
        model->perform(QStringLiteral("Order"), [&order] {
            order << QStringLiteral("body");
            return succeed();
        });
        order << QStringLiteral("caller");
        QVERIFY(waitIdle(*model));
        QCOMPARE(order, (QStringList{"caller", "body"}));
    }

    void failureSetsErrorAndKeepsItAfterSuccess()
    {
        auto model = newModel();
        model->perform(QStringLiteral("Broken"), [] { return failWith(QStringLiteral("boom")); });
        QVERIFY(waitIdle(*model));
        QCOMPARE(model->status(), QStringLiteral("Broken: failed"));
        QCOMPARE(model->error(), OptionalString(QStringLiteral("boom")));
        // A later success changes the status but leaves the earlier error standing.
        model->perform(QStringLiteral("Fine"), [] { return succeed(); });
        QVERIFY(waitIdle(*model));
        QCOMPARE(model->status(), QStringLiteral("Fine: done"));
        QCOMPARE(model->error(), OptionalString(QStringLiteral("boom")));
    }

    // Views translate our own messages and show a tool's words as they are.
    void errorKeepsItsOrigin_data()
    {
        QTest::addColumn<bool>("toolOutput");
        QTest::newRow("our message") << false;
        QTest::newRow("a tool's output") << true;
    }

    void errorKeepsItsOrigin()
    {
        QFETCH(bool, toolOutput);
        auto model = newModel();
        QSignalSpy errors(model.get(), &AppModel::errorChanged);
        // The text is one of the program's own, so nothing but the flag can tell whether it came
        // from a tool.
        const QString message = QStringLiteral("Operation timed out (5 seconds). Check the device connection.");
        // The lambda refers to locals of this test, which is why the test waits for the operation
        // to end before it goes on.
        model->perform(QStringLiteral("One"), [&] { return toolOutput ? failWithToolOutput(message) : failWith(message); });
        QVERIFY(waitIdle(*model));
        QCOMPARE(model->error(), OptionalString(message));
        QCOMPARE(model->errorIsOutside(), toolOutput);
        QCOMPARE(model->statusIsOutside(), false);  // "One: failed" is ours
        // The same text with the other origin is a change too.
        model->perform(QStringLiteral("Two"), [&] { return toolOutput ? failWith(message) : failWithToolOutput(message); });
        QVERIFY(waitIdle(*model));
        QCOMPARE(model->errorIsOutside(), !toolOutput);
        // The message is the same both times, so the second signal comes from the changed origin
        // alone.
        QCOMPARE(errors.count(), 2);
    }

    void commandFailureLeavesOutput()
    {
        adb->on({"-s", serial, "reboot"}).err("error: device offline\n").exit(1);
        auto model = modelWithDevice();
        // Set beforehand to show that a failed command neither clears nor replaces the output that
        // is on display.
        model->setOutput(QStringLiteral("before"));
        model->command(QStringLiteral("Restart Device"), {"reboot"});
        QVERIFY(waitIdle(*model));
        QCOMPARE(model->output(), QStringLiteral("before"));
        // The error keeps its line break: a tool's error text is passed on as it came, while
        // normal output is trimmed.
        QCOMPARE(model->error(), OptionalString(QStringLiteral("error: device offline\n")));
        QVERIFY(model->errorIsOutside());
        QCOMPARE(model->status(), QStringLiteral("Restart Device: failed"));
    }

    void shellRouting_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<QStringList>>("expected");
        // The words after "shell" are joined with blanks into one argument, so "ls" and "-l" are
        // sent as "ls -l".
        QTest::newRow("joined line, 60 s") << QStringList{"shell", "ls", "-l"}
                                           << QList<QStringList>{{"-s", serial, "shell", "ls -l"}};
        // A bare "shell" would open an interactive session with no end of its own, so nothing may
        // be sent.
        QTest::newRow("no command line") << QStringList{"shell"} << QList<QStringList>{};
    }

    void shellRouting()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<QStringList>, expected);
        adb->on({"-s", serial, "shell", "*"}).out("ok");
        auto model = modelWithDevice();
        model->command(QStringLiteral("Shell"), arguments, 1);
        QVERIFY(waitIdle(*model));
        // In the row that sends nothing, waiting for idle succeeds at once; the marker then shows
        // that the log really stayed empty.
        QVERIFY(runMarker(*model));
        QCOMPARE(adb->argumentLists(), (expected + QList<QStringList>{QStringList{"-s", serial, "marker"}}));
    }

    // A device's features are read at its first shell line, and read again only
    // once it has left the list or stopped being ready (it may come back as
    // another device).
    void featuresFollowTheDeviceList()
    {
        adb->on({"-s", serial, "shell", "true"});
        auto model = modelWithDevice();
        const Device other{QStringLiteral("other"), QStringLiteral("device"), QString(), QStringLiteral("USB")};
        // Every call runs one shell line, and so gives the model one chance to read the features
        // again.
        const auto line = [&] { runTask(model->text({"shell", "true"}, serial)); };
        const auto listed = [&](const QString &state) {
            return Device{serial, state, QStringLiteral("Pixel 7"), QStringLiteral("USB")};
        };
        line();
        line();
        // The list is set anew, but the device is still in it and still ready, so the earlier
        // reading stays valid.
        model->setDevices({listed(QStringLiteral("device")), other});
        line();
        QCOMPARE(adb->featureReads(), QStringList{serial});

        // Missing from a single list is enough, even though the device is back before the next
        // line.
        model->setDevices({other});
        model->setDevices({listed(QStringLiteral("device")), other});
        line();
        QCOMPARE(adb->featureReads(), (QStringList{serial, serial}));

        // This time the device stays in the list and loses only its ready state, which must also
        // discard the reading.
        model->setDevices({listed(QStringLiteral("offline"))});
        model->setDevices({listed(QStringLiteral("device"))});
        line();
        QCOMPARE(adb->featureReads(), (QStringList{serial, serial, serial}));
        // The five lines make five calls: feature reads are kept apart from the argument lists.
        QCOMPARE(adb->argumentLists().size(), 5);
    }

    // On a device without shell_v2 a scripted line answers as the device would
    // (its words on standard output, adb's status 0): text() still fails with
    // the line's status and words, returns the output alone on success, and
    // records the line as given.
    void legacyDeviceLines()
    {
        adb->legacyShell();
        adb->on({"-s", serial, "shell", "pm", "path", "missing"}).err("Error: package not found\n").exit(1);
        adb->on({"-s", serial, "shell", "pm", "path", "present"}).out("package:/data/app/present/base.apk\n");
        auto model = modelWithDevice();
        QCOMPARE(runTask(model->text({"shell", "pm", "path", "present"}, serial)),
                 QStringLiteral("package:/data/app/present/base.apk"));
        try {
            runTask(model->text({"shell", "pm", "path", "missing"}, serial));
            QFAIL("a failed line passed");
        } catch (const ADBError &error) {
            QCOMPARE(error.message(), QStringLiteral("Error: package not found\n"));
            // adb's own status is 0 on such a device, so this 1 has to be taken from the line's
            // output.
            QCOMPARE(error.exitStatus(), 1);
        }
        const QList<AuditEntry> entries = model->auditor()->entries();
        QCOMPARE(entries.size(), 2);
        // The newest entry comes first: "missing" ran second and stands at the front.
        QCOMPARE(entries.first().exitCode, 1);
        QCOMPARE(entries.first().command, QStringLiteral("shell pm path missing"));
        // What is sent is the line wrapped in sh -c, while the audit entry above shows it as it
        // was given.
        for (const QStringList &sent : adb->argumentLists())
            QVERIFY(sent.last().startsWith(QLatin1String("sh -c 'pm path ")));
    }

    // A shown output stopped at its ceiling lost its end, the status trailer of a
    // device without shell_v2 with it: it is what came, with the note, on every
    // device, never "ended without reporting its exit status", never a piece of
    // the token. An output up to the ceiling itself is whole, without the note:
    // the trailer has room beyond it.
    void stoppedOutputOnEveryDevice_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<qint64>("bytes");  // of "y\n"; 0: endless
        // The same three amounts for both kinds of device, so that a difference between them shows
        // up as a failed row.
        for (const bool legacy : {false, true}) {
            const char *kind = legacy ? "without shell_v2" : "shell_v2";
            QTest::addRow("%s: endless", kind) << legacy << qint64(0);
            QTest::addRow("%s: 10 bytes under the ceiling", kind) << legacy << ADBEngine::shownCeiling - 10;
            QTest::addRow("%s: the ceiling itself", kind) << legacy << ADBEngine::shownCeiling;
        }
    }

    void stoppedOutputOnEveryDevice()
    {
        QFETCH(bool, legacy);
        QFETCH(qint64, bytes);
        if (legacy)
            adb->legacyShell();
        auto rule = adb->on({"-s", serial, "shell", "yes"});
        if (bytes == 0)
            rule.flood(QStringLiteral("y\n"), ADBEngine::shownCeiling).holdMs(-1);
        else
            rule.flood(QStringLiteral("y\n"), bytes / 2);
        auto model = modelWithDevice();
        model->requestShell(QStringLiteral("yes"));
        // A longer limit, since a large amount of output has to pass through the process.
        QVERIFY(waitUntil([&] { return !model->busy(); }, 30000));
        QCOMPARE(model->error(), std::nullopt);
        QCOMPARE(model->status(), QStringLiteral("Shell: done"));
        const QString output = model->output();
        QVERIFY(output.startsWith(QStringLiteral("y\ny\n")));
        // A stop can cut a line in half and leave a lone "y". With whole lines and such a rest
        // removed, anything still there would be foreign text, such as part of the status trailer.
        // The copy is needed because remove() changes the string in place.
        QVERIFY(QString(output).remove(QStringLiteral("y\n")).remove(QLatin1Char('y')).isEmpty());
        if (bytes == 0) {
            QVERIFY(output.size() <= ADBEngine::shownCeiling);
            // Stopping at the ceiling is not an error: the operation ends as done, and the note
            // tells that the output is incomplete.
            QCOMPARE(model->outputNote(), ADBEngine::stoppedMessage(ADBEngine::shownCeiling));
        } else {
            // An output of exactly the ceiling, less its final line break, arrives in full and
            // without a note.
            QCOMPARE(output.size(), bytes - 1);  // trimmed of its last line break
            QCOMPARE(model->outputNote(), Message());
        }
    }

    void requestShellGates_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("runs");
        QTest::newRow("ready device") << "ready" << true;
        // The line counts as non-empty although it holds nothing but blanks, and it must reach the
        // device untrimmed.
        QTest::newRow("line of blanks is sent unchanged") << "blanks" << true;
        QTest::newRow("risks not acknowledged") << "unacknowledged" << false;
        QTest::newRow("risk prompt showing") << "prompt" << false;
        QTest::newRow("busy") << "busy" << false;
        QTest::newRow("nothing selected") << "unselected" << false;
        QTest::newRow("unauthorized device") << "unauthorized" << false;
        QTest::newRow("selected but not listed") << "unlisted" << false;
        QTest::newRow("empty line") << "empty" << false;
    }

    void requestShellGates()
    {
        QFETCH(QString, situation);
        QFETCH(bool, runs);
        adb->on({"-s", serial, "shell", "*"}).out("out");
        // The unauthorized state is given when the device is listed; the other situations start
        // from a ready device.
        auto model = modelWithDevice(situation == QLatin1String("unauthorized") ? QStringLiteral("unauthorized")
                                                                                 : QStringLiteral("device"));
        QString line = QStringLiteral("ls");
        // A row closes at most one gate and leaves the others open, so a refusal has a single
        // possible cause.
        if (situation == QLatin1String("unacknowledged"))
            model->setRiskAccepted(false);
        if (situation == QLatin1String("prompt"))
            model->setRiskPrompt(RiskPrompt());
        if (situation == QLatin1String("busy"))
            model->setBusy(true);
        if (situation == QLatin1String("unselected"))
            model->setSelected(std::nullopt);
        if (situation == QLatin1String("unlisted"))
            model->setDevices({});
        if (situation == QLatin1String("empty"))
            line.clear();
        if (situation == QLatin1String("blanks"))
            line = QStringLiteral("   ");
        model->requestShell(line);
        // The rows that run end here; the argument list shows the line exactly as it was passed
        // in.
        if (runs) {
            QVERIFY(waitIdle(*model));
            QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"-s", serial, "shell", line}}));
            QCOMPARE(model->output(), QStringLiteral("out"));
            return;
        }
        // Open every gate again and run a marker: a refused shell that ran anyway
        // would stand in the call log before it.
        model->setBusy(false);
        model->setRiskAccepted(true);
        model->setRiskPrompt(std::nullopt);
        // Three of the refused rows changed the device's state, the list or the selection, so all
        // of them are put back before the marker.
        model->setDevices({Device{serial, "device", QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
        model->setSelected(serial);
        QVERIFY(runMarker(*model));
        // The marker alone in the log proves the refusal, which requestShell() itself does not
        // report.
        QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"-s", serial, "marker"}}));
    }

    void riskGateBlocksOperations()
    {
        auto model = newModel(false);
        QVERIFY(model->riskPrompt().has_value());
        bool ran = false;
        model->perform(QStringLiteral("Anything"), [&ran] {
            ran = true;
            return succeed();
        });
        // No event loop has run since perform(), so the refusal is immediate: neither busy nor the
        // status has been touched.
        QVERIFY(!model->busy());
        QCOMPARE(model->status(), QStringLiteral("Detecting devices…"));
        // Once the gate opens, a later operation runs and the refused one never does.
        model->confirmRisk(QStringLiteral("I understand the risks"));
        model->setDevices({Device{serial, "device", QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
        model->setSelected(serial);
        // Once the marker has finished, a body that had merely been put off would have had its
        // turn. The refused operation is dropped and not queued.
        QVERIFY(runMarker(*model));
        QVERIFY(!ran);
    }

    void confirmRisk_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exact") << "en" << "I understand the risks" << true;
        // In this row and the three after it the phrase is almost right. The comparison is exact:
        // letter case, a closing blank and a line break all count.
        QTest::newRow("lower-case first letter") << "en" << "i understand the risks" << false;
        QTest::newRow("trailing blank") << "en" << "I understand the risks " << false;
        QTest::newRow("line break") << "en" << "I understand the risks\n" << false;
        QTest::newRow("empty") << "en" << "" << false;
        // The phrase must be the one for the language in use; the next two rows show that a
        // correct phrase in another language is refused.
        QTest::newRow("Chinese phrase in Chinese") << "zh-Hans" << "已确认工具风险" << true;
        QTest::newRow("English phrase in Chinese") << "zh-Hans" << "I understand the risks" << false;
        QTest::newRow("Chinese phrase in English") << "en" << "已确认工具风险" << false;
    }

    void confirmRisk()
    {
        QFETCH(QString, language);
        QFETCH(QString, phrase);
        QFETCH(bool, accepted);
        // Set before the model is made, and put back to English further down, because the setting
        // is shared and does not belong to the model.
        AppLanguage::setSetting(language);
        auto model = newModel(false);
        model->confirmRisk(phrase);
        QCOMPARE(model->riskAccepted(), accepted);
        QCOMPARE(model->riskPrompt().has_value(), !accepted);
        // The right phrase opens the shell as well: there is no separate confirmation for it.
        QCOMPARE(model->shellAccepted(), accepted);
        QCOMPARE(AppSettings::store().value(QStringLiteral("riskAcknowledged")).toBool(), accepted);
        QCOMPARE(model->status(), accepted ? QStringLiteral("I understand the risks") : QStringLiteral("Detecting devices…"));
        AppLanguage::setSetting(QStringLiteral("en"));
        if (accepted) {
            // A second model with the same store stands for the next start: it reads the saved
            // consent and shows no prompt.
            auto next = std::make_unique<AppModel>(adb->path(), false);
            QVERIFY(next->riskAccepted());
            QVERIFY(!next->riskPrompt());
        }
    }

    void confirmRiskRefusedWhileBusyOrAcknowledged()
    {
        auto model = newModel(false);
        // The phrase is correct, so its refusal can only come from the busy state. The same call
        // succeeds as soon as busy is cleared.
        model->setBusy(true);
        model->confirmRisk(QStringLiteral("I understand the risks"));
        QVERIFY(!model->riskAccepted());
        model->setBusy(false);
        model->confirmRisk(QStringLiteral("I understand the risks"));
        QVERIFY(model->riskAccepted());
        // Accepting the phrase sets the status to it, so an unchanged "Later" shows that the
        // repeated confirmation did nothing.
        model->setStatus(QStringLiteral("Later"));
        model->confirmRisk(QStringLiteral("I understand the risks"));
        QCOMPARE(model->status(), QStringLiteral("Later"));
    }

    void separateRiskStore()
    {
        QTemporaryDir folder;
        // Declared before the model that receives its address, so that it is destroyed after it.
        QSettings riskStore(folder.filePath(QStringLiteral("risk.ini")), QSettings::IniFormat);
        // Consent in the common store must not count for a model that was given a store of its
        // own. Without this value the check below would pass for the wrong reason.
        AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
        AppModel model(adb->path(), false, &riskStore);
        QVERIFY(!model.riskAccepted());
        model.confirmRisk(QStringLiteral("I understand the risks"));
        QVERIFY(riskStore.value(QStringLiteral("riskAcknowledged")).toBool());
    }

    void wirelessBookkeeping_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QStringList>("savedBefore");
        QTest::addColumn<QString>("expectedAddress");  // null: nothing saved or stamped
        // A new address is saved without a connection time; only an address that was already saved
        // gets a stamp.
        QTest::newRow("connect saves a new address") << QStringList{"connect", "192.168.1.10:5555"} << 0 << QStringList{}
                                                     << "192.168.1.10:5555";
        QTest::newRow("connect stamps a saved address") << QStringList{"connect", "192.168.1.10:5555"} << 0
                                                        << QStringList{"192.168.1.10:5555"} << "192.168.1.10:5555";
        QTest::newRow("failed connect saves nothing") << QStringList{"connect", "192.168.1.10:5555"} << 1 << QStringList{}
                                                      << QString();
        QTest::newRow("failed connect does not stamp") << QStringList{"connect", "192.168.1.10:5555"} << 1
                                                       << QStringList{"192.168.1.10:5555"} << QString();
        // The blanks are cut off before the address is saved, so the same device is not kept under
        // two spellings.
        QTest::newRow("connect address with blanks") << QStringList{"connect", " 10.0.0.2:5555 "} << 0 << QStringList{}
                                                     << "10.0.0.2:5555";
        // A pairing port never takes a connection: pairing neither saves nor stamps.
        QTest::newRow("pair saves nothing") << QStringList{"pair", "10.0.0.2:37123"} << 0 << QStringList{} << QString();
        QTest::newRow("pair does not stamp") << QStringList{"pair", "10.0.0.2:37123"} << 0
                                             << QStringList{"10.0.0.2:37123"} << QString();
        QTest::newRow("failed pair saves nothing") << QStringList{"pair", "10.0.0.2:37123"} << 1 << QStringList{}
                                                   << QString();
        // Disconnecting also stamps a saved address, although no connection is made.
        QTest::newRow("disconnect stamps") << QStringList{"disconnect", "10.0.0.2:5555"} << 0
                                           << QStringList{"10.0.0.2:5555"} << "10.0.0.2:5555";
        QTest::newRow("disconnect without address") << QStringList{"disconnect"} << 0 << QStringList{"10.0.0.2:5555"}
                                                    << QString();
        // The word "connect" in second place is part of a shell line and must not be taken for an
        // address being connected.
        QTest::newRow("only the first argument counts") << QStringList{"shell", "connect", "10.0.0.2:5555"} << 0
                                                        << QStringList{} << QString();
    }

    void wirelessBookkeeping()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitStatus);
        QFETCH(QStringList, savedBefore);
        QFETCH(QString, expectedAddress);
        // One rule for all rows: status 0 comes with "connected", status 1 with nothing but error
        // text.
        adb->on({"**"}).out(exitStatus ? "" : "connected").err(exitStatus ? "error: refused" : "").exit(exitStatus);
        auto model = newModel();
        for (const QString &address : savedBefore)
            model->wireless()->save(address, QStringLiteral("Phone"), QString());
        // The failing rows throw here. What counts is the state of the bookmarks afterwards, so
        // the error is dropped.
        try {
            runTask(model->text(arguments));
        } catch (const ADBError &) {
        }
        const auto &devices = model->wireless()->devices();
        // Counts the bookmarks that carry a connection time. save() sets none, so each one found
        // comes from the command.
        const auto stamped = std::count_if(devices.cbegin(), devices.cend(), [](const SavedWirelessDevice &device) {
            return device.lastConnected.has_value();
        });
        // The tables mark "nothing saved or stamped" with a null string, which is why the test is
        // isNull().
        if (expectedAddress.isNull()) {
            QCOMPARE(devices.size(), savedBefore.size());
            QCOMPARE(stamped, 0);
        } else {
            // One device in both cases: the new one when nothing was saved before, or the saved
            // one without a duplicate beside it.
            QCOMPARE(devices.size(), std::max<qsizetype>(savedBefore.size(), 1));
            QCOMPARE(devices.first().address, expectedAddress);
            if (savedBefore.contains(expectedAddress)) {
                QCOMPARE(stamped, 1);
                // The alias given by the user survives the stamping.
                QCOMPARE(devices.first().alias, QStringLiteral("Phone"));
            } else {
                QCOMPARE(devices.first().alias, QString());
                QVERIFY(!devices.first().lastConnected);
            }
        }
    }

    // At shut-down the event loop no longer resumes the runs: each recorded
    // command still running is recorded as failed and written to the store, and
    // every run's folder (an unrecorded read's too) goes at once. A command that
    // resumes afterwards (here the loop goes on) records nothing more.
    void endingRunningCommandsRecordsEachOnce()
    {
        QTemporaryDir temporary;
        // Held as an optional so that a variable that was not set is removed again afterwards, and
        // not left behind empty.
        const std::optional<QByteArray> savedTmp =
            qEnvironmentVariableIsSet("TMPDIR") ? std::optional<QByteArray>(qgetenv("TMPDIR")) : std::nullopt;
        // The run folders are created below TMPDIR. With a folder of its own, the test counts no
        // folders left by other programs.
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        // A failing check leaves the function early, so the variable is restored by a guard and
        // not by a last statement.
        const auto restoreTmp = qScopeGuard([&] {
            if (savedTmp)
                qputenv("TMPDIR", *savedTmp);
            else
                qunsetenv("TMPDIR");
        });
        const auto runFolders = [&] {
            return QDir(temporary.path()).entryList({QStringLiteral("nerav-run-*")}, QDir::Dirs | QDir::Hidden).size();
        };
        adb->on({"-s", serial, "forever"}).step("partial\n").holdMs(-1);
        adb->on({"-s", serial, "shell", "*"}).holdMs(-1);  // the metrics read
        auto model = modelWithDevice();
        // This read is not recorded in the audit log but has a run folder like any other command.
        // That is why two folders and a single entry are expected.
        auto metrics = model->refreshMetrics();
        model->command(QStringLiteral("Forever"), {"forever"});
        // Both commands must have started and made their folders, or the ending below would find
        // less to do and prove less.
        QVERIFY(waitUntil([&] { return adb->calls().size() == 2 && runFolders() == 2; }));

        model->endRunningCommands();
        // Checked without waiting: the folders have to be gone when endRunningCommands() returns,
        // since at shut-down no event loop follows.
        QCOMPARE(runFolders(), 0);
        // Reads the store and not the auditor's list in memory, because the entry must already
        // have been written.
        const auto stored = [] {
            return AuditLog::fromJson(AppSettings::store().value(CommandAuditor::key).toByteArray());
        };
        QCOMPARE(stored().size(), 1);
        QCOMPARE(stored().first().command, QStringLiteral("forever"));
        QCOMPARE(stored().first().exitCode, 1);

        // Lets the ended commands resume and waits until their processes are gone. Only then can a
        // second entry for the same command show up.
        QVERIFY(waitUntil([&] { return !model->busy() && ProcessRegistry::instance().runningCount() == 0; }));
        QCOMPARE(model->status(), QStringLiteral("Forever: failed"));
        QCOMPARE(model->auditor()->entries().size(), 1);
        QCOMPARE(runFolders(), 0);
    }

    // A model destroyed while its operation waits on a child: the child, which
    // would otherwise never end, is ended with it, and the operation resuming
    // without a model records nothing.
    void destroyedModelEndsItsCommands()
    {
        adb->on({"-s", serial, "forever"}).holdMs(-1);
        auto model = modelWithDevice();
        model->command(QStringLiteral("Forever"), {"forever"});
        QVERIFY(waitUntil([&] { return adb->calls().size() == 1; }));
        // The child has to be running before the model goes, or the wait below would succeed
        // without having ended anything.
        QCOMPARE(ProcessRegistry::instance().runningCount(), 1);
        model.reset();
        // The registry outlives the model, so it can still be asked whether the child is gone.
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }));
        // Here not even the interrupted command is recorded, unlike after endRunningCommands():
        // the log's key must not exist at all.
        QVERIFY(!AppSettings::store().contains(QStringLiteral("commandAuditLog")));
    }
};

// A QCoreApplication is enough, as these tests need an event loop but no display. The moc output
// follows because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(CommandRunnerTest)
#include "tst_commandrunner.moc"
