/*
 * Tests the home page from its stored shortcut list up to navigation in the main window. The
 * storage tests call the shortcut functions directly on the settings, while the page tests build
 * the page on a shared model, change the model or click a button, and read back what the page
 * shows. The fixture supplies the model, a scripted adb and a settings file, renewed by init() for
 * each row. Settings that affect construction, such as a stored list, must be written before
 * page() is called; later model and language changes must reach a page that already exists.
 */
#include "AccessibleTree.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "DeviceIllustration.h"
#include "DeviceOverview.h"
#include "FakeAdb.h"
#include "HomeShortcuts.h"
#include "MainWindow.h"
#include "ShellBlock.h"
#include "ShortcutEditor.h"
#include "ShortcutTile.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <memory>

using OptionalText = std::optional<QString>;

namespace {
const QString serial = QStringLiteral("R58M123");
// The settings keys are taken from the code under test, so these tests follow a renamed key and
// pin just the stored values.
const QString key = QString::fromLatin1(HomeShortcuts::key);
const QString legacyKey = QString::fromLatin1(HomeShortcuts::legacyKey);

// Keeps order and repeats, so comparing the result checks where each tile stands as well as which
// tiles exist.
QStringList ids(const QList<ShortcutTile *> &tiles)
{
    QStringList result;
    for (const ShortcutTile *tile : tiles)
        result << tile->pageId();
    return result;
}
}

// QObject has to be the first base class, as moc requires for a class with Q_OBJECT. The second
// base brings the fixture members used throughout, such as model, adb and settings.
class HomeTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // Page ids in the order they were requested. The callback given to the page in page() appends
    // to it, and init() empties it so that one test's clicks do not show up in the next.
    QStringList navigated;

    // The page gets a plain pointer to the model and a callback that captures this test object.
    // Tests keep the result in a local variable, so the page is gone before cleanup() takes the
    // fixture down.
    std::unique_ptr<DeviceOverview> page()
    {
        return std::make_unique<DeviceOverview>(model.get(), [this](const QString &id) { navigated << id; });
    }

    void selectDevice(const QString &state = QStringLiteral("device"), const QString &name = QStringLiteral("Pixel 7"),
                      const QString &transport = QStringLiteral("USB"))
    {
        // Replaces the whole list with one device and then selects it, so the serial is already
        // listed when it is selected. A second call with another state acts as that same device
        // changing state.
        model->setDevices({Device{serial, state, name, transport}});
        model->setSelected(serial);
    }

    // What the settings file holds once written out, read by a fresh reader.
    OptionalText storedOnDisk(const QString &name)
    {
        // Pending changes may still be in memory, so they are written out before the file is
        // opened.
        AppSettings::store().sync();
        QSettings file(settings->path(), QSettings::IniFormat);
        // A missing key and a stored empty text mean different things: the first gives the default
        // tiles, the second gives none. Returning nullopt for the first keeps them apart.
        if (!file.contains(name))
            return std::nullopt;
        return file.value(name).toString();
    }

private Q_SLOTS:
    void init()
    {
        // The model is made after the fixture is set up, since it works with the settings and the
        // scripted adb.
        setUpFixture();
        makeModel();
        navigated.clear();
    }

    void cleanup()
    {
        // Checks the result of the teardown, so a failure there is reported against the row that
        // has just run.
        QVERIFY(tearDownFixture());
    }

    // --- Stored list and migration, without widgets -----------------------------

    void storage_data()
    {
        QTest::addColumn<OptionalText>("stored");
        QTest::addColumn<OptionalText>("legacy");
        QTest::addColumn<QString>("action");
        QTest::addColumn<OptionalText>("expected");
        QTest::addColumn<QStringList>("tiles");

        const QStringList defaults = {"Mirroring", "Install Apps", "File Manager", "Screenshot"};
        // Reading the defaults must not write them: four tiles show while the key stays absent.
        QTest::newRow("fresh store uses the defaults") << OptionalText() << OptionalText() << "" << OptionalText()
                                                       << defaults;
        // The old list holds Chinese titles and the new one holds ids. The three titles are looked
        // up in turn: the first gives Screenshot, the second Mirroring, and the third has no match
        // and is left out.
        QTest::newRow("old titles are mapped in order, unknown dropped")
            << OptionalText() << OptionalText("截图|投屏|不存在") << "" << OptionalText("Screenshot|Mirroring")
            << QStringList{"Screenshot", "Mirroring"};
        // The outcome is a stored empty text, not a missing key. If nothing were written, the
        // defaults would appear in place of the empty list.
        QTest::newRow("old list of unknown titles gives the empty list")
            << OptionalText() << OptionalText("foo|bar") << "" << OptionalText("") << QStringList();
        QTest::newRow("old empty pieces dropped, repeats kept")
            << OptionalText() << OptionalText("|截图||截图|Shell|") << ""
            << OptionalText("Screenshot|Screenshot|Shell") << QStringList{"Screenshot", "Screenshot", "Shell"};
        // What blocks the migration is that the key exists, not that it has content, so a user who
        // removed all the tiles does not get the old ones back.
        QTest::newRow("an existing empty list blocks the migration")
            << OptionalText("") << OptionalText("截图") << "" << OptionalText("") << QStringList();
        QTest::newRow("an existing list blocks the migration")
            << OptionalText("Logcat") << OptionalText("截图") << "" << OptionalText("Logcat") << QStringList{"Logcat"};
        // The text splits into Shell, an empty piece, Unknown and Logcat. Writing it back loses
        // the empty piece, keeps Unknown although it has no tile, and puts the new id last.
        QTest::newRow("switch on appends, empty pieces vanish, unknown ids kept")
            << OptionalText("Shell||Unknown|Logcat") << OptionalText() << "on:Display Settings"
            << OptionalText("Shell|Unknown|Logcat|Display Settings")
            << QStringList{"Shell", "Logcat", "Display Settings"};
        // Switching on an id that is already present neither adds a second copy nor moves it to
        // the end.
        QTest::newRow("switch on of a chosen id keeps the list")
            << OptionalText("Shell|Logcat") << OptionalText() << "on:Shell" << OptionalText("Shell|Logcat")
            << QStringList{"Shell", "Logcat"};
        QTest::newRow("switch off removes every copy")
            << OptionalText("Shell|Logcat|Shell") << OptionalText() << "off:Shell" << OptionalText("Logcat")
            << QStringList{"Logcat"};
        // With no stored list the change applies to the four defaults, so five ids are written.
        // Starting from an empty list would lose the tiles the user was seeing.
        QTest::newRow("switch on starts from the defaults")
            << OptionalText() << OptionalText() << "on:Shell"
            << OptionalText("Mirroring|Install Apps|File Manager|Screenshot|Shell") << defaults + QStringList{"Shell"};
        QTest::newRow("remove all stores the empty text")
            << OptionalText("Shell") << OptionalText() << "removeAll" << OptionalText("") << QStringList();
        // The same four tiles would show without a write. Storing them turns the defaults into an
        // explicit list.
        QTest::newRow("restore defaults writes even when in force")
            << OptionalText() << OptionalText() << "restore"
            << OptionalText("Mirroring|Install Apps|File Manager|Screenshot") << defaults;
        QTest::newRow("repeated ids give repeated tiles")
            << OptionalText("Shell|Shell") << OptionalText() << "" << OptionalText("Shell|Shell")
            << QStringList{"Shell", "Shell"};
    }

    void storage()
    {
        QFETCH(OptionalText, stored);
        QFETCH(OptionalText, legacy);
        QFETCH(QString, action);
        QFETCH(OptionalText, expected);
        QFETCH(QStringList, tiles);

        QSettings &store = AppSettings::store();
        // The key is written just for rows that have a value, because its absence is one of the
        // cases under test.
        if (stored)
            store.setValue(key, *stored);
        if (legacy)
            store.setValue(legacyKey, *legacy);

        // With a legacy list present, the first call writes the new key, even if the result is
        // empty, and that key then stops the second call.
        HomeShortcuts::migrate(store);
        HomeShortcuts::migrate(store);  // acts at most once
        // The part after the prefix is the id: mid(3) skips "on:" and mid(4) skips "off:". An
        // empty action matches no branch and tests the migration alone.
        if (action.startsWith("on:"))
            HomeShortcuts::setChosen(store, action.mid(3), true);
        else if (action.startsWith("off:"))
            HomeShortcuts::setChosen(store, action.mid(4), false);
        else if (action == "removeAll")
            HomeShortcuts::removeAll(store);
        else if (action == "restore")
            HomeShortcuts::restoreDefaults(store);

        QCOMPARE(storedOnDisk(key), expected);
        // The old key must be left as it was, both by the migration and by the later edits.
        QCOMPARE(storedOnDisk(legacyKey), legacy);
        QStringList shown;
        // selected() gives the ids in force, defaults included, and tiles() turns them into
        // shortcuts, which is where unknown ids drop out.
        for (const auto &shortcut : HomeShortcuts::tiles(HomeShortcuts::selected(store)))
            shown << shortcut.id;
        QCOMPARE(shown, tiles);
    }

    // --- The page -------------------------------------------------------------

    void freshStoreShowsTheDefaultTiles()
    {
        auto home = page();
        const auto tiles = home->tiles();
        QCOMPARE(ids(tiles), (QStringList{"Mirroring", "Install Apps", "File Manager", "Screenshot"}));
        QStringList titles;
        for (const ShortcutTile *tile : tiles)
            titles << tile->titleText();
        QCOMPARE(titles, (QStringList{"Screen Mirroring", "Install Apps", "File Manager", "Screenshot"}));
        QCOMPARE(tiles.first()->subtitleText(), QStringLiteral("Screen mirroring and recording"));
        QVERIFY(!home->showsEmptyShortcutsHint());
        // Opening the page must leave the key absent, so the page still counts as using the
        // defaults.
        QVERIFY(!AppSettings::store().contains(key));
    }

    void pageMigratesBeforeItShowsTiles()
    {
        // The old list has to be in place before page() runs, because the page migrates while it
        // is being built and this test makes no migrate() call of its own.
        AppSettings::store().setValue(legacyKey, QStringLiteral("冻结App|重启与连接"));
        auto home = page();
        QCOMPARE(ids(home->tiles()), (QStringList{"Disable Apps", "Restart & Connection"}));
        QCOMPARE(home->tiles().first()->titleText(), QStringLiteral("Disable / Enable"));
        QCOMPARE(AppSettings::store().value(key).toString(), QStringLiteral("Disable Apps|Restart & Connection"));
    }

    void hintFollowsTheStoredListNotTheTiles_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("hint");
        QTest::addColumn<int>("tileCount");
        QTest::newRow("empty") << "" << true << 0;
        // Two unknown ids give no tiles, yet the list is not empty, so the hint stays off. A hint
        // based on the tile count would fail this row.
        QTest::newRow("only unknown ids") << "Nowhere|Elsewhere" << false << 0;
        QTest::newRow("known and unknown") << "Shell||Unknown|Logcat" << false << 2;
    }

    void hintFollowsTheStoredListNotTheTiles()
    {
        QFETCH(QString, stored);
        AppSettings::store().setValue(key, stored);
        auto home = page();
        QTEST(home->showsEmptyShortcutsHint(), "hint");
        // The cast matches the int column, since QTEST needs both sides to have the same type and
        // size() need not return int.
        QTEST(int(home->tiles().size()), "tileCount");
    }

    void editorSavesAtOnceAndRebuildsTiles()
    {
        QWidget window;
        auto home = page();
        // The page now has both a parent and a unique_ptr. This works because home is declared
        // after window and so is destroyed first, which takes it out of the window's children; the
        // reverse order would delete it twice.
        home->setParent(&window);
        // The click must return while the editor is still open, since the test goes on to use it.
        // A dialog that blocked here would hang the test.
        home->customizeButton()->click();
        ShortcutEditor *editor = home->shortcutEditor();
        QVERIFY(editor);
        QVERIFY(editor->switchFor("Mirroring")->isChecked());
        QVERIFY(!editor->switchFor("Shell")->isChecked());
        QCOMPARE(editor->switchFor("Disable Apps")->text(), QStringLiteral("Disable / Enable"));

        // Nothing is confirmed in between: a single click on a switch must already have changed
        // both the store and the tiles.
        editor->switchFor("Shell")->click();
        QCOMPARE(AppSettings::store().value(key).toString(),
                 QStringLiteral("Mirroring|Install Apps|File Manager|Screenshot|Shell"));
        QCOMPARE(ids(home->tiles()).last(), QStringLiteral("Shell"));

        editor->switchFor("Mirroring")->click();
        QCOMPARE(ids(home->tiles()), (QStringList{"Install Apps", "File Manager", "Screenshot", "Shell"}));

        editor->removeAllButton()->click();
        // toString() gives an empty text for a missing key too. The checks for no tiles and a
        // visible hint settle it, as a missing key would bring the four defaults.
        QCOMPARE(AppSettings::store().value(key).toString(), QString());
        QVERIFY(home->tiles().isEmpty());
        QVERIFY(home->showsEmptyShortcutsHint());
        // The open editor must follow changes made by its own buttons, so the switch turned on
        // earlier is now off.
        QVERIFY(!editor->switchFor("Shell")->isChecked());

        editor->restoreButton()->click();
        QCOMPARE(ids(home->tiles()), (QStringList{"Mirroring", "Install Apps", "File Manager", "Screenshot"}));
        QVERIFY(editor->switchFor("Mirroring")->isChecked());

        QVERIFY(editor->doneButton()->isDefault());
        editor->doneButton()->click();
        // Closing may finish after control returns to the event loop, so the check is repeated
        // until it holds or times out. The editor pointer must not be used from here on.
        QTRY_VERIFY(!home->shortcutEditor());
    }

    void tilesAndButtonsNavigate()
    {
        AppSettings::store().setValue(key, QStringLiteral("Logcat|Extract Apps"));
        auto home = page();
        // The second tile gets real mouse events and the first a direct click(), so both ways in
        // are covered. Clicking them in reverse order also shows that the recorded ids come from
        // the tile clicked.
        QTest::mouseClick(home->tiles().at(1), Qt::LeftButton);
        home->tiles().at(0)->click();
        home->mirroringButton()->click();
        // The ADB settings button belongs to the state with no devices, so the list is emptied
        // before it is used.
        model->setDevices({});
        home->adbSettingsButton()->click();
        QCOMPARE(navigated, (QStringList{"Extract Apps", "Logcat", "Mirroring", "Settings"}));
    }

    // The group is what page() reports and the id is what activePage() reports. Install Apps sits
    // under App Management, while File Manager has no group and reports its own name.
    void tilesLeadToTheirPagesInTheWindow_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("group");
        QTest::newRow("later page") << "Install Apps" << "App Management";
        QTest::newRow("later page without group") << "File Manager" << "File Manager";
        QTest::newRow("built page") << "Shell" << "Advanced";
    }

    void tilesLeadToTheirPagesInTheWindow()
    {
        QFETCH(QString, id);
        QFETCH(QString, group);
        AppSettings::store().setValue(key, id);
        MainWindow window(model.get());
        // Relies on the window opening on the home page, and the check below stops the test if it
        // does not.
        auto *home = window.pageWidget()->findChild<DeviceOverview *>();
        QVERIFY(home);
        home->tiles().first()->click();
        QCOMPARE(window.activePage(), id);
        QCOMPARE(window.page(), group);
        // The page widget is asked for again after the click, because the window now shows another
        // page and home may no longer be the current one.
        QCOMPARE(window.pageWidget()->objectName(), "page:" + id);
        if (id == "Shell")
            QVERIFY(window.pageWidget()->findChild<ShellBlock *>());
    }

    // The rows fix which sign wins. The watch mark and the LX04 list model both beat a device type
    // containing "tablet", which otherwise selects the tablet symbol, and "Tablet" with a capital
    // does not match.
    void deviceSymbol_data()
    {
        QTest::addColumn<bool>("watch");
        QTest::addColumn<QString>("listModel");
        QTest::addColumn<QString>("deviceType");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("phone") << false << "Pixel 7" << "default" << "iphone";
        QTest::newRow("tablet") << false << "Tab S9" << "tablet,nosdcard" << "ipad";
        QTest::newRow("watch wins over tablet") << true << "Watch" << "tablet" << "applewatch";
        QTest::newRow("speaker by list model") << false << "LX04" << "tablet" << "hifispeaker.fill";
        QTest::newRow("tablet is case-sensitive") << false << "Tab" << "Tablet" << "iphone";
    }

    void deviceSymbol()
    {
        QFETCH(bool, watch);
        QFETCH(QString, listModel);
        QFETCH(QString, deviceType);
        selectDevice("device", listModel);
        // Watches are marked by serial, apart from the info read from the device, so the mark must
        // use the serial that selectDevice() selects.
        if (watch)
            model->setWatchIDs({serial});
        model->setInfo({{"Device Type", deviceType}});
        QTEST(DeviceOverview::deviceSymbol(*model), "symbol");
        // Built after the model is filled, so this checks that a new page takes over the current
        // state and does not wait for the next change.
        auto home = page();
        QTEST(home->illustration()->symbol(), "symbol");
    }

    void headerAndDetailsWithoutDevice()
    {
        auto home = page();
        QCOMPARE(home->titleText(), QStringLiteral("Connect your Android device"));
        QCOMPARE(home->connectionText(), QStringLiteral("Waiting for a device"));
        for (const char *label : {"Manufacturer", "Android", "Model", "API", "Serial", "Connection"})
            QCOMPARE(home->detailValue(label), QStringLiteral("—"));
        // There is nothing to read without a device, so the refresh button must be disabled from
        // the start.
        QVERIFY(!home->refreshInfoButton()->isEnabled());
        QCOMPARE(home->findChild<QWidget *>("CPUCard")->findChild<QLabel *>("primary")->text(),
                 QStringLiteral("CPU information unavailable"));

        AppLanguage::setSetting("zh-Hans");
        QCOMPARE(home->titleText(), L("Connect your Android device"));
        // The comparison with L() would also pass if the text had no translation, so this makes
        // sure that the title really changed.
        QVERIFY(home->titleText() != QStringLiteral("Connect your Android device"));
    }

    void headerAndDetailsFollowTheModel()
    {
        // The page is built while the model is still empty, so what follows can appear only if the
        // page reacts to model changes.
        auto home = page();
        selectDevice("device", "Pixel_7_list", "TCP / Wireless");
        // Nothing read yet: the list's model, the selected serial and the transport.
        QCOMPARE(home->titleText(), QStringLiteral("Pixel_7_list"));
        QCOMPARE(home->connectionText(), QStringLiteral("Connected · TCP / Wireless"));
        QCOMPARE(home->detailValue("Serial"), serial);
        QCOMPARE(home->detailValue("Connection"), QStringLiteral("TCP / Wireless"));
        QCOMPARE(home->detailValue("Model"), QStringLiteral("—"));
        QVERIFY(home->refreshInfoButton()->isEnabled());

        // Read info takes over from the list: the model name replaces "Pixel_7_list" and the read
        // serial replaces the selected one. An empty value, as for API here, shows the same dash
        // as a missing one.
        model->setInfo({{"Model", "Pixel 7"}, {"Manufacturer", "Google"}, {"Android", "14"}, {"API", ""},
                        {"Serial", "SERIAL-FROM-INFO"}});
        QCOMPARE(home->titleText(), QStringLiteral("Pixel 7"));
        QCOMPARE(home->detailValue("Manufacturer"), QStringLiteral("Google"));
        QCOMPARE(home->detailValue("Android"), QStringLiteral("14"));
        QCOMPARE(home->detailValue("API"), QStringLiteral("—"));
        QCOMPARE(home->detailValue("Serial"), QStringLiteral("SERIAL-FROM-INFO"));

        // The device stays selected and connected here, so the busy state alone must be enough to
        // disable the button.
        model->setBusy(true);
        QVERIFY(!home->refreshInfoButton()->isEnabled());
        model->setBusy(false);

        AppLanguage::setSetting("zh-Hans");
        // The status and transport are translated, while the title is the device's own model name
        // and must stay as it is.
        QCOMPARE(home->connectionText(), QStringLiteral("已连接 · ") + L("TCP / Wireless"));
        QCOMPARE(home->titleText(), QStringLiteral("Pixel 7"));

        // The device is still listed and selected, but a state other than "device" does not count
        // as connected, so the page goes back to waiting.
        selectDevice("unauthorized");
        QCOMPARE(home->connectionText(), L("Waiting for a device"));
        QVERIFY(!home->refreshInfoButton()->isEnabled());
    }

    void detailsSpeakTheirValues_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Chinese") << "zh-Hans";
    }

    // Each detail reads as its title holding its value.
    void detailsSpeakTheirValues()
    {
        QFETCH(QString, language);
        AppLanguage::setSetting(language);
        auto home = page();
        selectDevice("device", "Pixel 7", "USB");
        model->setInfo({{"Model", "Pixel 7"}, {"Manufacturer", "Google"}, {"Android", "14"}, {"API", "34"}});
        // Looks at the page as assistive technology would. A multimap is used so that a second
        // group with the same title would show up as an extra value and fail the comparison.
        const QMultiMap<QString, QStringList> groups = accessibleGroups(home.get());
        for (const auto &[title, value] : QList<std::pair<QString, QString>>{{"Manufacturer", "Google"},
                                                                             {"Android", "14"},
                                                                             {"Model", "Pixel 7"},
                                                                             {"API", "34"},
                                                                             {"Serial", serial},
                                                                             {"Connection", L("USB")}})
            QCOMPARE(groups.values(L(title)), QList<QStringList>{QStringList({L(title), value})});
    }

    void refreshDeviceInfoReadsTheSelectedDevice()
    {
        // The scripted adb answers commands for this serial with empty output. That is enough to
        // see what is sent, and it also sets up the failure checked at the end.
        adb->on({"-s", serial, "**"}).out("");
        selectDevice();
        auto home = page();
        home->refreshInfoButton()->click();
        // The read runs in the background. The wait works because the model is already busy when
        // click() returns; otherwise it would end before a command had been sent.
        QVERIFY(waitUntil([&] { return !model->busy(); }));
        // value() gives an empty list or text when the index is out of range, so a command that
        // was not sent fails the comparison instead of stopping the program.
        const QStringList read = adb->argumentLists().value(0);
        QCOMPARE(read.mid(0, 3), (QStringList{"-s", serial, "shell"}));
        QVERIFY(read.value(3).startsWith(QStringLiteral("getprop; ")));
        // Empty output counts as a failed read, although the command itself was answered.
        QCOMPARE(model->status(), QStringLiteral("Read Device Info: failed"));
    }

    // The model is given processor and battery figures but no storage figure. Each card depends on
    // its own figure, so the storage card must still say that its data is unavailable.
    void cardsFollowTheModel()
    {
        auto home = page();
        model->setCpu(DeviceCPU{0.456, 1.26, 0.5, 0});
        model->setBattery(DeviceBattery{100, "Full", std::nullopt, std::nullopt});
        QCOMPARE(home->findChild<QWidget *>("CPUCard")->findChild<QLabel *>("primary")->text(),
                 QStringLiteral("Used 46% / Total 100%"));
        QCOMPARE(home->findChild<QWidget *>("BatteryCard")->findChild<QLabel *>("primary")->text(),
                 QStringLiteral("100% · Full"));
        QCOMPARE(home->findChild<QWidget *>("storageCard")->findChild<QLabel *>("primary")->text(),
                 QStringLiteral("Data unavailable"));
    }

    void diagnosticsSection()
    {
        auto home = page();
        QVERIFY(!home->diagnosticsToggle()->isChecked());
        // The section starts closed. The button may be hidden itself or sit inside a hidden
        // parent, and either is accepted.
        QVERIFY(home->checkConnectionButton()->isHidden() || !home->checkConnectionButton()->isVisibleTo(home.get()));
        home->diagnosticsToggle()->click();
        QVERIFY(home->checkConnectionButton()->isVisibleTo(home.get()));

        // "ADB Settings" only while the list is empty; the text only once filled.
        QVERIFY(home->adbSettingsButton()->isVisibleTo(home.get()));
        QVERIFY(!home->diagnosticsLabel()->isVisibleTo(home.get()));
        // One listed device is enough to remove the settings button, with no connection check
        // having been run.
        selectDevice();
        QVERIFY(!home->adbSettingsButton()->isVisibleTo(home.get()));

        QVERIFY(home->checkConnectionButton()->isEnabled());
        // Refreshing and busy are raised one at a time, with refreshing cleared before busy is
        // set, to show that each disables the check button by itself. Export is tested against
        // busy.
        model->setRefreshing(true);
        QVERIFY(!home->checkConnectionButton()->isEnabled());
        model->setRefreshing(false);
        model->setBusy(true);
        QVERIFY(!home->checkConnectionButton()->isEnabled());
        QVERIFY(!home->findChild<QPushButton *>("DiagnosticsExportButton")->isEnabled());
        model->setBusy(false);
        QVERIFY(home->findChild<QPushButton *>("DiagnosticsExportButton")->isEnabled());
    }

    // adb's words stay as it wrote them, blank lines included; our guidance after
    // them follows the interface language.
    void checkConnectionFillsTheDiagnostics()
    {
        // As adb's text reaches the model: without the blank lines at its ends.
        const QString version = QStringLiteral("Android Debug Bridge version 1.0.41\n\nInstalled as /opt/adb");
        const QString listing = deviceListText({"R58M123 device usb:1-1 product:p model:Pixel_7 device:d"}).trimmed();
        adb->on({"version"}).out(version + "\n");
        // The output ends in extra line breaks that the expected text lacks, so the model has to
        // trim the ends. The blank line inside the version text must survive.
        adb->on({"devices", "-l"}).out(listing + "\n\n");
        auto home = page();
        home->diagnosticsToggle()->click();
        home->checkConnectionButton()->click();
        // Waits for both conditions, since being idle alone would not show that the result had
        // arrived.
        QVERIFY(waitUntil([&] { return !model->busy() && !model->diagnostics().isEmpty(); }));
        QVERIFY(home->diagnosticsLabel()->isVisibleTo(home.get()));
        const QString english = QStringLiteral("ADB path: %1\n\n%2\n\n%3\n\nConnected 1 device(s). Ready to debug.");
        // The three-argument arg() fills the places in one pass, so a percent sign within the path
        // or adb's output is not taken for another placeholder.
        QCOMPARE(home->diagnosticsLabel()->text(), english.arg(adb->path(), version, listing));
        QCOMPARE(home->connectionMessageLabel()->text(), model->connectionMessageText().shown());
        // No device was set by hand in this test. The check itself must have filled the list from
        // the scripted output for the button to be gone.
        QVERIFY(!home->adbSettingsButton()->isVisibleTo(home.get()));

        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        const QString chinese = QStringLiteral("ADB 路径：%1\n\n%2\n\n%3\n\n已连接 1 台设备，可以开始调试。");
        // The check is not run again after the switch. The path label and the closing guidance
        // change language, while the version and listing must stay exactly as adb gave them.
        QCOMPARE(home->diagnosticsLabel()->text(), chinese.arg(adb->path(), version, listing));
        QCOMPARE(home->connectionMessageLabel()->text(), QStringLiteral("已连接 1 台设备，可以开始调试。"));
    }
};

// The generated main() creates the application object that widgets require, and the .moc include
// comes after the class it describes.
QTEST_MAIN(HomeTest)
#include "tst_home.moc"
