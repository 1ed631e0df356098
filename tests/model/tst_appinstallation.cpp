#include "AppInstallation.h"
#include "AppModel.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString serial = QStringLiteral("R58M123");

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
    bool idle() { return waitUntil([this] { return !model->busy(); }, 10000); }

private Q_SLOTS:
    void init()
    {
        setUpFixture();
        makeModel();
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    void deviceFacts_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<OptionalInteger>("api");
        QTest::addColumn<OptionalString>("release");
        QTest::addColumn<OptionalInteger>("density");
        QTest::newRow("override wins") << "34\n14\nPhysical density: 420\nOverride density: 360" << OptionalInteger(34)
                                       << OptionalString("14") << OptionalInteger(360);
        QTest::newRow("CR LF") << "34\r\n14\r\nPhysical density: 420\r\nOverride density: 360\r\n"
                               << OptionalInteger(34) << OptionalString("14") << OptionalInteger(360);
        QTest::newRow("empty release keeps its line") << "34\n\nPhysical density: 420" << OptionalInteger(34)
                                                      << OptionalString() << OptionalInteger(420);
        QTest::newRow("one line") << " 34 " << OptionalInteger(34) << OptionalString() << OptionalInteger();
        QTest::newRow("letter API") << "S\n14" << OptionalInteger() << OptionalString("14") << OptionalInteger();
        QTest::newRow("empty") << "" << OptionalInteger() << OptionalString() << OptionalInteger();
    }

    void deviceFacts()
    {
        QFETCH(QString, output);
        QFETCH(OptionalInteger, api);
        QFETCH(OptionalString, release);
        QFETCH(OptionalInteger, density);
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
        QTest::newRow("ready") << "device" << false << OptionalString(serial) << OptionalString("Pixel 7")
                               << OptionalInteger(34) << OptionalString();
        QTest::newRow("query fails") << "device" << true << OptionalString(serial) << OptionalString("Pixel 7")
                                     << OptionalInteger() << OptionalString("error: closed\n");
        QTest::newRow("unauthorised") << "unauthorized" << false << OptionalString() << OptionalString("Pixel 7")
                                      << OptionalInteger() << OptionalString();
        QTest::newRow("no device") << "" << false << OptionalString() << OptionalString() << OptionalInteger()
                                   << OptionalString();
    }

    void prepareInstallation()
    {
        QFETCH(QString, state);
        QFETCH(bool, queryFails);
        QFETCH(OptionalString, previewSerial);
        QFETCH(OptionalString, previewModel);
        QFETCH(OptionalInteger, api);
        QFETCH(OptionalString, deviceError);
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
        QCOMPARE(model->status(), "Read APK Requirements: done");
        QCOMPARE(adb->argumentLists().size(), previewSerial ? 1 : 0);
        QVERIFY(model->installation());
        const InstallationPreview &preview = *model->installation();
        QCOMPARE(preview.url, url);
        QCOMPARE(preview.metadata.package, "com.nerav.fixture.labels");
        QCOMPARE(preview.serial, previewSerial);
        QCOMPARE(preview.model, previewModel);
        QCOMPARE(preview.deviceAPI, api);
        QCOMPARE(preview.android, api ? OptionalString("14") : OptionalString());
        QCOMPARE(preview.density, api ? OptionalInteger(420) : OptionalInteger());
        QCOMPARE(preview.deviceError, deviceError);
    }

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
        QCOMPARE(model->apkFilename(), check ? "" : "notes.apk");
        QVERIFY(adb->argumentLists().isEmpty());
    }

    void parseAPK()
    {
        model->setApkMetadata(APKMetadata{});
        model->parseAPK(QUrl::fromLocalFile(fixture("text.apk")));
        QVERIFY(idle());
        QCOMPARE(model->status(), "Inspect APK Package: done");
        QCOMPARE(model->apkFilename(), "text.apk");
        QCOMPARE(model->apkMetadata()->package, "com.nerav.fixture.text");
        QCOMPARE(model->apkMetadata()->label, "Text Manifest");
    }
};

QTEST_MAIN(AppInstallationTest)
#include "tst_appinstallation.moc"
