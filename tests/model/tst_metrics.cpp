/*
 * Feeds report text for memory, storage, battery and CPU load to static parsers and compares the
 * optional result with an expected one, where an empty optional means the text gave no usable
 * figure. Qt Test pairs the slots by name: the one ending in _data fills a table, and its partner
 * runs once per row and fetches the columns. Rows share no state, so they can be added or
 * reordered freely. One further slot checks the values computed from figures already parsed.
 */
#include "Capacity.h"
#include "DeviceBattery.h"
#include "DeviceCPU.h"

#include <QTest>

using OptionalCapacity = std::optional<Capacity>;
using OptionalBattery = std::optional<DeviceBattery>;
using OptionalCPU = std::optional<DeviceCPU>;

class MetricsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void memory_data()
    {
        QTest::addColumn<QString>("text");
        // Rows wrap their values in OptionalCapacity because the type streamed into a row must
        // match the column type exactly; a bare Capacity would be rejected at run time.
        QTest::addColumn<OptionalCapacity>("expected");
        // Figures in kB become bytes: 4000 * 1024 = 4096000 and 1000 * 1024 = 1024000. MemFree
        // plays no part once MemAvailable is there.
        QTest::newRow("available") << "MemTotal:        4000 kB\nMemFree: 10 kB\nMemAvailable:    1000 kB\n"
                                   << OptionalCapacity(Capacity{4096000, 1024000});
        // Without MemAvailable the parts are summed: 500 + 100 + 400 = 1000 kB.
        QTest::newRow("free + buffers + cached") << "MemTotal: 4000 kB\nMemFree: 500 kB\nBuffers: 100 kB\nCached: 400 kB\n"
                                                 << OptionalCapacity(Capacity{4096000, 1024000});
        // An available figure outside the range from 0 to the total is clamped, not refused: 9000
        // kB becomes the total here, and -5 kB becomes 0 in the next row.
        QTest::newRow("available above total") << "MemTotal: 4000 kB\nMemAvailable: 9000 kB\n"
                                               << OptionalCapacity(Capacity{4096000, 4096000});
        QTest::newRow("negative available") << "MemTotal: 4000 kB\nMemAvailable: -5 kB\n" << OptionalCapacity(Capacity{4096000, 0});
        QTest::newRow("no total") << "MemFree: 500 kB\n" << OptionalCapacity();
        QTest::newRow("zero total") << "MemTotal: 0 kB\nMemFree: 0 kB\n" << OptionalCapacity();
        QTest::newRow("later line wins") << "MemTotal: 1 kB\nMemTotal: 2 kB\nMemAvailable: 1 kB\n"
                                         << OptionalCapacity(Capacity{2048, 1024});
        // This is the largest signed 64-bit value, so multiplying it by 1024 cannot fit. The line
        // is dropped, which leaves no total.
        QTest::newRow("overflowing kB skipped") << "MemTotal: 9223372036854775807 kB\n" << OptionalCapacity();
        // Each part still fits once multiplied by 1024 (2^63 - 1024 bytes), but the sum of two
        // does not. The result is empty, not clamped to the total.
        QTest::newRow("overflowing sum") << "MemTotal: 4000 kB\nMemFree: 9007199254740991 kB\nCached: 9007199254740991 kB\n"
                                         << OptionalCapacity();
        QTest::newRow("CRLF") << "MemTotal: 4000 kB\r\nMemAvailable: 1000 kB\r\n" << OptionalCapacity(Capacity{4096000, 1024000});
        QTest::newRow("junk") << QString::fromLatin1("\xff\x01::\n:\n") << OptionalCapacity();
    }

    void memory()
    {
        QFETCH(QString, text);
        QFETCH(OptionalCapacity, expected);
        QCOMPARE(Capacity::memory(text), expected);
    }

    void storage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalCapacity>("expected");
        // The LL suffix makes the products 64-bit; 115208748 * 1024 is far beyond a 32-bit int.
        QTest::newRow("df -k") << "Filesystem     1K-blocks    Used Available Use% Mounted on\n"
                                  "/dev/block/dm-5 115208748 5000000 110208748   5% /data\n"
                               << OptionalCapacity(Capacity{115208748LL * 1024, 110208748LL * 1024});
        // The long name stands alone on its line, so the figures start one column early on the
        // next. Such a layout gives no result, so that figures are never read from the wrong
        // columns.
        QTest::newRow("wrapped long name") << "Filesystem 1K-blocks Used Available Use% Mounted on\n"
                                              "/dev/block/very/long/name\n 1000 500 500 50% /data\n"
                                           << OptionalCapacity();
        QTest::newRow("available above size") << "x 1000 0 5000 0% /data\n" << OptionalCapacity(Capacity{1024000, 1024000});
        QTest::newRow("empty") << "" << OptionalCapacity();
    }

    void storage()
    {
        QFETCH(QString, text);
        QFETCH(OptionalCapacity, expected);
        QCOMPARE(Capacity::storage(text), expected);
    }

    void derivedValues()
    {
        QCOMPARE((Capacity{100, 25}).used(), 75);
        QCOMPARE((Capacity{100, 25}).fraction(), 0.75);
        // More available than total gives 0 used, not -100, and a total of 0 gives the fraction 0
        // without dividing.
        QCOMPARE((Capacity{100, 200}).used(), 0);
        QCOMPARE((Capacity{0, 0}).fraction(), 0.0);
        // The CPU fraction stops at 1.0, although the usage itself may exceed it.
        QCOMPARE((DeviceCPU{2.5, 0, 0, 0}).fraction(), 1.0);
    }

    void battery_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalBattery>("expected");
        const QString real = QStringLiteral("Current Battery Service state:\n  AC powered: false\n  USB powered: true\n"
                                            "  Max charging current: 500000\n  Charge counter: 2999999\n  status: 2\n"
                                            "  health: 2\n  present: true\n  level: 85\n  scale: 100\n  voltage: 4200\n"
                                            "  temperature: 305\n  technology: Li-ion\n");
        // The counter is cut down to whole thousands (2999999 to 2999), and the temperature is in
        // tenths (305 to 30.5).
        QTest::newRow("real layout") << real << OptionalBattery(DeviceBattery{85, "Charging", 30.5, 2999});
        QTest::newRow("older counter key") << "level: 1\nscale: 3\nstatus: 3\ncharge_counter: 2000\n"
                                           << OptionalBattery(DeviceBattery{33, "Discharging", std::nullopt, 2});
        // 1 of 8 is 12.5 %, which rounds up to 13; 1 of 3 in the row above is 33.3 % and gives 33.
        QTest::newRow("half away from zero") << "level: 1\nscale: 8\nstatus: 5\n"
                                             << OptionalBattery(DeviceBattery{13, "Full", std::nullopt, std::nullopt});
        // A counter of 0 counts as not reported, so the last field is empty and not 0.
        QTest::newRow("status 1 unknown, zero counter") << "level: 50\nscale: 100\nstatus: 1\ncharge_counter: 0\n"
                                                        << OptionalBattery(DeviceBattery{50, "Unknown", std::nullopt, std::nullopt});
        QTest::newRow("not charging") << "level: 50\nscale: 100\nstatus: 4\n"
                                      << OptionalBattery(DeviceBattery{50, "Not charging", std::nullopt, std::nullopt});
        QTest::newRow("absent battery") << "present: false\nlevel: 85\nscale: 100\n" << OptionalBattery();
        // Unlike a capacity, a level above its scale is refused, not clamped.
        QTest::newRow("level above maximum") << "level: 101\nscale: 100\n" << OptionalBattery();
        QTest::newRow("no maximum") << "level: 50\n" << OptionalBattery();
        QTest::newRow("empty") << "" << OptionalBattery();
    }

    void battery()
    {
        QFETCH(QString, text);
        QFETCH(OptionalBattery, expected);
        QCOMPARE(DeviceBattery::parse(text), expected);
    }

    void cpu_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<OptionalCPU>("expected");
        QTest::newRow("total line") << "Load: 1.5 / 2.5 / 3.5\nCPU usage from 1ms to 2ms ago:\nTOTAL: 25%\n"
                                    << OptionalCPU(DeviceCPU{0.25, 1.5, 2.5, 3.5});
        // Here the percentage stands before the word TOTAL, not after it, and the process line
        // above must not be taken for the total.
        QTest::newRow("real layout") << "Load: 5.2 / 4.1 / 3.9\nCPU usage from 64066ms to 4047ms ago:\n"
                                        "  10% 1234/system_server: 6% user + 4% kernel\n"
                                        "12% TOTAL: 8.1% user + 3.9% kernel + 0% iowait\n"
                                     << OptionalCPU(DeviceCPU{0.12, 5.2, 4.1, 3.9});
        // Missing load figures become 0, but a missing TOTAL line makes the whole result empty.
        QTest::newRow("above 100 %") << "TOTAL: 250%\n" << OptionalCPU(DeviceCPU{2.5, 0, 0, 0});
        QTest::newRow("short load list") << "Load: 1.0\nTOTAL: 10%\n" << OptionalCPU(DeviceCPU{0.1, 1.0, 0, 0});
        QTest::newRow("no total") << "Load: 1 / 2 / 3\n" << OptionalCPU();
        QTest::newRow("empty") << "" << OptionalCPU();
    }

    void cpu()
    {
        QFETCH(QString, text);
        QFETCH(OptionalCPU, expected);
        const auto parsed = DeviceCPU::parse(text);
        // QCOMPARE leaves the function when it fails, so past this line both optionals hold a
        // value or neither does.
        QCOMPARE(parsed.has_value(), expected.has_value());
        if (parsed) {
            // The usage comes from a percentage, so it may differ from the literal in the last
            // bits. qFuzzyCompare is relative and unsuited to comparing with 0; no row expects a
            // usage of 0.
            QVERIFY(qFuzzyCompare(parsed->usage, expected->usage));
            QCOMPARE(parsed->load1, expected->load1);
            QCOMPARE(parsed->load5, expected->load5);
            QCOMPARE(parsed->load15, expected->load15);
        }
    }
};

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(MetricsTest)
#include "tst_metrics.moc"
