/*
 * Checks two help panels: a USB guide with steps for each phone brand, and a guide listing the
 * devices that still await authorization. The first needs no model; the tests pick a brand, fold
 * the steps or switch the language and read the texts back. The second follows the AppModel, so
 * tests change the device list and look at its lines, buttons and visibility. One test also
 * watches the whole application's show events to catch the guide appearing as a separate window.
 */
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "DeviceOverview.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "TestSupport.h"
#include "USBConnectionGuide.h"
#include "UnauthorizedDeviceGuide.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace {
// Records every widget that is shown as a window of its own.
class WindowShows : public QObject
{
public:
    // Class names in the order of showing; a window shown twice is listed twice.
    QStringList shown;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Installed on the application, the filter sees events of objects that are not widgets
        // too. The isWidgetType() test must therefore stand before the cast.
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            shown << QString::fromLatin1(watched->metaObject()->className());
        // Returning false lets the event go on to its receiver; true would swallow it and change
        // what is being watched.
        return false;
    }
};
}

class GuidesTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:

    // Picks a brand as a user would. Setting the index from code does not emit activated(), which
    // Qt keeps for user choices, so it is emitted by hand. A failing QVERIFY leaves only this
    // helper: the test counts as failed, but its caller runs on.
    static void choose(USBConnectionGuide &guide, const QString &brand)
    {
        QComboBox *picker = guide.brandPicker();
        // Searches the stored English name, not the visible text, so the same call works in either
        // language. A missing brand gives -1.
        const int index = picker->findData(brand);
        QVERIFY(index >= 0);
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    }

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

    void guideLookup_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << "Generic Android" << "Generic Android";
        QTest::newRow("last") << "Wear OS" << "Wear OS";
        QTest::newRow("with slashes") << "Xiaomi / Redmi / POCO" << "Xiaomi / Redmi / POCO";
        QTest::newRow("unknown falls back") << "Nokia" << "Generic Android";
        QTest::newRow("empty falls back") << "" << "Generic Android";
        // "wear os" differs from the table's "Wear OS" only in case, yet it gets the first entry,
        // like any unknown name.
        QTest::newRow("exact match only") << "wear os" << "Generic Android";
        QTest::newRow("translated name is not a key") << "通用 Android" << "Generic Android";
    }

    void guideLookup()
    {
        QFETCH(QString, brand);
        QTEST(USBConnectionGuide::current(brand).name, "name");
    }

    void tableShape()
    {
        const auto &guides = USBConnectionGuide::guides();
        // Size and order matter to the other tests: they take the fallback from first(), Samsung
        // Galaxy from at(2) and Wear OS from last(). A new brand has to be added here as well.
        QCOMPARE(guides.size(), 8);
        QStringList names;
        for (const auto &guide : guides) {
            names << guide.name;
            QCOMPARE(guide.steps.size(), 4);
            QVERIFY(!guide.note.isEmpty());
        }
        QCOMPARE(names, (QStringList{"Generic Android", "Google Pixel", "Samsung Galaxy", "Xiaomi / Redmi / POCO",
                                     "Huawei / Honor", "OPPO / realme / OnePlus", "vivo / iQOO", "Wear OS"}));
    }

    void usbGuideShowsAndFoldsSteps()
    {
        USBConnectionGuide guide;
        QCOMPARE(guide.brandPicker()->currentText(), QStringLiteral("Generic Android"));
        QCOMPARE(guide.noteLabel()->text(),
                 QStringLiteral("Android 11+ records each debugging authorization on the device."));
        QCOMPARE(guide.stepsButton()->text(), QStringLiteral("Show Steps"));
        // While folded, the guide reports no steps at all, so an empty list is the sign of the
        // folded state.
        QVERIFY(guide.shownSteps().isEmpty());

        guide.stepsButton()->click();
        QCOMPARE(guide.stepsButton()->text(), QStringLiteral("Hide Steps"));
        const auto steps = guide.shownSteps();
        QCOMPARE(steps.size(), 4);
        // Labels count from 1 while the table counts from 0: index 0 has the label "1." and index
        // 3 has "4.".
        for (int index = 0; index < 4; ++index) {
            QCOMPARE(steps.at(index).first, QString::number(index + 1) + ".");
            QCOMPARE(steps.at(index).second, USBConnectionGuide::guides().first().steps.at(index));
        }

        // A new brand replaces note and steps at once; the steps stay unfolded.
        choose(guide, "Wear OS");
        QCOMPARE(guide.brand(), QStringLiteral("Wear OS"));
        QCOMPARE(guide.noteLabel()->text(), USBConnectionGuide::guides().last().note);
        QCOMPARE(guide.shownSteps().size(), 4);
        QCOMPARE(guide.shownSteps().last().second,
                 QStringLiteral("Use Wireless Connection > Pair Device in this app with that address, port and code."));

        guide.stepsButton()->click();
        QVERIFY(guide.shownSteps().isEmpty());
        QCOMPARE(guide.stepsButton()->text(), QStringLiteral("Show Steps"));
    }

    void usbGuideInChinese()
    {
        USBConnectionGuide guide;
        // Unfolded before the language changes, so the steps already on show have to be translated
        // in place.
        guide.setExpanded(true);
        choose(guide, "Samsung Galaxy");
        // From here on L() gives Chinese, so the expected texts below must be worked out after
        // this call.
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        // Options switch language, the chosen value stays the English name.
        QCOMPARE(guide.brandPicker()->itemText(0), L("Generic Android"));
        // Without this, the comparison above would also pass if L() handed back the English text
        // unchanged.
        QVERIFY(guide.brandPicker()->itemText(0) != QStringLiteral("Generic Android"));
        QCOMPARE(guide.brandPicker()->currentData().toString(), QStringLiteral("Samsung Galaxy"));
        QCOMPARE(guide.brand(), QStringLiteral("Samsung Galaxy"));
        QCOMPARE(guide.noteLabel()->text(), L(USBConnectionGuide::guides().at(2).note));
        QCOMPARE(guide.shownSteps().first().second, L(USBConnectionGuide::guides().at(2).steps.first()));
        QCOMPARE(guide.shownSteps().first().first, QStringLiteral("1."));
        QCOMPARE(guide.stepsButton()->text(), L("Hide Steps"));

        choose(guide, "Wear OS");
        QCOMPARE(guide.noteLabel()->text(), L(USBConnectionGuide::guides().last().note));
    }

    void unauthorizedGuideListsOnlyUnauthorizedDevices()
    {
        QWidget page;
        // The page owns the guide and deletes it. It is never shown here, so isVisible() would be
        // false in every case; isHidden() reads the guide's own setting.
        auto *guide = new UnauthorizedDeviceGuide(model.get(), &page);
        QVERIFY(guide->isHidden());

        // Two of the four devices qualify, whatever their connection, and they keep the model's
        // order. C3 has its serial as its name, so the line repeats it: "C3 · C3".
        model->setDevices({Device{"A1", "unauthorized", "Galaxy_S23", "USB"},
                           Device{"B2", "device", "Pixel 7", "USB"},
                           Device{"C3", "unauthorized", "C3", "TCP / Wireless"},
                           Device{"D4", "offline", "D4", "USB"}});
        QVERIFY(!guide->isHidden());
        QCOMPARE(guide->deviceLines(), (QStringList{"Galaxy_S23 · A1", "C3 · C3"}));

        model->setDevices({Device{"B2", "device", "Pixel 7", "USB"}});
        QVERIFY(guide->isHidden());
        QVERIFY(guide->deviceLines().isEmpty());
    }

    // While a page is built the guide has no parent yet: it never appears as a
    // window of its own, and shows once it is inside the page.
    void unauthorizedGuideNeverShowsAsAWindow_data()
    {
        QTest::addColumn<bool>("homePage");
        QTest::newRow("built with the home page") << true;
        QTest::newRow("added to a page later") << false;
    }

    void unauthorizedGuideNeverShowsAsAWindow()
    {
        QFETCH(bool, homePage);
        // The device must be there before the guide is built, so that the guide has a reason to
        // show while it still lacks a parent.
        model->setDevices({Device{"A1", "unauthorized", "Galaxy_S23", "USB"}});
        WindowShows windows;
        // Installed before anything is built, because a window that appears during construction is
        // just what must be caught.
        qApp->installEventFilter(&windows);
        QWidget page;
        page.setObjectName(QStringLiteral("page"));
        auto *layout = new QVBoxLayout(&page);
        if (homePage) {
            layout->addWidget(new DeviceOverview(model.get(), [](const QString &) {}));
        } else {
            auto *guide = new UnauthorizedDeviceGuide(model.get());
            QVERIFY(!guide->isVisible());
            // The layout already belongs to the page, so adding the guide makes it the page's
            // child.
            layout->addWidget(guide);
        }
        // Nothing has been shown on purpose yet, so any window at this point is an error; the
        // message names its class.
        QVERIFY2(windows.shown.isEmpty(), qPrintable(windows.shown.join(QStringLiteral(", "))));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        qApp->removeEventFilter(&windows);
        // The page itself is now in the list, since it is a window, so only the guide's class is
        // looked for.
        QVERIFY(!windows.shown.contains(QStringLiteral("UnauthorizedDeviceGuide")));
        auto *guide = page.findChild<UnauthorizedDeviceGuide *>();
        QVERIFY(guide);
        QVERIFY(guide->isVisible());
        // window() gives the topmost widget, which proves that the guide is visible inside the
        // page and not on its own.
        QCOMPARE(guide->window(), &page);
    }

    void unauthorizedGuideButtons()
    {
        // The line carries no model name, so the refreshed device shows its serial twice, as "A1 ·
        // A1".
        adb->on({"devices", "-l"}).out(deviceListText({"A1 unauthorized usb:1-1 transport_id:1"}));
        QWidget page;
        auto *guide = new UnauthorizedDeviceGuide(model.get(), &page);
        model->setDevices({Device{"A1", "unauthorized", "A1", "USB"}});

        // A running operation blocks the check button but not the refresh button.
        model->setBusy(true);
        QVERIFY(!guide->checkButton()->isEnabled());
        QVERIFY(guide->refreshButton()->isEnabled());
        model->setBusy(false);
        QVERIFY(guide->checkButton()->isEnabled());

        guide->refreshButton()->click();
        // Waits on refreshing(), not busy(): polling the list is tracked apart from operations,
        // which is why it stays possible during one.
        QVERIFY(waitUntil([&] { return !model->refreshing(); }));
        QCOMPARE(adb->argumentLists().first(), (QStringList{"devices", "-l"}));
        QCOMPARE(guide->deviceLines(), (QStringList{"A1 · A1"}));
    }
};

// Both guides are widgets, so main() must create a QApplication; QTEST_MAIN does so when Qt
// Widgets is in use.
QTEST_MAIN(GuidesTest)
#include "tst_guides.moc"
