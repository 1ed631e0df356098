#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "PlainText.h"
#include "RowActionList.h"
#include "ShellBookmarksPanel.h"
#include "ShellTools.h"
#include "TestSupport.h"
#include "WirelessBookmarks.h"
#include "WirelessBookmarksPanel.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Shared by the device that selectReadyDevice() puts into the model and by the scripted "-s"
// replies; the two must agree or a command finds no scripted answer.
const QString serial = QStringLiteral("R58M");
const QString endpointMessage = QStringLiteral("Enter a valid host:port, such as 192.168.1.10:37123.");

// Reads the title of each row in list order. The second half of a row, such as "Never connected",
// is left out and is checked separately where it matters.
QStringList rowTexts(RowActionList *list)
{
    QStringList texts;
    for (const ActionRow &row : list->rows()->rows())
        texts << row.first;
    return texts;
}

// Presses a row's painted button with the mouse, as a user would.
void click(RowActionList *list, int row, const QString &id)
{
    // The rectangle is used in viewport coordinates, so the click goes to the viewport and not to
    // the list itself. A failed QVERIFY returns from this helper alone: the test is marked as
    // failed, but the caller carries on.
    const QRect button = list->buttonRect(row, id);
    QVERIFY(button.isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
}

} // namespace

// The saved wireless devices panel and the shell bookmarks panel, offscreen.
class BookmarkPanelsTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // Both flags must be down in the same check, because an operation and a device refresh are
    // tracked separately. Tests call this between two actions, since the model ignores a command
    // that arrives while it is busy.
    bool waitIdle() { return waitUntil([&] { return !model->busy() && !model->refreshing(); }, 10000); }

    // Puts one USB device into the model and selects it. The default state "device" is the one adb
    // reports for a usable device; pass another, such as "unauthorized", to get a selected device
    // that cannot run commands.
    void selectReadyDevice(const QString &state = QStringLiteral("device"))
    {
        model->setDevices({Device{serial, state, QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
        model->setSelected(serial);
    }

    // Runs a titled marker command and waits for it: whatever was wrongly started
    // before stands in the stand-in's call log ahead of it.
    bool runMarker()
    {
        // The spy has to exist before the command starts, or a quick finish could go unseen. The
        // first finished title must be "Marker", so an earlier operation that finishes after the
        // spy is set makes this return false.
        selectReadyDevice();
        QSignalSpy finished(model.get(), &AppModel::operationFinished);
        model->command(QStringLiteral("Marker"), {QStringLiteral("marker")});
        return waitUntil([&] { return !finished.isEmpty(); }) && finished.first().value(0) == QStringLiteral("Marker");
    }

private Q_SLOTS:
    void init()
    {
        // The fixture comes first because the scripted replies are registered on its adb, and the
        // model comes last so that the replies are in place before it can call. The device listing
        // holds just its header line, which means no devices.
        setUpFixture();
        adb->on({"-s", serial, "marker"}).out("marked");
        adb->on({"devices", "-l"}).out("List of devices attached\n");
        makeModel();
    }

    // Runs after a failed test too. Checking the result turns a teardown that reports a problem
    // into a test failure.
    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    // --- Saved wireless devices ----------------------------------------------

    void emptyPanel()
    {
        // The panel is never shown here, so isVisible() would be false for all its children.
        // isHidden() tells whether a child itself was hidden, which works without a window.
        WirelessBookmarksPanel panel(model.get(), model->wireless());
        QCOMPARE(panel.countLabel()->text(), QStringLiteral("0"));
        QVERIFY(!panel.emptyCaption()->isHidden());
        QVERIFY(panel.savedList()->isHidden());
        QVERIFY(panel.resultList()->isHidden());
        QVERIFY(!panel.saveDeviceButton()->isEnabled());
        // The field is not empty now, yet blanks and a tab must not count as an address.
        panel.addressField()->setText(QStringLiteral(" \t "));
        QVERIFY(!panel.saveDeviceButton()->isEnabled());
    }

    // The fields are emptied also after a refusal; the alert names the problem.
    void addByHand()
    {
        WirelessBookmarksPanel panel(model.get(), model->wireless());
        // This input has a colon and a port, so the refusal must come from the host part, which
        // starts with a dash like a command-line option.
        panel.addressField()->setText(QStringLiteral("-H x:1"));
        panel.aliasField()->setText(QStringLiteral("Pixel"));
        panel.saveDeviceButton()->click();
        QCOMPARE(model->error(), OptionalString(endpointMessage));
        QVERIFY(panel.addressField()->text().isEmpty());
        QVERIFY(panel.aliasField()->text().isEmpty());
        QVERIFY(model->wireless()->devices().isEmpty());

        // Two entries may share an alias as long as their addresses differ. The blanks around the
        // alias are trimmed on saving, so the rows read "Pixel" without them.
        for (const char *address : {"10.0.0.2:5555", "9.0.0.1:5555"}) {
            panel.addressField()->setText(QLatin1String(address));
            panel.aliasField()->setText(QStringLiteral(" Pixel "));
            panel.saveDeviceButton()->click();
        }
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the comma between the strings would split the macro's arguments.
        QCOMPARE(rowTexts(panel.savedList()), (QStringList{"Pixel · 10.0.0.2:5555", "Pixel · 9.0.0.1:5555"}));
        QCOMPARE(panel.savedList()->rows()->rows().first().second, QStringLiteral("Never connected"));
        QCOMPARE(panel.countLabel()->text(), QStringLiteral("2"));
        QVERIFY(panel.emptyCaption()->isHidden());
    }

    // Takes the rename sheet through three endings in turn: a refused alias, an accepted one, and
    // an entry that is gone by the time it is saved. Each part relies on the state left by the one
    // before.
    void rename()
    {
        // Saved before the panel is built, so the panel must pick up entries that already exist.
        const SavedWirelessDevice saved = model->wireless()->save(QStringLiteral("10.0.0.2:5555"), QStringLiteral("Old"), {});
        WirelessBookmarksPanel panel(model.get(), model->wireless());
        // The mouse click below needs a laid-out list with real button rectangles, so the panel is
        // shown and exposed first.
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        // Too long: the sheet closes, the alias stays, the alert says why.
        click(panel.savedList(), 0, QStringLiteral("rename"));
        // A QPointer turns null when its object is destroyed. The waits below therefore prove that
        // the sheet was deleted and not merely hidden.
        QPointer<WirelessRenameSheet> sheet = panel.renameSheet();
        QVERIFY(sheet && sheet->isVisible());
        QVERIFY(sheet->isModal());
        QCOMPARE(sheet->width(), 460);
        QCOMPARE(sheet->aliasField()->text(), QStringLiteral("Old"));
        QCOMPARE(sheet->addressLabel()->fullText(), QStringLiteral("10.0.0.2:5555"));
        QVERIFY(sheet->saveButton()->isDefault());
        // One character over the limit of 40, the smallest length that must be refused.
        sheet->aliasField()->setText(QString(41, u'n'));
        sheet->saveButton()->click();
        QVERIFY(waitUntil([&] { return sheet.isNull(); }));
        QCOMPARE(model->wireless()->devices().first().alias, QStringLiteral("Old"));
        QCOMPARE(model->error(), OptionalString(QStringLiteral("Aliases are limited to 40 characters.")));
        // Clears the refusal so that the check for no error at the end of this test cannot trip
        // over it.
        model->setError(std::nullopt);

        // Return presses "Save Alias".
        panel.savedList()->trigger(QStringLiteral("rename"), 0);
        sheet = panel.renameSheet();
        sheet->aliasField()->setText(QStringLiteral(" New "));
        // The key goes to the text field, and the dialog passes Return on to its default button,
        // which was checked above.
        QTest::keyClick(sheet->aliasField(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return sheet.isNull(); }));
        QCOMPARE(rowTexts(panel.savedList()), QStringList{"New · 10.0.0.2:5555"});

        // Removed meanwhile from the other panel: saving the sheet changes nothing.
        WirelessBookmarksPanel other(model.get(), model->wireless());
        panel.savedList()->trigger(QStringLiteral("rename"), 0);
        sheet = panel.renameSheet();
        other.savedList()->trigger(QStringLiteral("remove"), 0);
        QVERIFY(model->wireless()->devices().isEmpty());
        // Too long on purpose: for an existing entry this would raise the length error. No error
        // afterwards shows that a missing entry is dropped silently, whatever the alias.
        sheet->aliasField()->setText(QString(41, u'n'));
        sheet->saveButton()->click();
        QVERIFY(waitUntil([&] { return sheet.isNull(); }));
        QVERIFY(model->wireless()->devices().isEmpty());
        QVERIFY(!model->error());
        QVERIFY(!saved.id.isNull());
    }

    // Two panels on one store stay in step; removal takes effect at once.
    void twoPanelsAndRemoval()
    {
        // Both panels share the store and hold no link to each other, so what one shows after an
        // action in the other must have come through the store.
        WirelessBookmarksPanel first(model.get(), model->wireless());
        WirelessBookmarksPanel second(model.get(), model->wireless());
        first.addressField()->setText(QStringLiteral("10.0.0.2:5555"));
        first.saveDeviceButton()->click();
        first.addressField()->setText(QStringLiteral("10.0.0.3:5555"));
        first.saveDeviceButton()->click();
        // No event loop runs between the click and this check, so the second panel must be updated
        // before click() returns. An entry without an alias shows the bare address with no
        // separator.
        QCOMPARE(rowTexts(second.savedList()), (QStringList{"10.0.0.2:5555", "10.0.0.3:5555"}));
        QCOMPARE(second.countLabel()->text(), QStringLiteral("2"));
        second.savedList()->setCurrentIndex(second.savedList()->rows()->index(0));
        QTest::keyClick(second.savedList(), Qt::Key_Delete);
        QCOMPARE(rowTexts(first.savedList()), QStringList{"10.0.0.3:5555"});
        first.savedList()->trigger(QStringLiteral("remove"), 0);
        QVERIFY(!second.emptyCaption()->isHidden());
        QCOMPARE(second.countLabel()->text(), QStringLiteral("0"));
    }

    // "Connect" on a saved entry and on a result, through the stand-in adb: the
    // result's 50-character name is fitted and is not stored by a connect.
    void connectSavedAndFound()
    {
        // The wildcard answers a connect to whatever address is asked for, so the exact addresses
        // are checked in the log further down.
        adb->on({"connect", "*"}).out("connected");
        model->wireless()->save(QStringLiteral("10.0.0.2:5555"), QStringLiteral("Saved"), {});
        WirelessBookmarksPanel panel(model.get(), model->wireless());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        click(panel.savedList(), 0, QStringLiteral("connect"));
        // The second connect must not start while the first is still running, or the model would
        // refuse it.
        QVERIFY(waitIdle());

        model->setDiscoveredWireless({DiscoveredService{QString(50, u'n'), "10.0.0.3", "5555", "_adb-tls-connect._tcp"}});
        QVERIFY(!panel.resultList()->isHidden());
        QCOMPARE(panel.resultList()->rows()->rows().first().second, QStringLiteral("10.0.0.3:5555"));
        click(panel.resultList(), 0, QStringLiteral("connect"));
        QVERIFY(waitIdle());
        // The log may also hold device listings made after a connect, so the connect calls are
        // picked out before comparing their order and arguments.
        QList<QStringList> connects;
        for (const QStringList &call : adb->argumentLists()) {
            if (call.first() == QLatin1String("connect"))
                connects << call;
        }
        QCOMPARE(connects, (QList<QStringList>{{"connect", "10.0.0.2:5555"}, {"connect", "10.0.0.3:5555"}}));
        // The new entry is the most recent one, saved without the name.
        QCOMPARE(rowTexts(panel.savedList()).first(), QStringLiteral("10.0.0.3:5555"));
        QVERIFY(panel.savedList()->rows()->rows().first().second.startsWith(QStringLiteral("Last connected ")));
    }

    // Row 0 is an ordinary result whose name has a line break in it; row 1 has a host that must be
    // refused. The panel is not shown, so actions go through trigger(), which needs no button
    // rectangle.
    void saveFound()
    {
        WirelessBookmarksPanel panel(model.get(), model->wireless());
        model->setDiscoveredWireless({DiscoveredService{"Pixel\n7", "10.0.0.3", "5555", "_adb-tls-connect._tcp"},
                                      DiscoveredService{"evil", "-H x", "1", "_adb._tcp"}});
        panel.resultList()->trigger(QStringLiteral("save"), 0);
        QCOMPARE(model->wireless()->devices().size(), 1);
        // The line break in the name has become a space, which keeps the alias on one line.
        QCOMPARE(model->wireless()->devices().first().alias, QStringLiteral("Pixel 7"));
        QCOMPARE(model->wireless()->devices().first().service, QStringLiteral("_adb-tls-connect._tcp"));
        QCOMPARE(model->connectionMessage(),
                 QStringLiteral("Saved Pixel 7 · 10.0.0.3:5555. Reconnect at any time from the saved list."));

        // A host that looks like an option is refused on both buttons.
        for (const char *action : {"save", "connect"}) {
            // Without this reset the error from the "save" pass would still be there and would
            // satisfy the check in the "connect" pass.
            model->setError(std::nullopt);
            panel.resultList()->trigger(QLatin1String(action), 1);
            QCOMPARE(model->error(), OptionalString(endpointMessage));
        }
        QVERIFY(runMarker());
        // The marker is the whole log, so neither the save nor the two refused actions reached
        // adb.
        QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"-s", serial, "marker"}}));
        QCOMPARE(model->wireless()->devices().size(), 1);
    }

    // Painted rows are still items for assistive technology, and their actions
    // are in a context menu too.
    void rowsAreAccessibleWithAContextMenu()
    {
        // The title and the second text are joined by a comma into one accessible name. It is
        // checked twice: as data in the row model, and as what Qt's accessibility tree hands to a
        // screen reader.
        model->wireless()->save(QStringLiteral("10.0.0.2:5555"), QStringLiteral("Pixel"), {});
        WirelessBookmarksPanel panel(model.get(), model->wireless());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        RowActionList *list = panel.savedList();
        QCOMPARE(list->rows()->index(0).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Pixel · 10.0.0.2:5555, Never connected"));
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list);
        QVERIFY(view);
        bool found = false;
        // Searches the children by name, so the test does not depend on where the view places its
        // rows among them.
        for (int i = 0; i < view->childCount(); ++i)
            found = found || view->child(i)->text(QAccessible::Name) == QStringLiteral("Pixel · 10.0.0.2:5555, Never connected");
        QVERIFY(found);

        list->setFocus();
        list->setCurrentIndex(list->rows()->index(0));
        // A keyboard request carries no useful mouse position, so the menu must be built for the
        // current row, set just above.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), list->mapToGlobal(QPoint()));
        QCoreApplication::sendEvent(list->viewport(), &menuKey);
        // The menu is looked up after sendEvent() has returned, so it must open without blocking
        // and stay a child of the list.
        QMenu *menu = list->findChild<QMenu *>();
        QVERIFY(menu);
        QStringList entries;
        for (QAction *action : menu->actions())
            entries << action->text();
        QCOMPARE(entries, (QStringList{"Connect", "Rename", "Remove"}));
        // Index 2 is "Remove", as the comparison above has just confirmed.
        menu->actions().at(2)->trigger();
        QVERIFY(model->wireless()->devices().isEmpty());
    }

    // Raises the busy and the discovering flag one at a time, since either alone must block a new
    // search, and then both together for the row buttons.
    void enabledStates()
    {
        model->wireless()->save(QStringLiteral("10.0.0.2:5555"), {}, {});
        WirelessBookmarksPanel panel(model.get(), model->wireless());
        model->setDiscoveredWireless({DiscoveredService{"adb-A", "10.0.0.3", "5555", "_adb._tcp"}});
        QVERIFY(panel.discoverButton()->isEnabled());
        QVERIFY(panel.spinner()->isHidden());
        model->setBusy(true);
        QVERIFY(!panel.discoverButton()->isEnabled());
        model->setBusy(false);
        model->setDiscoveringWireless(true);
        QVERIFY(!panel.discoverButton()->isEnabled());
        QVERIFY(!panel.spinner()->isHidden());
        model->setBusy(true);
        // Row buttons are never disabled; the model refuses what may not run.
        for (const QString &id : {QStringLiteral("connect"), QStringLiteral("rename"), QStringLiteral("remove")})
            QVERIFY(panel.savedList()->actionEnabled(id, 0));
        for (const QString &id : {QStringLiteral("connect"), QStringLiteral("save")})
            QVERIFY(panel.resultList()->actionEnabled(id, 0));
        model->setDiscoveringWireless(false);
        model->setBusy(false);
        QVERIFY(panel.discoverButton()->isEnabled());
    }

    // Names, aliases and addresses are shown as written, on one line.
    void outsideTextIsPlain()
    {
        // Written straight into the settings, which gets a 5,000-character alias past the
        // 40-character limit that applies on renaming.
        QJsonObject entry{{"id", "6F1C2E2A-1B1C-4C8E-9A51-0D3A0C1B2E01"}, {"address", "10.0.0.2:5555"},
                          {"alias", QString(5000, u'w')}, {"service", ""}};
        AppSettings::store().setValue(WirelessBookmarks::key, QJsonDocument(QJsonArray{entry}).toJson());
        // The model from init() was built before the entry was written, so a new one is needed to
        // load it. The panel comes later because it takes pointers to the model and its store.
        makeModel();
        model->wireless()->save(QStringLiteral("10.0.0.3:5555"), QStringLiteral("<b>x</b>"), {});
        model->setDiscoveredWireless({DiscoveredService{"<img src=x>", "10.0.0.4", "5555", "_adb._tcp"}});
        WirelessBookmarksPanel panel(model.get(), model->wireless());
        panel.resize(700, panel.sizeHint().height());
        QCOMPARE(rowTexts(panel.savedList()).last(), QStringLiteral("<b>x</b> · 10.0.0.3:5555"));
        QCOMPARE(rowTexts(panel.resultList()), QStringList{"<img src=x>"});
        // Row 1 is the entry with markup in its alias, as row 0 is the one loaded from the
        // settings. Qt treats this tooltip as rich text, so the tags must be escaped to appear as
        // typed characters.
        const QString tip = panel.savedList()->rows()->index(1).data(Qt::ToolTipRole).toString();
        QVERIFY(Qt::mightBeRichText(tip));
        QVERIFY(tip.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
        // The 5,000-character alias takes one line and does not widen the panel.
        QVERIFY(panel.sizeHint().width() < 800);
        // Three line heights leave room for a title and a second line with some padding; an alias
        // that wrapped would need far more.
        QVERIFY(panel.savedList()->rowHeight() < 3 * panel.fontMetrics().height());
    }

    // --- Shell bookmarks and history -----------------------------------------

    void emptyShellPanel()
    {
        ShellBookmarksPanel panel(model.get(), model->shellTools());
        QVERIFY(!panel.noBookmarksCaption()->isHidden());
        QVERIFY(!panel.noHistoryCaption()->isHidden());
        QVERIFY(!panel.addButton()->isEnabled());
        QVERIFY(!panel.clearHistoryButton()->isEnabled());
        panel.draftField()->setText(QStringLiteral("  "));
        QVERIFY(!panel.addButton()->isEnabled());
    }

    // The store trims; pressing "Add Bookmark" on a bookmarked command removes it.
    void addBookmarks()
    {
        ShellBookmarksPanel panel(model.get(), model->shellTools());
        // Mixes a pipe, quotes, ampersands, markup and non-Latin text, all of which must be stored
        // and listed unchanged.
        const QString command = QStringLiteral("ls | grep \"a b\" && echo '<b>' 中文");
        panel.draftField()->setText(QStringLiteral("  ") + command + QStringLiteral("  "));
        panel.addButton()->click();
        QVERIFY(panel.draftField()->text().isEmpty());
        QCOMPARE(model->shellTools()->bookmarks().first().command, command);
        QCOMPARE(rowTexts(panel.bookmarkList()), QStringList{command});
        QVERIFY(panel.noBookmarksCaption()->isHidden());
        // The first press emptied the field, so the command is entered again. It now has no outer
        // blanks and still matches, because the stored text was trimmed.
        panel.draftField()->setText(command);
        panel.addButton()->click();
        QVERIFY(model->shellTools()->bookmarks().isEmpty());
        QVERIFY(!panel.noBookmarksCaption()->isHidden());
    }

    // "Run" waits for the risk gate and a ready device, then hands the command to
    // adb as one argument after "shell" and records it.
    void runWaitsForTheGate()
    {
        // Lifts two barriers one by one, the unconfirmed risk gate and the unauthorized device,
        // and tries to run the command before each is lifted.
        const QString command = QStringLiteral("a && b | grep \"x\" <b>中文");
        adb->on({"-s", serial, "shell", command}).out("ok");
        makeModel(false);
        selectReadyDevice(QStringLiteral("unauthorized"));
        // toggle() adds a command that is not yet bookmarked, so this creates row 0.
        model->shellTools()->toggle(command, {});
        ShellBookmarksPanel panel(model.get(), model->shellTools());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        RowActionList *list = panel.bookmarkList();
        QVERIFY(!list->actionEnabled(QStringLiteral("run"), 0));
        // The button of a disabled action still has a rectangle to click, and the click must do
        // nothing.
        click(list, 0, QStringLiteral("run"));
        model->confirmRisk(QStringLiteral("I understand the risks"));
        QVERIFY(!list->actionEnabled(QStringLiteral("run"), 0));
        list->setCurrentIndex(list->rows()->index(0));
        // Return is the keyboard way to run the current row and must be held back as the button
        // is. The empty history covers this attempt and the earlier click, since a run would be
        // recorded.
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(model->shellTools()->history().isEmpty());

        selectReadyDevice();
        QVERIFY(list->actionEnabled(QStringLiteral("run"), 0));
        click(list, 0, QStringLiteral("run"));
        QVERIFY(waitIdle());
        // One entry in the log means that the two early attempts never reached adb. The command is
        // a single list element, so its blanks, pipe and quotes were not split up.
        QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"-s", serial, "shell", command}}));
        QCOMPARE(model->output(), QStringLiteral("ok"));
        QCOMPARE(model->shellTools()->history(), QStringList{command});
    }

    // While busy "Run" stays enabled: the model ignores it, the history still moves.
    void runWhileBusyRecords()
    {
        selectReadyDevice();
        model->shellTools()->toggle(QStringLiteral("uptime"), {});
        // The newest command comes first, so these two calls leave "date", "uptime". Running
        // "uptime" moves it to the front without adding a second copy, which gives "uptime",
        // "date".
        model->shellTools()->recordHistory(QStringLiteral("uptime"));
        model->shellTools()->recordHistory(QStringLiteral("date"));
        ShellBookmarksPanel panel(model.get(), model->shellTools());
        model->setBusy(true);
        QVERIFY(panel.bookmarkList()->actionEnabled(QStringLiteral("run"), 0));
        panel.bookmarkList()->trigger(QStringLiteral("run"), 0);
        QCOMPARE(model->shellTools()->history(), (QStringList{"uptime", "date"}));
        model->setBusy(false);
        // The busy flag must be down again first, or the marker itself would be ignored. The log
        // then shows that "uptime" was recorded but never sent.
        QVERIFY(runMarker());
        QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"-s", serial, "marker"}}));
    }

    // Ten of thirty recent commands are shown; one runs without moving.
    void historyRows()
    {
        adb->on({"-s", serial, "shell", "*"}).out("ok");
        selectReadyDevice();
        // Counts down so that "cmd 1" is the newest of the numbered commands. With "a && b"
        // recorded after them, the history reads "a && b", "cmd 1", "cmd 2" and so on, and index 4
        // is "cmd 4".
        for (int i = 30; i >= 1; --i)
            model->shellTools()->recordHistory(QStringLiteral("cmd %1").arg(i));
        model->shellTools()->recordHistory(QStringLiteral("a && b"));
        ShellBookmarksPanel panel(model.get(), model->shellTools());
        const auto buttons = panel.historyButtons();
        QCOMPARE(buttons.size(), 10);
        QCOMPARE(buttons.first()->fullText(), QStringLiteral("a && b"));
        // Taken before the run and compared after it: a command run from the history keeps its
        // place, unlike one run from a bookmark.
        const QStringList before = model->shellTools()->history();
        buttons.at(4)->click();
        QVERIFY(waitIdle());
        QCOMPARE(adb->argumentLists(), (QList<QStringList>{{"-s", serial, "shell", "cmd 4"}}));
        QCOMPARE(model->shellTools()->history(), before);

        // The "a && b" button shows and reads its command as written.
        QCOMPARE(buttons.first()->text(), QStringLiteral("a &&&& b"));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(buttons.first());
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("a && b"));

        panel.clearHistoryButton()->click();
        // The old buttons may go away only once the event loop runs, hence the wait. The list
        // fetched earlier must not be used from here on.
        QVERIFY(waitUntil([&] { return panel.historyButtons().isEmpty(); }));
        QVERIFY(!panel.noHistoryCaption()->isHidden());
        QVERIFY(!panel.clearHistoryButton()->isEnabled());
    }

    // A 10,000-character command does not widen the page.
    void longCommandKeepsTheWidth()
    {
        // The same command goes into both the bookmarks and the history, so each of the two lists
        // has to shorten it.
        const QString command = QString(10000, u'x');
        model->shellTools()->toggle(command, {});
        model->shellTools()->recordHistory(command);
        ShellBookmarksPanel panel(model.get(), model->shellTools());
        QVERIFY(panel.sizeHint().width() < 800);
        // The minimum matters as well as the preferred width, because a layout cannot make the
        // panel narrower than that.
        QVERIFY(panel.minimumSizeHint().width() < 800);
    }
};

// Supplies main() with a QApplication, which widgets need, and runs the private slots as tests.
// The moc output is included below because the Q_OBJECT class is defined in this source and not in
// a header.
QTEST_MAIN(BookmarkPanelsTest)
#include "tst_bookmarkpanels.moc"
