/*
 * Checks the home cards at two levels: the text builders as plain functions, then the widgets that
 * show those texts. The table tests set a language, build a card's text from an optional figure
 * and compare its parts with the row, so a missing reading is tested beside real ones. The widget
 * test feeds figures through the cards' setters, switches language without setting them again and
 * counts painted pixels. The language is shared state, so init() puts it back to English before
 * each row.
 */
#include "AppLanguage.h"
#include "BatteryCard.h"
#include "CPUCard.h"
#include "CapacityCard.h"
#include "CardText.h"
#include "HomeStyle.h"
#include "TestSupport.h"

#include <QImage>
#include <QTest>
#include <memory>

using OptionalCPU = std::optional<DeviceCPU>;
using OptionalBattery = std::optional<DeviceBattery>;
using OptionalDetail = std::optional<QString>;

namespace {
const QString en = QStringLiteral("en");
const QString zh = QStringLiteral("zh-Hans");

// The loads default to 0 so that a row about usage alone can leave them out; its detail then reads
// "Load 0.0 / 0.0 / 0.0".
DeviceCPU cpu(double usage, double load1 = 0, double load5 = 0, double load15 = 0)
{
    return DeviceCPU{usage, load1, load5, load15};
}

// Temperature and capacity default to absent, not to 0, because the card's detail line names just
// the parts that are present.
DeviceBattery battery(int percent, const QString &state, std::optional<double> temperature = std::nullopt,
                      std::optional<qint64> capacity = std::nullopt)
{
    return DeviceBattery{percent, state, temperature, capacity};
}
}

// Each private slot is run by Qt Test as a test, and a slot with the same name plus _data supplies
// its rows. init() and cleanup() run around each row, not just around each function.
class CardsTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<IsolatedSettings> settings;

private Q_SLOTS:
    void init()
    {
        // The settings object must exist before the language is set. Setting English here also
        // undoes a row that ended in Chinese, which would otherwise change the expected texts of
        // the next one.
        settings = std::make_unique<IsolatedSettings>();
        AppLanguage::setSetting(en);
    }

    // Destroys the object between rows. Without the reset, the assignment in init() would
    // construct the new one while the old one was still alive.
    void cleanup() { settings.reset(); }

    void percentRounding_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("expected");
        QTest::newRow("0.456") << 0.456 << 46;
        // 0.125 has an exact binary form, so it gives exactly 12.5 percent and tests the tie
        // itself: it must become 13. The 0.1249 row, at 12.49, must stay at 12.
        QTest::newRow("half goes up") << 0.125 << 13;
        QTest::newRow("zero") << 0.0 << 0;
        QTest::newRow("full") << 1.0 << 100;
        QTest::newRow("just under a half") << 0.1249 << 12;
    }

    void percentRounding()
    {
        QFETCH(double, fraction);
        QFETCH(int, expected);
        QCOMPARE(CardTexts::percent(fraction), expected);
    }

    void oneDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // The result is text with one digit kept after the point, so 12.04 gives "12.0" and zero
        // gives "0.0" rather than "0".
        QTest::newRow("rounds up") << 1.26 << "1.3";
        QTest::newRow("whole") << 0.0 << "0.0";
        // An exact binary half rounds to even, as printf does.
        QTest::newRow("exact half") << 0.25 << "0.2";
        QTest::newRow("large") << 12.04 << "12.0";
    }

    void oneDecimal()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(CardTexts::oneDecimal(value), expected);
    }

    // The fraction column holds the value before rounding, while centre and primary hold the
    // rounded percent. For example, 0.456 stays 0.456 as a fraction but reads 46% in both texts.
    void cpuCard_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<OptionalCPU>("figure");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("centre");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<OptionalDetail>("detail");
        QTest::addColumn<QString>("title");

        QTest::newRow("loads") << en << OptionalCPU(cpu(0.456, 1.26, 0.5, 0)) << 0.456 << "46%"
                               << "Used 46% / Total 100%" << OptionalDetail("Load 1.3 / 0.5 / 0.0") << "CPU Usage";
        // A usage of 0.125 is 12.5 percent and shows as 13%, yet the fraction must remain 0.125.
        // Rounding is for the text and must not leak into the fraction.
        QTest::newRow("half up") << en << OptionalCPU(cpu(0.125)) << 0.125 << "13%" << "Used 13% / Total 100%"
                                 << OptionalDetail("Load 0.0 / 0.0 / 0.0") << "CPU Usage";
        QTest::newRow("idle") << en << OptionalCPU(cpu(0)) << 0.0 << "0%" << "Used 0% / Total 100%"
                              << OptionalDetail("Load 0.0 / 0.0 / 0.0") << "CPU Usage";
        // Usage is capped at 1 for both the fraction and the texts, so 1.7 gives 1.0 and 100%.
        // Loads have no such cap: 8 stays "8.0".
        QTest::newRow("over one is full") << en << OptionalCPU(cpu(1.7, 8)) << 1.0 << "100%"
                                          << "Used 100% / Total 100%" << OptionalDetail("Load 8.0 / 0.0 / 0.0")
                                          << "CPU Usage";
        // A missing figure has the same fraction as an idle processor, 0.0. The dash in the centre
        // and the two messages are what tell the cases apart, so they must not turn into "0%".
        QTest::newRow("none") << en << OptionalCPU() << 0.0 << "—" << "CPU information unavailable"
                              << OptionalDetail("Connect a device and refresh") << "CPU Usage";
        QTest::newRow("chinese") << zh << OptionalCPU(cpu(0.456, 1.26, 0.5, 0)) << 0.456 << "46%"
                                 << "已用 46% / 总计 100%" << OptionalDetail("负载 1.3 / 0.5 / 0.0") << "CPU 占用";
        QTest::newRow("chinese none") << zh << OptionalCPU() << 0.0 << "—" << "无法获取 CPU 信息"
                                      << OptionalDetail("请连接设备并刷新") << "CPU 占用";
    }

    void cpuCard()
    {
        QFETCH(QString, language);
        QFETCH(OptionalCPU, figure);
        // The language has to be set before the text is built, since the builder returns finished
        // strings in the language in force.
        AppLanguage::setSetting(language);
        const CardText text = CardTexts::cpu(figure);
        QTEST(text.fraction, "fraction");
        QTEST(text.centre, "centre");
        QTEST(text.primary, "primary");
        QTEST(text.detail, "detail");
        QTEST(text.title, "title");
        // L() is evaluated after the switch, so this compares against the caption in the row's own
        // language.
        QCOMPARE(text.caption, L("CPU usage · Real-time"));
    }

    void capacityCard_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<std::optional<Capacity>>("figure");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("centre");

        // The cast keeps the products below in 64 bits: 8 * gib is 8589934592, which does not fit
        // in a 32-bit int.
        const qint64 gib = qint64(1) << 30;
        // Capacity takes the total first and the available amount second. With 8 and 6 GiB, 2 GiB
        // are used, and 2 / 8 gives 0.25.
        QTest::newRow("quarter used") << en << std::optional<Capacity>(Capacity{8 * gib, 6 * gib}) << 0.25 << "25%";
        // A total of zero must not be divided by. It counts as a figure, so the centre shows "0%"
        // and not the dash of the next row.
        QTest::newRow("total zero") << en << std::optional<Capacity>(Capacity{0, 0}) << 0.0 << "0%";
        QTest::newRow("none") << en << std::optional<Capacity>() << 0.0 << "—";
        QTest::newRow("chinese") << zh << std::optional<Capacity>(Capacity{8 * gib, 6 * gib}) << 0.25 << "25%";
    }

    void capacityCard()
    {
        QFETCH(QString, language);
        QFETCH(std::optional<Capacity>, figure);
        AppLanguage::setSetting(language);
        const bool chinese = language == zh;
        // This builder serves more than one card, so title, caption and symbol are passed in.
        // Title and caption come back translated, while the symbol name must come back unchanged
        // in both languages.
        const CardText text = CardTexts::capacity("Runtime Memory", "System RAM · Used / Total", "memorychip", figure);
        QTEST(text.fraction, "fraction");
        QTEST(text.centre, "centre");
        QCOMPARE(text.title, chinese ? QStringLiteral("运行内存") : QStringLiteral("Runtime Memory"));
        QCOMPARE(text.caption, L("System RAM · Used / Total"));
        QCOMPARE(text.symbol, QStringLiteral("memorychip"));
        // The return is needed because the lines below dereference the optional, which is
        // undefined when it is empty.
        if (!figure) {
            QCOMPARE(text.primary, L("Data unavailable"));
            QCOMPARE(text.detail, OptionalDetail(L("Connect a device and refresh")));
            return;
        }
        // The expected sizes come from the same formatter the card text is expected to use. The
        // test therefore pins the wording and the order of the amounts, not how a size is written.
        const QString used = Capacity::formatted(figure->used());
        const QString total = Capacity::formatted(figure->total);
        const QString available = Capacity::formatted(figure->available);
        if (chinese) {
            QCOMPARE(text.primary, "已用 " + used + " / 总计 " + total);
            QCOMPARE(text.detail, OptionalDetail("可用 " + available));
        } else {
            QCOMPARE(text.primary, "Used " + used + " / Total " + total);
            QCOMPARE(text.detail, OptionalDetail("Available " + available));
        }
    }

    // Battery percent is a whole number from the device, so 57 must become the fraction 0.57.
    // QTEST compares doubles with a small tolerance, which absorbs the error of a division.
    void batteryCard_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<OptionalBattery>("figure");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("centre");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<OptionalDetail>("detail");

        // With neither temperature nor capacity the detail is absent, not an empty string. The
        // widget test relies on this difference to see the detail line hidden.
        QTest::newRow("full, no details") << en << OptionalBattery(battery(100, "Full")) << 1.0 << "100%"
                                          << "100% · Full" << OptionalDetail();
        QTest::newRow("temperature only") << en << OptionalBattery(battery(57, "Charging", 31.5)) << 0.57 << "57%"
                                          << "57% · Charging" << OptionalDetail("Temperature 31.5 °C");
        QTest::newRow("capacity only") << en << OptionalBattery(battery(5, "Discharging", std::nullopt, 4500)) << 0.05
                                       << "5%" << "5% · Discharging" << OptionalDetail("Capacity 4500 mAh");
        // The separator appears just when both parts are present. The temperature is cut to one
        // decimal, so 28.04 reads 28.0.
        QTest::newRow("both") << en << OptionalBattery(battery(80, "Not charging", 28.04, 3000)) << 0.8 << "80%"
                              << "80% · Not charging" << OptionalDetail("Temperature 28.0 °C · Capacity 3000 mAh");
        QTest::newRow("none") << en << OptionalBattery() << 0.0 << "—" << "Battery information unavailable"
                              << OptionalDetail("Connect a device and refresh");
        QTest::newRow("chinese") << zh << OptionalBattery(battery(80, "Charging", 31.5, 3000)) << 0.8 << "80%"
                                 << "80% · 充电中" << OptionalDetail("温度 31.5 °C · 容量 3000 mAh");
        // Zero percent is a real reading and shows "0%" with its state. An unknown state is
        // translated like the others rather than treated as missing data.
        QTest::newRow("chinese unknown state") << zh << OptionalBattery(battery(0, "Unknown")) << 0.0 << "0%"
                                               << "0% · 未知" << OptionalDetail();
    }

    void batteryCard()
    {
        QFETCH(QString, language);
        QFETCH(OptionalBattery, figure);
        AppLanguage::setSetting(language);
        const CardText text = CardTexts::battery(figure);
        QTEST(text.fraction, "fraction");
        QTEST(text.centre, "centre");
        QTEST(text.primary, "primary");
        QTEST(text.detail, "detail");
        QCOMPARE(text.title, L("Battery"));
        QCOMPARE(text.caption, language == zh ? QStringLiteral("电池 · 实时") : QStringLiteral("Battery · Real-time"));
    }

    // The widgets show their builder's texts, follow a language change, and paint
    // the arc only for a figure.
    void cardWidgets()
    {
        // The cards are children of this stack object and are destroyed with it. The window is not
        // shown, so visibility is asked relative to the card with isVisibleTo().
        QWidget window;
        auto *cpuCard = new CPUCard(&window);
        auto *batteryCard = new BatteryCard(&window);
        auto *capacityCard = new CapacityCard("Storage", "Data partition /data · Used / Total", "internaldrive",
                                              HomeStyle::orange, &window);
        cpuCard->setGeometry(0, 0, 360, 130);
        batteryCard->setGeometry(0, 140, 360, 130);
        capacityCard->setGeometry(0, 280, 360, 130);
        cpuCard->setCpu(cpu(0.5, 1, 2, 3));
        batteryCard->setBattery(std::nullopt);
        // Total and available are equal, so nothing is used and the centre must read "0%".
        capacityCard->setCapacity(Capacity{100, 100});
        QCOMPARE(cpuCard->text(), CardTexts::cpu(cpu(0.5, 1, 2, 3)));
        QCOMPARE(capacityCard->text().centre, QStringLiteral("0%"));
        // An absent battery still has a detail text, the hint to connect a device, so the line
        // stays visible.
        QVERIFY(batteryCard->findChild<QWidget *>("detail")->isVisibleTo(batteryCard));

        // No setter is called after the switch. The cards must rebuild their texts from the
        // figures they already hold, including the battery card, which holds none.
        AppLanguage::setSetting(zh);
        QCOMPARE(cpuCard->text().title, QStringLiteral("CPU 占用"));
        QCOMPARE(capacityCard->text().title, L("Storage"));
        QCOMPARE(batteryCard->text().primary, QStringLiteral("无法获取电池信息"));

        // This battery has no temperature or capacity, so its detail is absent and the line must
        // disappear after having been visible.
        batteryCard->setBattery(battery(100, "Full"));
        QVERIFY(!batteryCard->findChild<QWidget *>("detail")->isVisibleTo(batteryCard));

        const auto arcPixels = [](QWidget *card) {
            const QImage image = card->grab().toImage();
            // The ring sits at the card's left, vertically centred: count strongly
            // coloured pixels in the top-right quarter of the ring, where the arc of
            // a half-full ring is drawn.
            const QPoint centre(18 + 36, card->height() / 2);
            // For a card 130 high the centre is (54, 65), so the loops scan x from 58 to 89 and y
            // from 29 to 64. These are image pixels, which match widget coordinates at a device
            // pixel ratio of 1.
            int count = 0;
            for (int y = centre.y() - 36; y < centre.y(); ++y) {
                for (int x = centre.x() + 4; x < centre.x() + 36; ++x) {
                    if (image.pixelColor(x, y).alpha() == 255 && image.pixelColor(x, y).saturation() > 150)
                        ++count;
                }
            }
            return count;
        };
        window.resize(400, 420);
        // The half-full case comes first to prove that the counter can find the arc. Without it,
        // the zero count after clearing the figure would also pass if the wrong area were scanned.
        QVERIFY(arcPixels(cpuCard) > 50);
        cpuCard->setCpu(std::nullopt);
        QCOMPARE(arcPixels(cpuCard), 0);
    }
};

// Supplies main() with the application object the widget test needs. The .moc include must follow
// the class because Q_OBJECT is used in a source file, and it carries the slot table Qt Test
// reads.
QTEST_MAIN(CardsTest)
#include "tst_cards.moc"
