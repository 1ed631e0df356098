/*
 * Drives the model's offline APK analysis with fixture archives and checks the reports, taking
 * expected digests from command-line tools that share no code with the model. A test first sets up
 * what the report depends on, such as the fake adb's answer, the selected device and the install
 * options, then starts an analysis and waits until the model is no longer busy. It reads the first
 * entry of the report list, which is the newest. The fake adb records its calls, so a test can
 * also show that the device was left alone.
 */
#include "APKCompanion.h"
#include "AppModel.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The fake adb is scripted with the full argument list, serial included, so the selected device
// and the scripted query must use this same value.
const QString serial = QStringLiteral("R58M123");
const QString labelsID = QStringLiteral("com.nerav.fixture.labels");

// NERAV_APK_FIXTURES has to be defined by the build as a string literal, because QStringLiteral is
// resolved at compile time.
QString fixture(const QString &name)
{
    return QStringLiteral(NERAV_APK_FIXTURES) + QLatin1Char('/') + name;
}

// The oracle: `sha256sum` of a file, or of one archive entry as `unzip -p` gives it.
QString sha256sum(const QString &file, const QString &entry = QString())
{
    QProcess process;
    if (entry.isEmpty()) {
        process.start(QStringLiteral("sha256sum"), {file});
    } else {
        // The second "sh" becomes $0, so the file is $1 and the entry $2. The quotes keep the
        // shell from splitting or expanding them, but unzip still reads $2 as a pattern, so this
        // form suits plain entry names.
        process.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("unzip -p \"$1\" \"$2\" | sha256sum"),
                                             QStringLiteral("sh"), file, entry});
    }
    // A tool that is absent, slow or failing gives an empty string, so a caller that needs a
    // digest must check the length or compare it with a filled-in line.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QString();
    // sha256sum prints the digest, spaces and then the file name; the part before the first space
    // is the digest.
    return QString::fromLatin1(process.readAllStandardOutput()).section(u' ', 0, 0);
}

// `zip` run in `folder` with the arguments; true when it succeeded.
bool zip(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("zip"), arguments);
    // The exit status is tested as well as the code, since an exit code means nothing after a
    // crash.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
}

// The offline analysis through the model: the archive's ABIs and signature
// files, the digest of exactly the first signature entry, the installed
// version read from the selected device, and the list of the last eight reports.
class APKAnalysisTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // The analysis ends after analyseAPKOffline has returned, so a test must wait here before it
    // reads the status, the reports or the output.
    bool idle() { return waitUntil([this] { return !model->busy(); }, 15000); }

    // The device is selected whatever its state, which lets a test have a selected device that is
    // not ready, such as "unauthorized".
    void selectDevice(const QString &state = QStringLiteral("device"))
    {
        model->setDevices({Device{serial, state, "Pixel 7", "USB"}});
        model->setSelected(serial);
    }

    // Analyses `apk` and returns whether a report was added for it.
    bool analysed(const QString &apk)
    {
        // The size is taken before the start because the list is capped: from 3 reports the next
        // size must be 4, from 8 it must stay 8. At the cap the size proves nothing new, so the
        // status carries the check.
        const qsizetype before = model->apkReports().size();
        model->analyseAPKOffline(QUrl::fromLocalFile(apk));
        return idle() && model->status() == "Analyse APK: done"
               && model->apkReports().size() == std::min<qsizetype>(before + 1, 8);
    }

private Q_SLOTS:
    // Qt Test runs init and cleanup around each data row, so a row starts with a new model and no
    // reports from the row before.
    void init()
    {
        setUpFixture();
        makeModel();
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    void archiveParts_data()
    {
        QTest::addColumn<QString>("apk");
        QTest::addColumn<QStringList>("extra");   // added to a copy with zip -nw: name=size
        QTest::addColumn<QStringList>("abis");
        // Names are expected in character code order: '*' (42), 'A' (65), 'F' (70), 'c' (99). The
        // order matters beyond display, because the first name is the entry whose digest is
        // reported.
        QTest::addColumn<QStringList>("signatureFiles");
        QTest::addColumn<bool>("digest");          // of the first signature file
        const QStringList fixtureFiles{"META-INF/FIXTURE.RSA", "META-INF/FIXTURE.SF"};
        QTest::newRow("native code") << "abis.apk" << QStringList{} << QStringList{"arm64-v8a", "armeabi-v7a"}
                                     << fixtureFiles << true;
        // An archive without signature entries gives an empty list and no digest, and the analysis
        // still succeeds.
        QTest::newRow("v2/v3 only") << "plain_v2v3.apk" << QStringList{} << QStringList{} << QStringList{} << false;
        // unzip reads entry names as patterns: the first entry must be read as
        // exactly itself, not as every .RSA entry.
        QTest::newRow("wildcards and lower case")
            << "plain.apk" << QStringList{"META-INF/*.RSA=300", "META-INF/A[1].RSA=200", "META-INF/cert.rsa=100"}
            << QStringList{}
            << QStringList{"META-INF/*.RSA", "META-INF/A[1].RSA", "META-INF/FIXTURE.RSA", "META-INF/FIXTURE.SF",
                           "META-INF/cert.rsa"}
            << true;
        // Read as a pattern, A[1].RSA would match A1.RSA, which is not in the archive, so this row
        // catches a lookup that finds nothing, where the row above catches one that finds too
        // much.
        QTest::newRow("brackets first") << "plain.apk" << QStringList{"META-INF/A[1].RSA=200"} << QStringList{}
                                        << QStringList{"META-INF/A[1].RSA", "META-INF/FIXTURE.RSA",
                                                       "META-INF/FIXTURE.SF"}
                                        << true;
        // The size is 4194305 bytes, one more than 4 MiB. The entry is still listed as a signature
        // file, but its digest is left out, and the digest of the next entry must not take its
        // place.
        QTest::newRow("signature entry over 4 MiB")
            << "plain.apk" << QStringList{QStringLiteral("META-INF/BIG.RSA=%1").arg(4 * 1024 * 1024 + 1)}
            << QStringList{} << QStringList{"META-INF/BIG.RSA", "META-INF/FIXTURE.RSA", "META-INF/FIXTURE.SF"} << false;
    }

    void archiveParts()
    {
        QFETCH(QString, apk);
        QFETCH(QStringList, extra);
        QFETCH(QStringList, abis);
        QFETCH(QStringList, signatureFiles);
        QFETCH(bool, digest);
        QTemporaryDir folder;
        QString path = fixture(apk);
        QString expectedDigest;
        if (!extra.isEmpty()) {
            // Extra entries go into a copy in the temporary folder, so the shared fixture stays as
            // it is for the other rows.
            path = folder.filePath(QStringLiteral("copy.apk"));
            QVERIFY(QFile::copy(fixture(apk), path));
            QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("META-INF")));
            QStringList names;
            for (const QString &item : extra) {
                const QString name = item.section(u'=', 0, 0);
                QFile file(folder.filePath(name));
                QVERIFY(file.open(QIODevice::WriteOnly));
                const qint64 size = item.section(u'=', 1).toLongLong();
                QByteArray bytes(size, '\0');
                for (qint64 i = 0; i < size; ++i)
                    bytes[i] = char((i * 7 + name.size()) % 251);
                QCOMPARE(file.write(bytes), size);
                file.close();
                names << name;
            }
            // -nw makes zip take '*' and '[' in names literally. The names are relative to the
            // working folder, which is what gives the entries their META-INF/ prefix.
            QVERIFY(zip(folder.path(), QStringList{"-q", "-nw", "copy.apk"} + names));
            // The file on disk is hashed instead of the archive entry, because unzip would expand
            // the wildcard names. This needs the first expected name to be one of the extras
            // whenever a row asks for a digest.
            expectedDigest = digest ? sha256sum(folder.filePath(signatureFiles.first())) : QString();
        } else if (digest) {
            expectedDigest = sha256sum(path, signatureFiles.first());
        }
        // A SHA-256 digest is 64 hex digits. Without this check a failed tool would give an empty
        // expectation, which an equally empty digest in the report would satisfy.
        QCOMPARE(expectedDigest.size(), digest ? 64 : 0);

        QVERIFY(analysed(path));
        const APKCompanionReport report = model->apkReports().first();
        QCOMPARE(report.abis, abis);
        QCOMPARE(report.signatureFiles, signatureFiles);
        QCOMPARE(report.signatureDigest, expectedDigest);
        // No device was selected, so the report says so and adb must not be called at all.
        QCOMPARE(report.comparison.english(), APKCompanion::noDeviceText);
        QVERIFY(adb->argumentLists().isEmpty());
        QCOMPARE(model->output(), report.summary());
        const QStringList lines = model->output().split(u'\n');
        // The digest has a line of its own, which is absent, not blank, when there is no digest:
        // ten lines against nine.
        QCOMPARE(lines.size(), digest ? 10 : 9);
        // value(0) gives an empty string for an empty list, where first() would not be allowed, so
        // the v2/v3 row can run the same check.
        QCOMPARE(lines.contains("SHA-256 of " + signatureFiles.value(0) + ": " + expectedDigest), digest);
    }

    // The whole report of an APK with dangerous permissions, and its eleven lines.
    void fullReport()
    {
        QVERIFY(analysed(fixture("labels.apk")));
        const APKCompanionReport report = model->apkReports().first();
        QCOMPARE(report.package, labelsID);
        QCOMPARE(report.versionCode, "42");
        QCOMPARE(report.dangerousPermissions,
                 (QStringList{"android.permission.CAMERA", "android.permission.READ_CONTACTS"}));
        const QStringList lines = model->output().split(u'\n');
        // One line more than the ten that archiveParts expects with a digest. The permissions
        // stand on the seventh line, without their "android.permission." prefix, and the digest on
        // the ninth.
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines.at(6), "Dangerous: CAMERA, READ_CONTACTS");
        QCOMPARE(lines.at(8), "SHA-256 of META-INF/FIXTURE.RSA: " + sha256sum(fixture("labels.apk"), "META-INF/FIXTURE.RSA"));
    }

    void installedVersion_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("dumpsys");
        QTest::addColumn<int>("exit");
        QTest::addColumn<bool>("allowDowngrade");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("comparison");
        // labels.apk has version code 42, so an installed 57 makes a downgrade and an installed 40
        // an upgrade. With no versionName line, the installed version is shown as the bare code.
        const QString codeOnly = QStringLiteral("Packages:\n  Package [com.nerav.fixture.labels] (5e1f):\n"
                                                "    versionCode=57 minSdk=21 targetSdk=33\n");
        QTest::newRow("code without name") << "device" << codeOnly << 0 << false << "57"
                                           << "Downgrade: 57 → 42. Installation is rejected unless Allow downgrade is "
                                              "enabled.";
        QTest::newRow("downgrade with -d") << "device" << codeOnly << 0 << true << "57"
                                           << "Downgrade: 57 → 42. Allowed by the current install options.";
        // The carriage returns must not end up in the version name or code, which are joined as
        // "1.2.0 (40)".
        QTest::newRow("name and code, CR LF") << "device"
                                              << "    versionCode=40 minSdk=21 targetSdk=33\r\n"
                                                 "    versionName=1.2.0\r\n"
                                              << 0 << false << "1.2.0 (40)" << "Upgrade: 40 → 42.";
        QTest::newRow("not installed") << "device" << "" << 0 << false << "" << APKCompanion::notInstalledText;
        // A run that exits with 0 but holds no version code counts as not installed, the same as
        // empty output. Only the failing exit code in the next row gives the "unread" text.
        QTest::newRow("junk") << "device" << QString::fromLatin1("\x01\xfe\n\n") << 0 << false << ""
                              << APKCompanion::notInstalledText;
        QTest::newRow("failed run") << "device" << "error: device offline" << 1 << false << ""
                                    << APKCompanion::unreadText;
        // The answer is scripted although it must stay unused: if the model did ask, the report
        // would show 57 and the test would fail.
        QTest::newRow("device not ready") << "unauthorized" << codeOnly << 0 << false << ""
                                          << APKCompanion::noDeviceText;
    }

    void installedVersion()
    {
        QFETCH(QString, state);
        QFETCH(QString, dumpsys);
        QFETCH(int, exit);
        QFETCH(bool, allowDowngrade);
        QFETCH(QString, installed);
        QFETCH(QString, comparison);
        const QStringList query{"-s", serial, "shell", "dumpsys", "package", labelsID};
        adb->on(query).out(dumpsys).exit(exit);
        selectDevice(state);
        InstallOptions options;
        options.allowDowngrade = allowDowngrade;
        // The options must be set before the analysis, since the wording of a downgrade depends on
        // allowDowngrade.
        model->setInstallOptions(options);
        QVERIFY(analysed(fixture("labels.apk")));
        const APKCompanionReport report = model->apkReports().first();
        QCOMPARE(report.installedVersion, installed);
        QCOMPARE(report.comparison.english(), comparison);
        // A ready device is asked exactly once, with this query and nothing else.
        QCOMPARE(adb->argumentLists(), state == "device" ? QList<QStringList>{query} : QList<QStringList>{});
    }

    // Newest first, at most eight: a ninth analysis drops the oldest.
    void nineAnalysesKeepEight()
    {
        // The text fixture goes in first as a marker for the oldest report. Seven more fill the
        // list to eight, and the ninth, plain.apk, must push out the marker, leaving the seven
        // label reports behind it.
        QVERIFY(analysed(fixture("text.apk")));
        for (int i = 0; i < 7; ++i)
            QVERIFY(analysed(fixture("labels.apk")));
        QCOMPARE(model->apkReports().size(), 8);
        QCOMPARE(model->apkReports().last().package, "com.nerav.fixture.text");
        QVERIFY(analysed(fixture("plain.apk")));
        QCOMPARE(model->apkReports().size(), 8);
        QCOMPARE(model->apkReports().first().package, "com.nerav.fixture.plain");
        for (const APKCompanionReport &report : model->apkReports().mid(1))
            QCOMPARE(report.package, labelsID);
    }

    void unreadable_data()
    {
        QTest::addColumn<QByteArray>("content");   // empty with "missing": no file
        QTest::newRow("text file") << QByteArray("just some notes\n");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("missing") << QByteArray("missing");
    }

    // The reader's error; no report, the earlier ones kept.
    void unreadable()
    {
        QFETCH(QByteArray, content);
        // One good report is made first, so that the comparison at the end shows it was kept and
        // not just that the list is empty.
        QVERIFY(analysed(fixture("plain.apk")));
        const APKReportList before = model->apkReports();
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("app.apk"));
        // The "empty" row still creates a file of zero bytes. The file object ends with this
        // block, which closes it and writes its content out before the analysis opens the path.
        if (content != "missing") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        model->analyseAPKOffline(QUrl::fromLocalFile(path));
        QVERIFY(idle());
        QCOMPARE(model->status(), "Analyse APK: failed");
        QVERIFY(model->error());
        QCOMPARE(model->apkReports(), before);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("busy") << "busy";
        QTest::newRow("risk prompt") << "risk prompt";
    }

    void refusals()
    {
        QFETCH(QString, situation);
        if (situation == "busy")
            model->setBusy(true);
        else
            model->setRiskPrompt(RiskPrompt());
        // The spy is attached after the blocking state is set, so it counts just the status
        // changes caused by the refused call.
        QSignalSpy statuses(model.get(), &AppModel::statusChanged);
        model->analyseAPKOffline(QUrl::fromLocalFile(fixture("labels.apk")));
        // With a risk prompt open the model was not busy before and must not become busy; in the
        // other row the flag set above must survive the refusal.
        QCOMPARE(model->busy(), situation == "busy");
        QVERIFY(statuses.isEmpty());
        model->setBusy(false);
        model->setRiskPrompt(std::nullopt);
        // Nothing queued behind the refusal either: the next analysis is the first report.
        QVERIFY(analysed(fixture("plain.apk")));
        QCOMPARE(model->apkReports().size(), 1);
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc file has
// to be included here, after the class.
QTEST_MAIN(APKAnalysisTest)
#include "tst_apkanalysis.moc"
