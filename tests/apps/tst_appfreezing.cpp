#include "ADBError.h"
#include "AppFreezing.h"

#include <QTest>

class AppFreezingTest : public QObject
{
    Q_OBJECT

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
            QVERIFY(expected >= 0);
        } catch (const ADBError &error) {
            QCOMPARE(expected, qint64(-1));
            QCOMPARE(error.message(), AppFreezing::userErrorMessage());
        }
    }
};

QTEST_GUILESS_MAIN(AppFreezingTest)
#include "tst_appfreezing.moc"
