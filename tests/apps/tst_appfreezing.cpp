/*
 * Checks the parts of app freezing that need no device: reading the user ID from command output,
 * building the pm command, and judging afterwards whether the wanted state was reached. Rows for
 * success and refusal share one test body; the try branch handles returned values and the catch
 * branch compares the error's text. One settings object serves the whole run, so a test that
 * changes the language has to change it back.
 */
#include "ADBError.h"
#include "AppFreezing.h"
#include "AppLanguage.h"
#include "TestSupport.h"

#include <QTest>

class AppFreezingTest : public QObject
{
    Q_OBJECT

private:
    // Built once with the test object and not between rows, so what one row stores is still there
    // for the next.
    IsolatedSettings settings;

private Q_SLOTS:
    void userID_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<qint64>("expected");  // -1: refused
        QTest::newRow("zero with line feed") << "0\n" << qint64(0);
        QTest::newRow("CR LF") << "0\r\n" << qint64(0);
        QTest::newRow("blanks around") << "  10 \n" << qint64(10);
        QTest::newRow("plus sign") << "+11" << qint64(11);
        QTest::newRow("minus zero") << "-0" << qint64(0);
        // The largest signed 64-bit number must pass; the row with one more must be refused and
        // not wrap round to a negative ID.
        QTest::newRow("largest") << "9223372036854775807" << qint64(9223372036854775807);
        QTest::newRow("negative") << "-1" << qint64(-1);
        QTest::newRow("letters") << "abc" << qint64(-1);
        QTest::newRow("fraction") << "1.5" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("beyond 64 bits") << "9223372036854775808" << qint64(-1);
        QTest::newRow("inner blank") << "1 0" << qint64(-1);
        QTest::newRow("sign alone") << "+" << qint64(-1);
    }

    void userID()
    {
        QFETCH(QString, output);
        QFETCH(qint64, expected);
        try {
            QCOMPARE(AppFreezing::userID(output), expected);
            // -1 is the mark for refusal, so a call that wrongly returned -1 would satisfy the
            // comparison above. This line makes it fail.
            QVERIFY(expected >= 0);
        } catch (const ADBError &error) {
            QCOMPARE(expected, qint64(-1));
            QCOMPARE(error.message(), AppFreezing::userErrorMessage());
        }
    }

    void command_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("frozen");
        QTest::addColumn<qint64>("user");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("error");
        // The user ID is passed on as text after "--user", and the package ID comes last.
        // Disabling uses "disable-user", enabling plain "enable".
        QTest::newRow("disable") << "com.a" << true << qint64(0)
                                 << QStringList{"shell", "pm", "disable-user", "--user", "0", "com.a"} << "";
        QTest::newRow("enable, user 10") << "com.a" << false << qint64(10)
                                         << QStringList{"shell", "pm", "enable", "--user", "10", "com.a"} << "";
        QTest::newRow("negative user") << "com.a" << true << qint64(-1) << QStringList{} << "Invalid Android user ID.";
        // An ID that begins with hyphens would be read by pm as an option, and one with a
        // semicolon could start a second command in the device's shell, so both must be refused
        // before a command exists.
        QTest::newRow("option-like ID") << "--user" << true << qint64(0) << QStringList{} << "Invalid package ID.";
        QTest::newRow("shell text") << "a;reboot" << false << qint64(0) << QStringList{} << "Invalid package ID.";
    }

    void command()
    {
        QFETCH(QString, id);
        QFETCH(bool, frozen);
        QFETCH(qint64, user);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        try {
            QCOMPARE(AppFreezing::command(id, frozen, user), expected);
            // Refusal rows expect an empty list, so a call that returned one would pass the
            // comparison; the error text of the row exposes it.
            QVERIFY(error.isEmpty());
        } catch (const ADBError &thrown) {
            QCOMPARE(thrown.message(), error);
        }
    }

    void verify_data()
    {
        QTest::addColumn<bool>("frozen");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("reached");
        // The set of disabled packages decides, not the output: the third row prints the same "new
        // state" text as this one, yet counts as not reached because the package is missing from
        // the set.
        QTest::newRow("disabled as asked") << true << QStringList{"com.a"} << "new state: disabled-user" << true;
        QTest::newRow("enabled as asked") << false << QStringList{"com.b"} << "" << true;
        QTest::newRow("policy ignored the disable") << true << QStringList{} << "new state: disabled-user" << false;
        QTest::newRow("still disabled, no output") << false << QStringList{"com.a"} << "" << false;
        QTest::newRow("output that reads like a status") << true << QStringList{} << "report: failed" << false;
        // Device output that looks like a placeholder must come through unchanged and not be
        // filled in.
        QTest::newRow("output with a placeholder") << true << QStringList{} << "{0} %1" << false;
    }

    void verify()
    {
        QFETCH(bool, frozen);
        QFETCH(QStringList, disabled);
        QFETCH(QString, output);
        QFETCH(bool, reached);
        try {
            AppFreezing::verify("com.a", frozen, QSet<QString>(disabled.cbegin(), disabled.cend()), output);
            QVERIFY(reached);
        } catch (const ADBError &error) {
            QVERIFY(!reached);
            // Drops the three characters "{0}" from the end of the template, leaving the fixed
            // sentence to which the output is added.
            const QString sentence = AppFreezing::unreachedTemplate().chopped(3);
            QCOMPARE(error.message(), sentence + output);
            // Our sentence is translated; the device's words after it are shown as they are.
            AppLanguage::setSetting(QStringLiteral("zh-Hans"));
            QCOMPARE(error.text().shown(), L(sentence) + output);
            QVERIFY(!error.text().shown().startsWith("The device"));
            // Later rows and tests compare English messages, so Chinese must not stay in force.
            AppLanguage::setSetting(QStringLiteral("en"));
        }
    }
};

QTEST_GUILESS_MAIN(AppFreezingTest)
#include "tst_appfreezing.moc"
