/*
 * Runs exports of installed APKs against a fake adb and checks the folders on disk, the messages
 * and the adb calls that result. A test scripts two kinds of answer, the path list and the pulls,
 * then starts a single or a multi-app export and waits for the model to become idle. The clock is
 * fixed, so the name of an export folder, package ID plus seconds, is known in advance. Listings
 * include hidden entries, so a leftover working folder shows up as an extra name. The model must
 * be destroyed before the destination folder and the fixture.
 */
#include "APKExport.h"
#include "AppModel.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "ProcessRegistry.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {
const QString serial = QStringLiteral("R58M123");
// Tests rely on this exact second: two exports of one app collide at the same value, and now + 1
// gives a fresh folder name.
constexpr qint64 now = 1700000000;

QString fixture(const QString &name)
{
    return QStringLiteral(NERAV_APK_FIXTURES) + QLatin1Char('/') + name;
}

// Scripted answers are matched by arguments, so this list must equal what the model passes to adb,
// in the same order.
QStringList pathQuery(const QString &id)
{
    return {"-s", serial, "shell", "pm", "path", id};
}

// Everything in a folder, hidden entries included, sorted.
QStringList contents(const QString &folder)
{
    // Hidden entries matter because the working folder's name starts with a dot. A folder that
    // does not exist also gives an empty list, so an empty result alone does not prove that the
    // folder is there.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
}

// Exports of installed APKs: the single export's complete folder and its
// description, the multi-app report, and never replacing a folder.
class APKExportTest : public QObject, public AdbFixture
{
    Q_OBJECT

private:
    std::unique_ptr<AppModel> model;
    std::unique_ptr<QTemporaryDir> destination;
    // Filled by the callback that makeModel installs, in the order of the calls; init clears it
    // because the test object lives on from one test to the next.
    QStringList revealed;

    void makeModel(bool reveal)
    {
        AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
        model = std::make_unique<AppModel>(adb->path(), reveal);
        model->setExportClock([] { return now; });
        // The callback is installed even when reveal is false, so an empty list then shows that
        // the model held back the call.
        model->setReveal([this](const QString &path) { revealed << path; });
        model->setDevices({Device{serial, "device", "Pixel 7", "USB"}});
        model->setSelected(serial);
    }

    // The app's APKs on the device: `paths` answered by pm path, each pull a copy
    // of plain.apk.
    void installed(const QString &id, const QStringList &paths)
    {
        // With no paths the answer is empty, which stands for an app that is not installed. Just
        // the path query is scripted here; a test adds its own rules for the pulls.
        QString output;
        for (const QString &path : paths)
            output += "package:" + path + "\n";
        adb->on(pathQuery(id)).out(output);
    }

    QString exportFolder(const QString &id) const
    {
        // Holds for exports made at the fixed clock value; a test that moves the clock must build
        // the later name itself.
        return QDir(destination->path()).filePath(id + "-" + QString::number(now));
    }

private Q_SLOTS:
    void init()
    {
        setUpFixture();
        destination = std::make_unique<QTemporaryDir>();
        revealed.clear();
        makeModel(true);
    }

    void cleanup()
    {
        // The model goes first, since it works with both the destination folder and the fake adb
        // that are removed after it.
        model.reset();
        destination.reset();
        QVERIFY(tearDownFixture());
    }

    void singleExport()
    {
        // The device lists the files out of order on purpose. base.apk is copied first and the
        // splits follow sorted, so split_a.apk is number 2 of 3 in the progress text.
        installed("com.a", {"/data/app/x/split_b.apk", "/data/app/x/base.apk", "/data/app/x/split_a.apk"});
        adb->on({"-s", serial, "pull", "**"}).copies(fixture("plain.apk"));
        QList<Message> statuses;
        // Progress texts are replaced as the export goes on, so they are collected at each change;
        // at the end just the final status could be read.
        connect(model.get(), &AppModel::statusChanged, this, [&] { statuses << model->statusText(); });
        model->extract("com.a", destination->path());
        QVERIFY(idle(*model));
        QCOMPARE(model->status(), "Extract App: done");
        // The file name is kept apart from our template: it never decides the text shown.
        QVERIFY(statuses.contains(Message::filled("Extracting {0}/{1}: {2}", {"2", "3", "split_a.apk"})));
        const QString folder = exportFolder("com.a");
        // An exact match, so the hidden working folder must be gone once the export is done.
        QCOMPARE(contents(destination->path()), QStringList{"com.a-1700000000"});
        QCOMPARE(contents(folder), (QStringList{"base.apk", "export-info.json", "split_a.apk", "split_b.apk"}));
        QCOMPARE(QFileInfo(QDir(folder).filePath("split_a.apk")).size(), QFileInfo(fixture("plain.apk")).size());
        QCOMPARE(model->output(), "Extracted 3 APK(s): \n" + folder);
        QCOMPARE(revealed, QStringList{folder});

        QFile description(QDir(folder).filePath(APKExport::descriptionName()));
        QVERIFY(description.open(QIODevice::ReadOnly));
        const QByteArray json = description.readAll();
        // The key order is checked in the raw text, because a parsed object no longer tells how
        // the file was written. A key that is absent gives position -1, which the value checks
        // below would catch.
        QVERIFY(json.indexOf("\"apks\"") < json.indexOf("\"note\"") && json.indexOf("\"note\"") < json.indexOf("\"package\""));
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        QCOMPARE(object.value("package").toString(), "com.a");
        QCOMPARE(object.value("apks").toArray().toVariantList(),
                 (QVariantList{"base.apk", "split_a.apk", "split_b.apk"}));
        QCOMPARE(object.value("note").toString(), APKExport::note());
    }

    void repeatedFileNamesAndNoReveal()
    {
        // Replaces the model that init made with one that must not reveal the folder.
        makeModel(false);
        installed("com.a", {"/data/app/y/base.apk", "/data/app/x/base.apk"});
        adb->on({"-s", serial, "pull", "**"}).copies(fixture("plain.apk"));
        model->extract("com.a", destination->path());
        QVERIFY(idle(*model));
        QCOMPARE(contents(exportFolder("com.a")), (QStringList{"1-base.apk", "base.apk", "export-info.json"}));
        // Call 0 is the path query, call 1 the pull of x/base.apk, call 2 the pull of y/base.apk.
        // The paths are sorted before copying, so the file the device listed first is the one that
        // gets the number.
        QVERIFY(adb->argumentLists().at(2).last().endsWith("/1-base.apk"));
        QVERIFY(adb->argumentLists().at(2).at(3) == "/data/app/y/base.apk");
        QVERIFY(revealed.isEmpty());
    }

    // Every APK gets a file of its own, also when a repeated name, once numbered,
    // equals an earlier file's name; the description lists each file once.
    void exportNamesAreUnique_data()
    {
        QTest::addColumn<bool>("several");
        QTest::addColumn<QStringList>("sources");  // device files, in copying order
        QTest::addColumn<QStringList>("names");
        const QStringList prefixed{"a/2-x.apk", "b/x.apk", "c/x.apk"};
        // The number starts at the file's position, counted from 0. The third file, at position 2,
        // would become 2-x.apk, but the first file has that name, so the number goes up to 3.
        QTest::newRow("numbered name taken, one app") << false << prefixed << QStringList{"2-x.apk", "x.apk", "3-x.apk"};
        QTest::newRow("numbered name taken, several apps") << true << prefixed << QStringList{"2-x.apk", "x.apk", "3-x.apk"};
        // Names are compared without regard to case. Otherwise split_X.apk and split_x.apk would
        // be one file on a file system that ignores case, and the second pull would overwrite the
        // first.
        QTest::newRow("names differing in case only")
            << false << QStringList{"a/split_X.apk", "b/split_x.apk", "c/split_x.apk"}
            << QStringList{"split_X.apk", "1-split_x.apk", "2-split_x.apk"};
    }

    void exportNamesAreUnique()
    {
        QFETCH(bool, several);
        QFETCH(QStringList, sources);
        QFETCH(QStringList, names);
        // Pulls copy from a local tree; each file holds its own device path.
        QTemporaryDir device;
        adb->deviceTree();
        QStringList paths;
        for (const QString &source : sources) {
            // The sources lie under a common folder and start with a/, b/ and c/, so the model's
            // sorting keeps them in the order of the row and paths can be paired with names by
            // index.
            const QString path = device.filePath(source);
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The content identifies the source, so a copy stored under the wrong name is noticed
            // even though the list of names would look right.
            file.write(path.toUtf8());
            paths << path;
        }
        installed("com.a", paths);
        if (several)
            model->extractPackages({"com.a"}, destination->path());
        else
            model->extract("com.a", destination->path());
        QVERIFY(idle(*model));
        const QString folder = exportFolder("com.a");
        // A multi-app export writes no description file, so it is expected for the single export
        // alone.
        QStringList expected = names;
        if (!several)
            expected << APKExport::descriptionName();
        // contents returns sorted names while the row lists them in copying order.
        expected.sort();
        QCOMPARE(contents(folder), expected);
        for (qsizetype i = 0; i < names.size(); ++i) {
            QFile copy(QDir(folder).filePath(names.at(i)));
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(copy.readAll()), paths.at(i));
        }
        if (several) {
            QCOMPARE(model->batchReport(), "Extract APKs: 1 succeeded / 0 failed\n[OK] com.a — 3 APK file(s)");
            return;
        }
        QCOMPARE(model->output(), "Extracted 3 APK(s): \n" + folder);
        QFile description(QDir(folder).filePath(APKExport::descriptionName()));
        QVERIFY(description.open(QIODevice::ReadOnly));
        // The description keeps the copying order, here 2-x.apk, x.apk, 3-x.apk, so it is compared
        // with the unsorted names.
        QCOMPARE(QJsonDocument::fromJson(description.readAll()).object().value("apks").toArray().toVariantList(),
                 QVariant(names).toList());
    }

    // A failed single export leaves the destination as it was.
    void singleExportFailures_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("error");
        // base.apk is pulled first and a.apk second, so one file has already been copied when the
        // failure comes and has to be removed again.
        QTest::newRow("second of three pulls fails") << "pull" << "adb: error: device offline\n";
        QTest::newRow("no APK path") << "path" << "No APK path was found. The app may be uninstalled or access may be restricted.";
        QTest::newRow("invalid ID") << "id" << "Invalid package ID.";
        // (Tests may run as root, whom a read-only folder does not stop.) The
        // alert names the export folder and why, never the hidden working folder.
        QTest::newRow("destination is a file") << "file" << qt_error_string(ENOTDIR);
        QTest::newRow("destination gone") << "gone" << qt_error_string(ENOENT);
    }

    void singleExportFailures()
    {
        QFETCH(QString, problem);
        QFETCH(QString, error);
        installed("com.a", {"/d/base.apk", "/d/a.apk", "/d/b.apk"});
        installed("com.empty", {});
        // This rule must come before the general one, which matches the same pull and would
        // otherwise let it succeed.
        adb->on({"-s", serial, "pull", "/d/a.apk", "*"}).err("adb: error: device offline\n").exit(1);
        adb->on({"-s", serial, "pull", "**"}).copies(fixture("plain.apk"));
        QString target = destination->path();
        if (problem == "file") {
            target += "/file";
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The path is left uncreated, and the export must not create it: the listing of the parent
        // folder below has to stay empty.
        if (problem == "gone")
            target += "/missing";
        // A known text, so that a failed export that writes to the output or clears it is noticed.
        model->setOutput("before");
        model->extract(problem == "id" ? "../x" : problem == "path" ? "com.empty" : "com.a", target);
        QVERIFY(idle(*model));
        QCOMPARE(model->status(), "Extract App: failed");
        if (problem == "file" || problem == "gone") {
            // The target is escaped because a path may contain characters with a meaning in a
            // pattern, and \d+ stands for the seconds. The anchors leave no room for further text,
            // such as the path of the working folder.
            const QRegularExpression expected("^Could not create " + QRegularExpression::escape(target)
                                              + "/com\\.a-\\d+: " + QRegularExpression::escape(error) + "$");
            QVERIFY2(expected.match(model->error().value_or(QString())).hasMatch(),
                     qPrintable(model->error().value_or(QString())));
        } else {
            QCOMPARE(model->error().value_or(QString()), error);
        }
        QCOMPARE(contents(destination->path()), problem == "file" ? QStringList{"file"} : QStringList{});
        QCOMPARE(model->output(), "before");
        QVERIFY(revealed.isEmpty());
    }

    // Pulled APKs can be large: a failed export's working folder goes on a
    // worker thread, and the operation ends (busy released, failure told) only
    // once it is gone.
    void failedExportEndsAfterItsFilesAreGone()
    {
        installed("com.a", {"/d/base.apk", "/d/a.apk"});
        adb->on({"-s", serial, "pull", "/d/a.apk", "*"}).err("adb: error: device offline\n").exit(1);
        adb->on({"-s", serial, "pull", "**"}).copies(fixture("plain.apk"));
        // Starts with a marker, because an empty list is the expected result and must not be
        // mistaken for a signal that never came.
        QStringList leftAtTheEnd{"not ended"};
        // The folder is listed inside the signal handler, at the moment the operation ends. A
        // listing made after the wait could miss files that were removed a little too late.
        connect(model.get(), &AppModel::operationFinished, this,
                [&] { leftAtTheEnd = contents(destination->path()); });
        // While this object lives the removal on the worker thread cannot proceed, which keeps the
        // model in the state between the failed pull and the end of the operation.
        auto hold = std::make_unique<GlobalPoolHold>();
        model->extract("com.a", destination->path());
        // Three calls are the path query, the pull of base.apk and the failing pull of a.apk. Once
        // no process runs, the removal is what keeps the model busy.
        QVERIFY(waitUntil([this] {
            return adb->argumentLists().size() == 3 && ProcessRegistry::instance().runningCount() == 0;
        }));
        // Gives an operation that ends too early the chance to deliver its signals before busy is
        // checked.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QVERIFY(model->busy());
        QCOMPARE(contents(destination->path()).size(), 1);
        QVERIFY(contents(destination->path()).first().startsWith(".Nerav-export-"));
        hold.reset();
        QVERIFY(idle(*model));
        QCOMPARE(model->status(), "Extract App: failed");
        QCOMPARE(model->error().value_or(QString()), "adb: error: device offline\n");
        QCOMPARE(leftAtTheEnd, QStringList());
        QCOMPARE(contents(destination->path()), QStringList());
    }

    // Never replaced: a second export in the same second, or an empty folder of
    // the same name made while the files were being pulled.
    void existingFolderIsNeverReplaced()
    {
        installed("com.a", {"/d/base.apk"});
        // Answers the first pull at once and is then used up, so later pulls fall to the next
        // rule, which holds them until the gate is opened.
        adb->on({"-s", serial, "pull", "**"}).copies(fixture("plain.apk")).times(1);
        adb->on({"-s", serial, "pull", "**"}).gatedStep("pull", "").copies(fixture("plain.apk"));
        model->extract("com.a", destination->path());
        QVERIFY(idle(*model));
        model->extract("com.a", destination->path());
        QVERIFY(idle(*model));
        QCOMPARE(model->error().value_or(QString()), APKExport::existsMessage());
        QCOMPARE(contents(exportFolder("com.a")), (QStringList{"base.apk", "export-info.json"}));

        // Cleared so that the same message further down must come from the third export.
        model->setError(std::nullopt);
        model->setExportClock([] { return now + 1; });
        model->extract("com.a", destination->path());
        // The first export made two calls, the second one stopped after its path query, and the
        // third adds a query and a pull: 2 + 1 + 2 = 5.
        QVERIFY(waitUntil([this] { return adb->argumentLists().size() == 5; }));  // the pull is held
        const QString later = QDir(destination->path()).filePath("com.a-1700000001");
        // The folder appears after the export has begun, so a check at the start is not enough;
        // the last step must refuse too, even though the folder is empty and could be replaced
        // without losing a file.
        QVERIFY(QDir().mkdir(later));
        adb->openGate("pull");
        QVERIFY(idle(*model));
        QCOMPARE(model->error().value_or(QString()), APKExport::existsMessage());
        QCOMPARE(contents(later), QStringList{});
        QCOMPARE(contents(destination->path()), (QStringList{"com.a-1700000000", "com.a-1700000001"}));
    }

    void multiAppExport()
    {
        installed("com.a", {"/a/base.apk", "/a/split.apk"});
        installed("com.dup", {"/x/base.apk", "/y/base.apk"});
        installed("com.old", {"/o/base.apk"});
        installed("com.lost", {"/l/base.apk"});
        installed("..", {"/p/base.apk"});
        installed("com.missing", {});
        // Added before the general pull rule, so that the one app fails while the others are
        // copied.
        adb->on({"-s", serial, "pull", "/l/base.apk", "*"}).err("adb: error: device offline").exit(1);
        adb->on({"-s", serial, "pull", "**"}).copies(fixture("plain.apk"));
        // Made in advance so that com.old meets an existing folder; it must still be empty at the
        // end.
        QVERIFY(QDir().mkdir(exportFolder("com.old")));
        // Failures stand between successes, which shows that one app's failure does not stop the
        // rest and that the report keeps the order of the request.
        model->extractPackages({"com.a", "com.missing", "com.dup", "bad id", "com.old", "com.lost", ".."},
                               destination->path());
        QVERIFY(idle(*model));
        // The operation as a whole counts as done although four apps failed; the failures are told
        // in the report.
        QCOMPARE(model->status(), "Extract Apps: done");
        const QStringList lines{
            "Extract APKs: 3 succeeded / 4 failed",
            "[OK] com.a — 2 APK file(s)",
            "[FAILED] com.missing — No APK path was found. The app may be uninstalled or access may be restricted.",
            "[OK] com.dup — 2 APK file(s)",
            "[FAILED] bad id — Invalid package ID.",
            "[FAILED] com.old — The export folder already exists. Try again.",
            "[FAILED] com.lost — adb: error: device offline",
            "[OK] .. — 1 APK file(s)",  // a valid ID; its folder still ends "-<seconds>"
        };
        QCOMPARE(model->batchReport(), lines.join('\n'));
        QCOMPARE(model->output(), model->batchReport());
        QCOMPARE(contents(exportFolder("com.dup")), (QStringList{"1-base.apk", "base.apk"}));
        QCOMPARE(contents(exportFolder("com.a")), (QStringList{"base.apk", "split.apk"}));
        QCOMPARE(contents(exportFolder("com.old")), QStringList{});
        QCOMPARE(contents(exportFolder("..")), QStringList{"base.apk"});
        // Apps refused before copying leave no folder, while com.lost, whose pull failed, keeps
        // its own. "..-1700000000" is an ordinary hidden name, so the listing's filter for "." and
        // ".." does not drop it.
        QCOMPARE(contents(destination->path()),
                 (QStringList{"..-1700000000", "com.a-1700000000", "com.dup-1700000000", "com.lost-1700000000",
                              "com.old-1700000000"}));
        // The common destination is revealed once, not one folder for each app.
        QCOMPARE(revealed, QStringList{destination->path()});
    }

    void multiAppExportNeedsAReadyDevice()
    {
        // Covers two cases: first a selected device that is not ready, then no selection at all.
        // Both must be refused before the model turns busy or calls adb.
        model->setDevices({Device{serial, "unauthorized", "Pixel 7", "USB"}});
        model->extractPackages({"com.a"}, destination->path());
        QCOMPARE(model->error().value_or(QString()), "Select a connected device first.");
        QVERIFY(!model->busy());
        model->setSelected(std::nullopt);
        // Without this the message left by the first case would satisfy the second check.
        model->setError(std::nullopt);
        model->extractPackages({"com.a"}, destination->path());
        QCOMPARE(model->error().value_or(QString()), "Select a connected device first.");
        QVERIFY(!model->busy());
        QVERIFY(adb->argumentLists().isEmpty());
    }
};

// Supplies main with an application object, which the signals and waits above need for their event
// handling. The moc file follows because the test class is declared in this source file.
QTEST_MAIN(APKExportTest)
#include "tst_apkexport.moc"
