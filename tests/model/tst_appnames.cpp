/*
 * Runs the app name lookup of AppModel against a scripted adb and checks both the names and the
 * exact commands sent. For a package the lookup asks "pm path", pulls one APK into a temporary
 * folder and reads the label from it, one package after the other. A test first scripts the
 * answers, then selects a device and sets its packages, starts fetchAppNames and waits until
 * fetchingNames turns false. Gated pulls hold a lookup in the middle, so that a second start, a
 * stop or a vanishing device can be tried at a known point. The command counts rest on this strict
 * sequence.
 */
#include "APKParser.h"
#include "AppModel.h"
#include "AppNames.h"
#include "AppSettings.h"
#include "CommandAuditor.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {
const QString serial = QStringLiteral("R58M123");
const QString other = QStringLiteral("emulator-5554");
// These must equal the package IDs inside the fixture APKs: a label is taken only from an APK
// whose own ID matches the one asked for.
const QString labels = QStringLiteral("com.nerav.fixture.labels");
const QString text = QStringLiteral("com.nerav.fixture.text");

QString fixture(const QString &name)
{
    // NERAV_APK_FIXTURES has to be defined as a string literal at build time, since QStringLiteral
    // accepts nothing else.
    return QStringLiteral(NERAV_APK_FIXTURES) + QLatin1Char('/') + name;
}

QString basePath(const QString &id)
{
    return QStringLiteral("/data/app/") + id + QStringLiteral("/base.apk");
}

QStringList pathQuery(const QString &id)
{
    // The complete argument list, used both to script an answer and to find the call again, so the
    // two cannot drift apart.
    return {"-s", serial, "shell", "pm", "path", id};
}
}

// App names read from the installed APKs: what is accepted, what never reaches a
// command, stopping, the private folder and the single audit entry.
class AppNamesTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // The fixture's label for the English-speaking user of the tests ("en" reads
    // the "en-US" entry).
    // The device answers as ready when a failed command makes the lookup ask.
    void selectDevice(const QStringList &packages, bool answersState = true)
    {
        // Leave this out, with answersState false, when a test needs the device to stop answering.
        if (answersState)
            adb->on({"-s", serial, "get-state"}).out("device\n");
        model->setDevices({Device{serial, "device", "Pixel 7", "USB"}, Device{other, "device", "sdk", "Emulator"}});
        // The selection comes before the packages, because changing it empties the package list.
        // The second listed device gives tests something to switch to.
        model->setSelected(serial);
        model->setPackages(packages);
    }

    // The package's base APK is the given fixture.
    void installed(const QString &id, const QString &apk)
    {
        adb->on(pathQuery(id)).out("package:" + basePath(id) + "\n");
        // The trailing "*" stands for the local target file, whose path is not known beforehand.
        adb->on({"-s", serial, "pull", basePath(id), "*"}).copies(fixture(apk));
    }

    // Also true when no lookup has been started, so it says something only after fetchAppNames.
    // The generous limit leaves room for several processes in a row.
    bool finished() { return waitUntil([this] { return !model->fetchingNames(); }, 20000); }

    QList<QStringList> pulls() const
    {
        QList<QStringList> result;
        for (const QStringList &call : adb->argumentLists()) {
            // Index 2 follows "-s" and the serial. value() gives an empty string for a shorter
            // call, where at() would be out of range.
            if (call.value(2) == "pull")
                result << call;
        }
        return result;
    }

private Q_SLOTS:
    void init()
    {
        setUpFixture();
        // Runs before each data row too, so rows do not see each other's names, audit entries or
        // calls.
        makeModel();
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("paths");     // the pm path answer
        QTest::addColumn<QString>("apk");       // what the pull copies; empty: the pull fails
        QTest::addColumn<bool>("localized");    // the "tryChineseAppNames" setting
        QTest::addColumn<QString>("pulled");    // the device path pulled; empty: no pull
        QTest::addColumn<QString>("name");      // empty: unresolved
        const QString base = "package:/data/app/x/base.apk\n";
        QTest::newRow("reference label") << labels << base << "labels.apk" << true << "/data/app/x/base.apk"
                                         << "Label Fixture (US)";
        // The manifest of labels.apk holds only a reference to its label. With the setting off it
        // is not looked up, and the bare reference must not be shown as a name.
        QTest::newRow("setting off: reference kept, rejected")
            << labels << base << "labels.apk" << false << "/data/app/x/base.apk" << "";
        QTest::newRow("setting off: literal label") << text << base << "text.apk" << false << "/data/app/x/base.apk"
                                                    << "Text Manifest";
        // The pull succeeds, but the APK belongs to a different package than the one asked for, so
        // its label is refused.
        QTest::newRow("another package's APK") << "com.other" << base << "labels.apk" << true
                                               << "/data/app/x/base.apk" << "";
        // Without a base.apk the listed order decides, not the alphabet: split_b is pulled
        // although split_a exists.
        QTest::newRow("splits only: the first listed")
            << labels << "package:/data/app/x/split_b.apk\npackage:/data/app/x/split_a.apk\n" << "labels.apk" << true
            << "/data/app/x/split_b.apk" << "Label Fixture (US)";
        // base.apk wins over a split listed before it, and the carriage return must not end up in
        // the path.
        QTest::newRow("base after splits, CR LF")
            << labels << "package:/data/app/x/split_a.apk\r\npackage:/data/app/x/base.apk\r\n" << "labels.apk"
            << true << "/data/app/x/base.apk" << "Label Fixture (US)";
        QTest::newRow("pull fails") << labels << base << "" << true << "/data/app/x/base.apk" << "";
        // adb would read a path that starts with a dash as an option, so the lookup ends here
        // without a pull.
        QTest::newRow("option-like path") << labels << "package:-o\n" << "labels.apk" << true << "" << "";
        QTest::newRow("relative path") << labels << "package:a.apk\n" << "labels.apk" << true << "" << "";
        QTest::newRow("empty path") << labels << "package:\n" << "labels.apk" << true << "" << "";
        // The ID would become part of a shell command on the device, so it is refused before the
        // first command, even the path query.
        QTest::newRow("bad ID") << "com.a;reboot" << base << "labels.apk" << true << "" << "";
    }

    void lookup()
    {
        QFETCH(QString, id);
        QFETCH(QString, paths);
        QFETCH(QString, apk);
        QFETCH(bool, localized);
        QFETCH(QString, pulled);
        QFETCH(QString, name);
        AppSettings::store().setValue(QLatin1String(APKParser::localizedNamesKey), localized);
        adb->on({"-s", serial, "shell", "pm", "path", "*"}).out(paths);
        // "**" covers all remaining arguments, here the device path and the local target.
        auto pull = adb->on({"-s", serial, "pull", "**"});
        if (apk.isEmpty())
            pull.err("adb: error: failed to stat remote object").exit(1);
        else
            pull.copies(fixture(apk));
        selectDevice({id});

        model->fetchAppNames();
        QVERIFY(finished());
        const bool validID = !id.contains(';');
        // A failed pull asks whether the device is still there.
        const qsizetype stateQueries = !pulled.isEmpty() && apk.isEmpty() ? 1 : 0;
        // A resolved label takes 2 calls, the path query and the pull. A failed pull takes 3 with
        // get-state, a refused path 1 and a bad ID 0.
        QCOMPARE(adb->argumentLists().size(), validID ? 1 + (pulled.isEmpty() ? 0 : 1) + stateQueries : 0);
        if (stateQueries)
            QCOMPARE(adb->argumentLists().last(), (QStringList{"-s", serial, "get-state"}));
        if (!pulled.isEmpty())
            QCOMPARE(pulls().first().mid(0, 4), (QStringList{"-s", serial, "pull", pulled}));
        // value() returns an empty string for an ID without a name, which is what the unresolved
        // rows expect.
        QCOMPARE(model->appNames().value(id), name);
        QCOMPARE(model->nameProgress(),
                 QString("Finished: %1 / 1; unresolved apps retain their package IDs").arg(name.isEmpty() ? 0 : 1));
    }

    // Names arrive through the runner unrecorded; the lookup leaves one entry.
    void emptyListAndAuditEntry()
    {
        // With no packages the lookup still runs to its end and leaves an audit entry, but there
        // is nothing to ask adb.
        selectDevice({});
        model->fetchAppNames();
        QVERIFY(finished());
        QCOMPARE(model->nameProgress(), "Finished: 0 / 0; unresolved apps retain their package IDs");
        // Template and counts stay apart until shown.
        QCOMPARE(model->nameProgressText(),
                 Message::filled("Finished: {0} / {1}; unresolved apps retain their package IDs", {"0", "0"}));
        installed(labels, "labels.apk");
        installed(text, "text.apk");
        model->setPackages({labels, text});
        model->fetchAppNames();
        QVERIFY(finished());
        QCOMPARE(model->appNames(), (StringMap{{labels, "Label Fixture (US)"}, {text, "Text Manifest"}}));
        // One entry per lookup: the second one needed two path queries and two pulls, yet they
        // appear as a single line with the package count.
        const auto entries = model->auditor()->entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.first().command, "pull \"base APKs of 2 packages (app names)\"");  // newest first
        QCOMPARE(entries.first().device, serial);
        QCOMPARE(entries.first().exitCode, 0);
        QCOMPARE(entries.last().command, "pull \"base APKs of 0 packages (app names)\"");
    }

    // The second start is ignored; the folder is private and goes with the lookup.
    void privateFolderAndSingleLookup()
    {
        installed(text, "text.apk");
        // No line end after the path here: the last line of the answer must count without one.
        adb->on(pathQuery(labels)).out("package:" + basePath(labels));
        // The pull waits at the gate until openGate, which keeps the lookup running while the
        // second start and the folder are checked. labels comes first in the list, so the first
        // pull is the one that waits.
        adb->on({"-s", serial, "pull", basePath(labels), "*"}).gatedStep("pull", "").copies(fixture("labels.apk"));
        selectDevice({labels, text});
        model->fetchAppNames();
        QVERIFY(waitUntil([this] { return !pulls().isEmpty(); }));
        model->fetchAppNames();
        // The last argument of a pull is its local target, so its parent is the folder of this
        // lookup.
        const QString folder = QFileInfo(pulls().first().last()).absolutePath();
        QVERIFY(QFileInfo(folder).isDir());
        // Masks out the owner's bits: nothing may be left for the group or for others.
        QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                                                    | QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther),
                 QFile::Permissions());
        QVERIFY(folder.startsWith(QDir::tempPath()));
        adb->openGate("pull");
        QVERIFY(finished());
        // A second lookup would have asked for this path again.
        QCOMPARE(adb->argumentLists().count(pathQuery(labels)), 1);
        QCOMPARE(model->appNames().size(), 2);
        // Checked without waiting: the folder must be gone by the time the lookup reports its end.
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Stop (or a device change, or the model going away) on the third of ten:
    // the child is ended, the earlier names stay, the folder goes.
    void stopping_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Stop") << "stop";
        QTest::newRow("device change") << "device";
        QTest::newRow("model gone") << "model";
    }

    void stopping()
    {
        QFETCH(QString, how);
        QStringList ids{labels, text};
        // Adds com.p3 to com.p10, so the list position matches the number in the ID and the lookup
        // meets com.p3 third.
        for (int i = 3; i <= 10; ++i)
            ids << QString("com.p%1").arg(i);
        installed(labels, "labels.apk");
        installed(text, "text.apk");
        // One answer for the eight made-up packages. It would match labels and text as well, whose
        // own answers are set before it.
        adb->on({"-s", serial, "shell", "pm", "path", "*"}).out("package:/data/app/p/base.apk");
        // This gate is never opened, so the pull can end only by being stopped.
        adb->on({"-s", serial, "pull", "/data/app/p/base.apk", "*"}).gatedStep("third", "");
        selectDevice(ids);
        model->fetchAppNames();
        QVERIFY(waitUntil([this] { return pulls().size() == 3; }, 20000));
        // The most recent call is the waiting pull. Its process ID and folder are noted now, as
        // the model may be gone afterwards.
        const qint64 pid = adb->calls().last().pid;
        const QString folder = QFileInfo(pulls().last().last()).absolutePath();
        // The count includes the package being read: 3 is shown while only two names are done.
        QCOMPARE(model->nameProgressText(), Message::filled("Reading app names: {0} / {1}", {"3", "10"}));
        if (how == "stop")
            model->cancelAppNames();
        else if (how == "device")
            model->setSelected(other);
        else
            model.reset();
        QVERIFY(waitUntil([&] { return !processAlive(pid); }));
        QVERIFY(waitUntil([&] { return !QFileInfo::exists(folder); }));
        // The remaining checks read the model, which no longer exists in this row. The ended child
        // and the removed folder are all that can be observed.
        if (how == "model")
            return;
        QVERIFY(finished());
        QCOMPARE(model->nameProgress(), AppNames::stoppedText());
        // Three path queries and three pulls: com.p4 is not started, and a pull ended on purpose
        // does not lead to a get-state query.
        QCOMPARE(adb->argumentLists().size(), 6);
        // Stop keeps the two names already read, while the new selection empties them along with
        // the other readings.
        if (how == "stop")
            QCOMPARE(model->appNames(), (StringMap{{labels, "Label Fixture (US)"}, {text, "Text Manifest"}}));
        else
            QVERIFY(model->appNames().isEmpty());
        QCOMPARE(model->auditor()->entries().size(), 1);
        // A stopped lookup is still recorded once, with exit code 1 instead of 0.
        QCOMPARE(model->auditor()->entries().first().exitCode, 1);
    }

    // The device leaves on the third of ten: the lookup stops at once and says
    // why; the names read until then stay (unless the selection moves on, which
    // empties them as for any device change).
    void deviceLeaves_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("namesKept");
        QTest::newRow("commands fail before the list shows it") << "unplugged" << true;
        QTest::newRow("listed offline") << "offline" << true;
        QTest::newRow("no longer listed, another selected") << "gone" << false;
    }

    void deviceLeaves()
    {
        QFETCH(QString, how);
        QFETCH(bool, namesKept);
        QStringList ids{labels, text};
        for (int i = 3; i <= 10; ++i)
            ids << QString("com.p%1").arg(i);
        installed(labels, "labels.apk");
        installed(text, "text.apk");
        if (how == "unplugged") {
            // As adb answers once the device is gone; get-state is not answered either.
            adb->on({"-s", serial, "**"}).err("adb: device 'R58M123' not found\n").exit(1);
        } else {
            adb->on({"-s", serial, "shell", "pm", "path", "*"}).out("package:/data/app/p/base.apk");
            adb->on({"-s", serial, "pull", "/data/app/p/base.apk", "*"}).gatedStep("third", "");
        }
        // No ready answer for get-state: in the "unplugged" row the query must fail too, as this
        // is how the lookup tells a lost device from a single failed package.
        selectDevice(ids, false);
        model->fetchAppNames();
        if (how == "unplugged") {
            QVERIFY(finished());
            // The first four calls are the path query and pull of labels and text. Then com.p3
            // fails, get-state fails, and the remaining seven packages are not tried.
            QCOMPARE(adb->argumentLists().mid(4), (QList<QStringList>{pathQuery("com.p3"),
                                                                      {"-s", serial, "get-state"}}));
        } else {
            QVERIFY(waitUntil([this] { return pulls().size() == 3; }, 20000));
            const qint64 pid = adb->calls().last().pid;
            if (how == "offline") {
                // The serial stays listed and selected, only its state changes, which is why the
                // names survive in this row.
                model->setDevices({Device{serial, "offline", "Pixel 7", "USB"}, Device{other, "device", "sdk", "Emulator"}});
            } else {
                // As the poll does: the list without it, then another device selected.
                model->setDevices({Device{other, "device", "sdk", "Emulator"}});
                // The order matters: the device leaves the list first, so the lookup reports a
                // disconnection. The selection change that follows must not replace that with the
                // text for a plain stop.
                model->setSelected(other);
            }
            QVERIFY(waitUntil([&] { return !processAlive(pid); }));
            QVERIFY(finished());
            // Again three queries and three pulls. The device list has already told the model what
            // happened, so get-state is not asked.
            QCOMPARE(adb->argumentLists().size(), 6);
        }
        QCOMPARE(model->nameProgress(), AppNames::disconnectedText());
        // Compared with the literal as well, so that a change of the wording shown to the user is
        // noticed.
        QCOMPARE(model->nameProgress(), "App name lookup stopped: the device disconnected.");
        if (namesKept)
            QCOMPARE(model->appNames(), (StringMap{{labels, "Label Fixture (US)"}, {text, "Text Manifest"}}));
        else
            QVERIFY(model->appNames().isEmpty());
        QCOMPARE(model->auditor()->entries().size(), 1);
        QCOMPARE(model->auditor()->entries().first().exitCode, 1);
    }
};

QTEST_MAIN(AppNamesTest)
#include "tst_appnames.moc"
