/*
 * Checks how install options become adb arguments and a readable summary, how adb's output is
 * judged a success or a failure, and how a batch report is worded. Most tests are tables whose
 * rows come from the _data slot of the same name. Tests that depend on the language create their
 * own IsolatedSettings, so a language set for one row ends with that row.
 */
#include "AppLanguage.h"
#include "BatchReport.h"
#include "InstallOptions.h"
#include "TestSupport.h"

#include <QDir>
#include <QTest>

class InstallOptionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The rows of flagsAndSummary set no language themselves, so their English summaries rely
        // on this list.
        AppLanguage::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("en-US")}; });
    }

    // The four values in braces are replace, grant, downgrade and test. Flags and summary both
    // keep that order, whichever of them are set.
    void flagsAndSummary_data()
    {
        QTest::addColumn<InstallOptions>("options");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("summary");
        QTest::newRow("defaults") << InstallOptions() << QStringList{"-r"} << "Replace existing";
        // With nothing set the flags are an empty list, but the summary still says so in words.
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
        // Pins the defaults as a whole; the parentheses keep the commas inside the braces from
        // splitting the macro's arguments.
        QCOMPARE(options, (InstallOptions{true, false, false, false}));
        QVERIFY(!(options == InstallOptions{true, true, false, false}));
    }

    // The result is a list of arguments, not a command line, so a path with spaces and brackets
    // stays one element without quoting. Options come before the files, and the files keep the
    // order given, as {b, a} shows.
    void commands()
    {
        const QUrl a = QUrl::fromLocalFile(QStringLiteral("/tmp/a.apk"));
        const QUrl b = QUrl::fromLocalFile(QStringLiteral("/tmp/dir with space/b [1].apk"));
        QCOMPARE(InstallOptions::command(a, InstallOptions()), (QStringList{"install", "-r", "/tmp/a.apk"}));
        QCOMPARE(InstallOptions::multipleCommand({b, a}, InstallOptions{false, false, false, false}),
                 (QStringList{"install-multiple", "/tmp/dir with space/b [1].apk", "/tmp/a.apk"}));
        // A relative path beginning with "-" goes to adb absolute, never as an option.
        const QUrl option = QUrl::fromLocalFile(QStringLiteral("-t\nx.apk"));
        // The expected path is built from the current directory, which must stay the same between
        // this line and the comparisons. The line break in the name has to survive too.
        const QString absolute = QDir::current().absoluteFilePath(QStringLiteral("-t\nx.apk"));
        QCOMPARE(InstallOptions::command(option, InstallOptions{false, false, false, false}),
                 (QStringList{"install", absolute}));
        QCOMPARE(InstallOptions::multipleCommand({option}, InstallOptions()),
                 (QStringList{"install-multiple", "-r", absolute}));
        QCOMPARE(InstallOptions::multipleCommand({a}, InstallOptions{true, true, true, true}),
                 (QStringList{"install-multiple", "-r", "-g", "-d", "-t", "/tmp/a.apk"}));
    }

    // This check ignores case, as the "SUCCESS" row shows, and empty output counts as a failure.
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

    // The success test of single installs and uninstalls (exact case) and of
    // multi-file installs (any case): a whole line, never a word inside one.
    void reportsSuccess_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("anyCase");
        QTest::newRow("Success") << "Success" << true << true;
        // The carriage return before the line break must not keep "Success" from counting as a
        // whole line.
        QTest::newRow("streamed, CR LF") << "Performing Streamed Install\r\nSuccess\r\n" << true << true;
        QTest::newRow("blanks around") << "  Success \t" << true << true;
        QTest::newRow("lower case") << "success" << false << true;
        QTest::newRow("SUCCESS") << "SUCCESS" << false << true;
        QTest::newRow("unsuccessful") << "Install unsuccessful" << false << false;
        QTest::newRow("inside a line") << "Success: not really" << false << false;
        QTest::newRow("failure reason") << "Failure [DELETE_FAILED_INTERNAL_ERROR]" << false << false;
        // A line that reports a failure outweighs a success line before it, in both modes.
        QTest::newRow("Success then Failure") << "Success\nFailure [X]" << false << false;
        // The case setting also applies to the failure line. In exact case "failure" is not
        // recognised, so the earlier "Success" stands; in any case it is, and the result is false.
        QTest::newRow("lower-case failure") << "Success\nfailure [x]" << true << false;
        QTest::newRow("empty") << "" << false << false;
    }

    void reportsSuccess()
    {
        QFETCH(QString, output);
        QFETCH(bool, exact);
        QFETCH(bool, anyCase);
        QCOMPARE(InstallOptions::reportsSuccess(output, Qt::CaseSensitive), exact);
        QCOMPARE(InstallOptions::reportsSuccess(output, Qt::CaseInsensitive), anyCase);
    }

    void batchReport_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("English") << "en" << "Split APK install"
                                 << "Split APK install: 1 succeeded / 3 failed\n[OK] a.apk, b.apk\n"
                                    "[FAILED] com.b — Invalid package ID.\n[FAILED] {1}\n[FAILED] <U+202E>kpa.exe";
        // The title is looked up as a translation key and the counts are put into a Chinese
        // sentence, while the names and the detail text stay as they were added.
        QTest::newRow("Chinese") << "zh-Hans" << "Disable apps"
                                 << "冻结App：成功 1，失败 3\n[OK] a.apk, b.apk\n[FAILED] com.b — Invalid package ID.\n"
                                    "[FAILED] {1}\n[FAILED] <U+202E>kpa.exe";
    }

    void batchReport()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        IsolatedSettings settings;
        AppLanguage::setSetting(language);
        BatchReport report(title);
        // A report without entries is just its summary line, with no line break after it.
        QCOMPARE(report.text(), report.summary());
        // One call counts as one result even if it names two files, which is why successes is 1
        // below.
        report.add("a.apk, b.apk", true);
        report.add("com.b", false, "Invalid package ID.");
        report.add("{1}", false, QString());  // names are never filled in
        // A name's direction controls show as markers: it cannot reorder its line.
        report.add(QStringLiteral("\u202Ekpa.exe"), false, QString());
        QCOMPARE(report.successes, 1);
        QCOMPARE(report.failures, 3);
        QCOMPARE(report.text(), expected);
        QCOMPARE(report.text().section('\n', 0, 0), report.summary());
        // A copy shares nothing that can change: adding "x" to it leaves the first report as it
        // was, and the two are no longer equal.
        BatchReport copy = report;
        QCOMPARE(copy, report);
        copy.add("x", true);
        QVERIFY(!(copy == report));
    }
};

QTEST_GUILESS_MAIN(InstallOptionsTest)
#include "tst_installoptions.moc"
