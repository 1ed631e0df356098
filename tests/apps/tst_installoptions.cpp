#include "AppLanguage.h"
#include "InstallOptions.h"
#include "TestSupport.h"

#include <QTest>

class InstallOptionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppLanguage::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("en-US")}; });
    }

    void flagsAndSummary_data()
    {
        QTest::addColumn<InstallOptions>("options");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("summary");
        QTest::newRow("defaults") << InstallOptions() << QStringList{"-r"} << "Replace existing";
        QTest::newRow("none") << InstallOptions{false, false, false, false} << QStringList{} << "No extra flags";
        QTest::newRow("all") << InstallOptions{true, true, true, true} << QStringList{"-r", "-g", "-d", "-t"}
                             << "Replace existing, Grant all permissions, Allow downgrade, Allow test packages";
        QTest::newRow("downgrade and test") << InstallOptions{false, false, true, true} << QStringList{"-d", "-t"}
                                            << "Allow downgrade, Allow test packages";
    }

    void flagsAndSummary()
    {
        QFETCH(InstallOptions, options);
        QFETCH(QStringList, flags);
        QFETCH(QString, summary);
        IsolatedSettings settings;
        QCOMPARE(options.flags(), flags);
        QCOMPARE(options.summary(), summary);
    }

    void defaultsAndEquality()
    {
        const InstallOptions options;
        QVERIFY(options.replaceExisting);
        QVERIFY(!options.grantPermissions && !options.allowDowngrade && !options.allowTestPackages);
        QCOMPARE(options, (InstallOptions{true, false, false, false}));
        QVERIFY(!(options == InstallOptions{true, true, false, false}));
    }

    void commands()
    {
        const QUrl a = QUrl::fromLocalFile(QStringLiteral("/tmp/a.apk"));
        const QUrl b = QUrl::fromLocalFile(QStringLiteral("/tmp/dir with space/b [1].apk"));
        QCOMPARE(InstallOptions::command(a, InstallOptions()), (QStringList{"install", "-r", "/tmp/a.apk"}));
        QCOMPARE(InstallOptions::multipleCommand({b, a}, InstallOptions{false, false, false, false}),
                 (QStringList{"install-multiple", "/tmp/dir with space/b [1].apk", "/tmp/a.apk"}));
        QCOMPARE(InstallOptions::multipleCommand({a}, InstallOptions{true, true, true, true}),
                 (QStringList{"install-multiple", "-r", "-g", "-d", "-t", "/tmp/a.apk"}));
    }

    void success_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("expected");
        QTest::newRow("Success") << "Success" << true;
        QTest::newRow("SUCCESS") << "SUCCESS" << true;
        QTest::newRow("streamed") << "Performing Streamed Install\nSuccess" << true;
        QTest::newRow("failure") << "Failure [INSTALL_FAILED_VERSION_DOWNGRADE]" << false;
        QTest::newRow("empty") << "" << false;
    }

    void success()
    {
        QFETCH(QString, output);
        QFETCH(bool, expected);
        QCOMPARE(InstallOptions::success(output), expected);
    }
};

QTEST_GUILESS_MAIN(InstallOptionsTest)
#include "tst_installoptions.moc"
