/*
 * Pins CompanionFormat's texts for dates, durations and decimals to literal strings and to the C
 * library's own printf, and checks its seconds counted from 2001-01-01 UTC in both directions. The
 * date tests depend on the process-wide TZ variable, which is set to Shanghai before the first
 * test. A test that changes it has to set it back, because the others run in the same process.
 */
#include "CompanionFormat.h"

#include <QTest>
#include <cstdio>
#include <ctime>

class FormattingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Asia/Shanghai");
        // Setting the variable is not enough by itself: tzset() makes the C library read TZ again.
        tzset();
    }

    void datesUseFixedForms()
    {
        // 2026-01-02 03:04:05 in Shanghai is 2026-01-01 19:04:05 UTC.
        const QDateTime moment(QDate(2026, 1, 1), QTime(19, 4, 5, 900), Qt::UTC);
        // The 900 ms are cut off, not rounded up to :06.
        QCOMPARE(CompanionFormat::timestamp(moment), QStringLiteral("2026-01-02 03:04:05"));
        QCOMPARE(CompanionFormat::fileStamp(moment), QStringLiteral("20260102-030405"));
        QCOMPARE(CompanionFormat::timestamp(moment.addMSecs(50)), CompanionFormat::timestamp(moment));
        // Every field its full width, whatever the date.
        QCOMPARE(CompanionFormat::fileStamp(QDateTime(QDate(987, 6, 7), QTime(8, 9, 1))), QStringLiteral("09870607-080901"));
        // An invalid date-time gives an empty text.
        QCOMPARE(CompanionFormat::fileStamp(QDateTime()), QString());
    }

    void followsTheTimeZoneAtFormatting()
    {
        const QDateTime moment(QDate(2026, 1, 1), QTime(19, 4, 5), Qt::UTC);
        qputenv("TZ", "UTC");
        tzset();
        QCOMPARE(CompanionFormat::timestamp(moment), QStringLiteral("2026-01-01 19:04:05"));
        // Back to Shanghai, which also shows that the zone is read at each call and not kept from
        // the first.
        qputenv("TZ", "Asia/Shanghai");
        tzset();
        QCOMPARE(CompanionFormat::timestamp(moment), QStringLiteral("2026-01-02 03:04:05"));
    }

    void seconds_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one and a half") << 1.5 << "1.50 s";
        QTest::newRow("zero") << 0.0 << "0.00 s";
        QTest::newRow("rounding") << 2.346 << "2.35 s";
        QTest::newRow("no grouping") << 12345.0 << "12345.00 s";
        // printf rounds the exact binary value: ties of exact values go to even.
        QTest::newRow("exact tie") << 0.125 << "0.12 s";
        // 37.5 hundredths lie between 37 and 38, and 38 is the even one; 12.5 above goes down to
        // 12 by the same rule.
        QTest::newRow("exact tie up") << 0.375 << "0.38 s";
        // The nearest double to 1.005 is slightly smaller, so this is no tie and rounds down.
        QTest::newRow("just below a tie") << 1.005 << "1.00 s";
        QTest::newRow("negative") << -0.5 << "-0.50 s";
    }

    void seconds()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(CompanionFormat::seconds(value), expected);
    }

    void fixedMatchesPrintf_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::newRow("0.125, 2") << 0.125 << 2;
        QTest::newRow("2.5, 0") << 2.5 << 0;
        QTest::newRow("0.05, 1") << 0.05 << 1;
        QTest::newRow("0.25, 1") << 0.25 << 1;
        QTest::newRow("1e21, 2") << 1e21 << 2;
        // printf keeps the sign of a negative zero, giving -0.0.
        QTest::newRow("-0.0, 1") << -0.0 << 1;
    }

    void fixedMatchesPrintf()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        char expected[512];
        std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
        QCOMPARE(CompanionFormat::fixed(value, decimals), QString::fromLatin1(expected));
    }

    void referenceSecondsRoundTrip()
    {
        const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
        QCOMPARE(CompanionFormat::toReferenceSeconds(reference), 0.0);
        // A quarter of a second is exact in binary, so 86400.25 loses nothing on the way there or
        // back.
        const QDateTime later = reference.addSecs(86400).addMSecs(250);
        QCOMPARE(CompanionFormat::toReferenceSeconds(later), 86400.25);
        QCOMPARE(CompanionFormat::fromReferenceSeconds(86400.25).toUTC(), later);
    }
};

QTEST_GUILESS_MAIN(FormattingTest)
#include "tst_formatting.moc"
