#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "BackupTray.h"
#include "FakeAdb.h"
#include "LogPage.h"
#include "LogStream.h"
#include "MainWindow.h"
#include "NeravApplication.h"
#include "Pages.h"
#include "ProcessRegistry.h"
#include "MessageText.h"
#include "OutputText.h"
#include "Questions.h"
#include "ModelFixture.h"
#include "TestSupport.h"
#include "ADBServerPanel.h"
#include "OutputBox.h"
#include "ShellBlock.h"
#include "ShellBookmarksPanel.h"
#include "ToolSettings.h"
#include "WirelessBookmarksPanel.h"
#include "WirelessSheet.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QActionGroup>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QGroupBox>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QSignalSpy>
#include <QApplication>
#include <QClipboard>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

const QString serial = QStringLiteral("R58M");

QStringList logcat()
{
    return QStringList{"-s", serial, "logcat", "-v", "threadtime"};
}

// Buttons of an earlier picker wait for deletion; only live ones count.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Selects from `from` to `to` by dragging the mouse over `view`.
template <typename View>
void drag(View *view, int from, int to)
{
    QTextCursor at(view->document());
    at.setPosition(from);
    const QPoint start = view->cursorRect(at).center();
    at.setPosition(to);
    const QPoint end = view->cursorRect(at).center();
    // A click first ends a selection there: a drag from inside one would move it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, start);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(view->viewport(), end);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, end);
}

} // namespace

class NavigationTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:

    static QString title(MainWindow &window)
    {
        return window.findChild<QLabel *>(QStringLiteral("pageTitle"))->text();
    }

    // The sub-page picker: (label of each button, id of the checked one).
    static std::pair<QStringList, QString> picker(MainWindow &window)
    {
        settle();
        QStringList labels;
        QString checked;
        for (QAbstractButton *button : window.findChildren<QAbstractButton *>()) {
            const QString name = button->objectName();
            if (!name.startsWith(QStringLiteral("subPage:")))
                continue;
            // The label as shown: "&&" stands for one ampersand on a button.
            labels << button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
            if (button->isChecked())
                checked = name.mid(8);
        }
        return {labels, checked};
    }

    static QString sidebarSelection(MainWindow &window)
    {
        const auto selected = window.findChild<QListWidget *>(QStringLiteral("pages"))->selectedItems();
        return selected.isEmpty() ? QString() : selected.first()->data(Qt::UserRole).toString();
    }

    // The error alert `window` opens for `error`, once active; null when none is.
    QMessageBox *openErrorAlert(MainWindow &window, const QString &error)
    {
        model->setError(error, TextOrigin::Outside);
        auto *alert = window.findChild<QMessageBox *>(QStringLiteral("errorAlert"));
        return alert && QTest::qWaitForWindowActive(alert) ? alert : nullptr;
    }

    // The details of `alert`, opened with its button; null when none show.
    static OutputText *openDetails(QMessageBox *alert)
    {
        auto *shown = alert->findChild<OutputText *>(QStringLiteral("alertDetails"));
        QAbstractButton *button = alert->buttons().value(1);
        if (!shown || !button)
            return nullptr;
        button->click();
        return waitUntil([&] { return shown->isVisible(); }) ? shown : nullptr;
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

    void navigation_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QStringList>("pickerLabels");
        QTest::newRow("home") << "Home" << "Home" << "Home" << QStringList{};
        QTest::newRow("logcat") << "Logcat" << "Advanced" << "Logcat"
                                << QStringList{"Shell", "Logcat", "Restart & Connection"};
        QTest::newRow("extract apps") << "Extract Apps" << "App Management" << "Extract Apps"
                                      << QStringList{"Install Apps", "Inspect Packages", "Uninstall Apps",
                                                     "Disable / Enable", "Extract Apps"};
        QTest::newRow("mirroring") << "Mirroring" << "Screen Tools" << "Mirroring"
                                   << QStringList{"Screen Mirroring", "Screenshot", "Display Settings"};
        QTest::newRow("file manager") << "File Manager" << "File Manager" << "File Manager" << QStringList{};
        QTest::newRow("settings") << "Settings" << "Settings" << "Settings" << QStringList{};
        QTest::newRow("unknown id") << "Nowhere" << "Nowhere" << "Nowhere" << QStringList{};
    }

    void navigation()
    {
        QFETCH(QString, target);
        QFETCH(QString, page);
        QFETCH(QString, active);
        QFETCH(QStringList, pickerLabels);
        MainWindow window(model.get());
        QCOMPARE(window.activePage(), Pages::home);
        if (target != Pages::home)
            window.navigate(target);
        QCOMPARE(window.page(), page);
        QCOMPARE(window.activePage(), active);
        QCOMPARE(title(window), page);
        QCOMPARE(window.pageWidget()->objectName(), QStringLiteral("page:") + active);
        const auto [labels, checked] = picker(window);
        QCOMPARE(labels, pickerLabels);
        QCOMPARE(checked, pickerLabels.isEmpty() ? QString() : active);
        const bool listed = std::any_of(Pages::sidebar().begin(), Pages::sidebar().end(),
                                        [&](const Pages::Entry &entry) { return entry.id == page; });
        QCOMPARE(sidebarSelection(window), listed ? page : QString());
        const bool settingsShown = window.pageWidget()->findChild<ToolSettings *>() != nullptr;
        QCOMPARE(settingsShown, active == Pages::settings || active == QStringLiteral("Nowhere"));
        QCOMPARE(window.pageWidget()->findChild<LogPage *>() != nullptr, active == Pages::logcat);
    }

    // The saved-devices panel sits directly under the server panel and, in the
    // wireless sheet, between the connection box and the output box; the shell
    // bookmarks sit between the shell hint and the editor.
    void bookmarkPanelsInTheirPlaces()
    {
        MainWindow window(model.get());
        const auto position = [](QWidget *widget) {
            QWidget *parent = widget ? widget->parentWidget() : nullptr;
            return parent && parent->layout() ? parent->layout()->indexOf(widget) : -1;
        };

        window.navigate(Pages::restartAndConnection);
        auto *server = window.pageWidget()->findChild<ADBServerPanel *>();
        auto *saved = window.pageWidget()->findChild<WirelessBookmarksPanel *>();
        QVERIFY(server && saved);
        QCOMPARE(saved->parentWidget(), server->parentWidget());
        QCOMPARE(position(saved), position(server) + 1);

        window.navigate(Pages::shell);
        auto *block = window.pageWidget()->findChild<ShellBlock *>();
        auto *bookmarks = block ? block->findChild<ShellBookmarksPanel *>() : nullptr;
        QVERIFY(bookmarks);
        QCOMPARE(bookmarks->parentWidget(), block);
        QCOMPARE(position(bookmarks), 1);  // after the hint
        QCOMPARE(position(block->editor()), 2);

        window.findChild<QPushButton *>(QStringLiteral("wirelessButton"))->click();
        auto *sheet = window.findChild<WirelessSheet *>();
        QVERIFY(sheet);
        auto *sheetPanel = sheet->findChild<WirelessBookmarksPanel *>();
        auto *output = sheet->findChild<OutputBox *>();
        QVERIFY(sheetPanel && output);
        QGroupBox *connectBox = nullptr;
        for (QGroupBox *box : sheet->findChildren<QGroupBox *>()) {
            if (box->findChild<QPushButton *>(QStringLiteral("connect")))
                connectBox = box;
        }
        QVERIFY(connectBox);
        QCOMPARE(sheetPanel->parentWidget(), output->parentWidget());
        QCOMPARE(connectBox->parentWidget(), output->parentWidget());
        QCOMPARE(position(sheetPanel), position(connectBox) + 1);
        QCOMPARE(position(output), position(sheetPanel) + 1);
        sheet->close();
    }

    void groupsRememberTheirSubPage()
    {
        MainWindow window(model.get());
        window.navigate(Pages::extractApps);
        window.navigate(Pages::home);
        auto *list = window.findChild<QListWidget *>(QStringLiteral("pages"));
        QListWidgetItem *group = list->findItems(Pages::appManagement, Qt::MatchExactly).value(0);
        QVERIFY(group);
        Q_EMIT list->itemClicked(group);
        QCOMPARE(window.activePage(), Pages::extractApps);
        QCOMPARE(window.pageWidget()->objectName(), QStringLiteral("page:Extract Apps"));

        // The picker moves within the group and builds a fresh page.
        QWidget *before = window.pageWidget();
        settle();
        window.findChild<QAbstractButton *>(QStringLiteral("subPage:Uninstall Apps"))->click();
        QCOMPARE(window.page(), Pages::appManagement);
        QCOMPARE(window.activePage(), Pages::uninstallApps);
        QVERIFY(window.pageWidget() != before);
        QCOMPARE(picker(window).second, Pages::uninstallApps);
    }

    // The arrow keys move through the sidebar and the page follows; showing a
    // page moves the highlight back without a second page change.
    void sidebarKeysChangeThePage()
    {
        MainWindow window(model.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *list = window.findChild<QListWidget *>(QStringLiteral("pages"));
        list->setFocus();
        QSignalSpy changes(&window, &MainWindow::pageChanged);

        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(window.page(), Pages::appManagement);
        QCOMPARE(window.activePage(), Pages::installApps);
        QCOMPARE(title(window), Pages::appManagement);
        QCOMPARE(window.pageWidget()->objectName(), QStringLiteral("page:Install Apps"));
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(window.page(), Pages::settings);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(window.page(), Pages::advanced);
        QCOMPARE(window.activePage(), Pages::shell);
        QCOMPARE(changes.size(), 3);

        window.navigate(Pages::screenshot);
        QCOMPARE(sidebarSelection(window), Pages::screenTools);
        QCOMPARE(window.activePage(), Pages::screenshot);
        QCOMPARE(changes.size(), 4);
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(window.page(), Pages::home);
        QCOMPARE(changes.size(), 5);
    }

    // Polling reports the same list every 5 seconds: an hour of it leaves the
    // device menu as it was, and real changes rebuild it without leaving
    // anything behind.
    void deviceMenuStaysWhileNothingChanges()
    {
        const QList<Device> two{Device{serial, "device", "Pixel 7", "USB"}, Device{"EMU5554", "device", "sdk", "Emulator"}};
        QList<Device> three = two;
        three.append(Device{"W1", "device", "Watch", "USB"});
        model->setDevices(two);
        model->setSelected(serial);
        MainWindow window(model.get());
        QMenu *menu = window.findChild<QToolButton *>(QStringLiteral("deviceMenu"))->menu();
        settle();
        const QList<QAction *> options = menu->actions();
        QStringList texts;
        for (QAction *action : options)
            texts << action->text();
        QCOMPARE(texts, (QStringList{"Select Device", "Pixel 7 · USB · R58M · device", "sdk · Emulator · EMU5554 · device"}));
        QVERIFY(options.at(1)->isChecked());
        const qsizetype objects = window.findChildren<QObject *>().size();
        const QList<QPointer<QAction>> kept(options.begin(), options.end());

        for (int poll = 0; poll < 720; ++poll) {
            Q_EMIT model->devicesChanged();
            Q_EMIT model->watchIDsChanged();
        }
        settle();
        // The same options, not rebuilt ones: an open menu stays as it is.
        QVERIFY(std::all_of(kept.begin(), kept.end(), [](const QPointer<QAction> &action) { return !action.isNull(); }));
        QCOMPARE(menu->actions().size(), kept.size());
        QCOMPARE(window.findChildren<QObject *>().size(), objects);
        QCOMPARE(menu->findChildren<QActionGroup *>().size(), 1);

        for (int poll = 0; poll < 720; ++poll)
            model->setDevices(poll % 2 ? two : three);
        settle();
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(window.findChildren<QObject *>().size(), objects);
        QCOMPARE(menu->findChildren<QActionGroup *>().size(), 1);

        // The rebuilt options still choose and show the selection.
        menu->actions().at(2)->trigger();
        QCOMPARE(model->selected(), std::optional<QString>("EMU5554"));
        QVERIFY(menu->actions().at(2)->isChecked());
        menu->actions().at(0)->trigger();
        QVERIFY(!model->selected());
        QVERIFY(menu->actions().at(0)->isChecked());
    }

    // Titles are shown as written, in every language: the main window's title,
    // the application menu's title and the sidebar title with its symbol. The
    // backup menu is in the tray when there is one; without one it is the menu
    // bar's "Backups", translated, and closing the window quits.
    void titlesAreShownAsWritten_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QStringList>("menus");
        QTest::newRow("English, no tray") << "en" << false << QStringList{"Nerav ADB", "Backups"};
        QTest::newRow("Chinese, no tray") << "zh-Hans" << false << QStringList{"Nerav ADB", "备份"};
        QTest::newRow("English, tray") << "en" << true << QStringList{"Nerav ADB"};
    }

    void titlesAreShownAsWritten()
    {
        QFETCH(QString, language);
        QFETCH(bool, tray);
        QFETCH(QStringList, menus);
        AppLanguage::setSetting(language);
        const bool quitOnClose = QApplication::quitOnLastWindowClosed();
        {
            const BackupTray::Decided decided(tray);
            NeravApplication application(model.get());
            MainWindow *window = application.mainWindow();
#if defined(Q_OS_MACOS)
            QCOMPARE(window->windowTitle(), QStringLiteral("Nerav ADB For macOS"));
#else
            QCOMPARE(window->windowTitle(), QStringLiteral("Nerav ADB"));
#endif
            QStringList titles;
            for (QAction *top : window->menuBar()->actions())
                titles << top->text();
            QCOMPARE(titles, menus);
            QCOMPARE(QApplication::quitOnLastWindowClosed(), !tray);
            QCOMPARE(window->findChild<QLabel *>(QStringLiteral("appTitle"))->text(), L(QStringLiteral("Nerav ADB")));
            const QLabel *symbol = window->findChild<QLabel *>(QStringLiteral("appSymbol"));
            QVERIFY(symbol);
            QVERIFY(!symbol->pixmap().isNull());
        }
        QApplication::setQuitOnLastWindowClosed(quitOnClose);
    }

    void leavingTheLogPageStopsTheStream_data()
    {
        QTest::addColumn<QString>("leaveTo");  // empty: the window is closed
        QTest::newRow("to another sub-page") << "Shell";
        QTest::newRow("to another page") << "Home";
        QTest::newRow("window closed") << QString();
    }

    void leavingTheLogPageStopsTheStream()
    {
        QFETCH(QString, leaveTo);
        adb->on(logcat()).step("line\n").holdMs(-1);
        adb->fallback().exit(1);
        MainWindow window(model.get());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.navigate(Pages::shell);
        LogStream *logs = model->logs();
        logs->start(adb->path(), serial, QString());
        QVERIFY(logs->running());

        window.navigate(Pages::logcat);
        QVERIFY(logs->running());
        // Choosing the group in the sidebar keeps the log page and the stream.
        auto *list = window.findChild<QListWidget *>(QStringLiteral("pages"));
        Q_EMIT list->itemClicked(list->findItems(Pages::advanced, Qt::MatchExactly).value(0));
        QCOMPARE(window.activePage(), Pages::logcat);
        QVERIFY(logs->running());
        QVERIFY(waitUntil([&] { return logs->text() == QStringLiteral("line\n"); }));

        if (leaveTo.isEmpty())
            window.close();
        else
            window.navigate(leaveTo);
        QVERIFY(!logs->running());
        // The text stays in the stream and comes back with the page.
        QCOMPARE(logs->text(), QStringLiteral("line\n"));
    }

    void errorAlertClearsTheError_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "ok";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("closed") << "close";
        // The focus is on OK, as it was with the box's label.
        QTest::newRow("Space") << "space";
        QTest::newRow("Enter") << "enter";
    }

    void errorAlertClearsTheError()
    {
        QFETCH(QString, how);
        MainWindow window(model.get());
        const QString message = QStringLiteral("Operation timed out (30 seconds). Check the device connection.");
        model->setError(message);
        QPointer<QMessageBox> alert = window.findChild<QMessageBox *>(QStringLiteral("errorAlert"));
        QVERIFY(alert);
        QVERIFY(QTest::qWaitForWindowActive(alert));
        QCOMPARE(alert->text(), message);
        QCOMPARE(alert->textFormat(), Qt::PlainText);
        QCOMPARE(QApplication::focusWidget(), alert->buttons().value(0));
        if (how == QLatin1String("ok"))
            alert->buttons().value(0)->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(alert, Qt::Key_Escape);
        else if (how == QLatin1String("space"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        else if (how == QLatin1String("enter"))
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else
            alert->close();
        QVERIFY(waitUntil([&] { return !model->error(); }));
        QVERIFY(waitUntil([&] { return alert.isNull(); }));

        // A later error opens a fresh alert.
        model->setError(QStringLiteral("second"));
        alert = window.findChild<QMessageBox *>(QStringLiteral("errorAlert"));
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("second"));
    }

    // The box fits the screen, with its buttons on it.
    static void checkFits(QMessageBox *box)
    {
        const QRect screen = box->screen()->availableGeometry();
        const QSize size = box->frameGeometry().size();
        QVERIFY2(size.width() <= screen.width() && size.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(screen.width())
                                .arg(screen.height())));
        for (QAbstractButton *button : box->buttons()) {
            QVERIFY(button->isVisible());
            QVERIFY(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())));
        }
    }

    // The box's text as the label showed it: to a screen reader, the box's one
    // shown static text, named by the whole of it; to the keyboard, no stop on
    // the way between the buttons and no text cursor; on the screen, laid out
    // whole inside the box.
    static void checkMessage(QMessageBox *box, const QString &visible)
    {
        auto *shownText = box->findChild<MessageText *>(QStringLiteral("messageText"));
        QVERIFY(shownText && shownText->isVisible());
        QCOMPARE(shownText->toPlainText(), visible);
        QAccessibleInterface *message = QAccessible::queryAccessibleInterface(shownText);
        QVERIFY(message);
        QCOMPARE(message->role(), QAccessible::StaticText);
        QCOMPARE(message->text(QAccessible::Name), visible);
        QVERIFY(!message->state().focusable);
        QCOMPARE(message->childCount(), 0);
        // What a screen reader reads of an alert when it opens: its shown static texts.
        QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(box);
        QStringList read;
        for (int i = 0; i < alert->childCount(); ++i) {
            QAccessibleInterface *child = alert->child(i);
            if (child && child->role() == QAccessible::StaticText && !child->state().invisible)
                read << child->text(QAccessible::Name);
        }
        QCOMPARE(read, QStringList{visible});
        QCOMPARE(shownText->focusPolicy(), Qt::NoFocus);
        QVERIFY(!shownText->hasFocus());
        QCOMPARE(shownText->textInteractionFlags(), Qt::TextInteractionFlags(Qt::TextSelectableByMouse));
        const QSizeF laidOut = shownText->document()->size();
        QVERIFY2(laidOut.width() <= shownText->viewport()->width() && laidOut.height() <= shownText->viewport()->height(),
                 qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                .arg(laidOut.width())
                                .arg(laidOut.height())
                                .arg(shownText->viewport()->width())
                                .arg(shownText->viewport()->height())));
        const QRect place(shownText->mapTo(box, QPoint(0, 0)), shownText->size());
        QVERIFY2(box->rect().contains(place), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                              .arg(place.x())
                                                              .arg(place.y())
                                                              .arg(place.width())
                                                              .arg(place.height())
                                                              .arg(box->width())
                                                              .arg(box->height())));
    }

    // Tab from the focus visits each of the box's shown buttons once and
    // nothing else, and comes back.
    static void checkTabCycle(QMessageBox *box)
    {
        QWidget *start = QApplication::focusWidget();
        QWidget *at = start;
        QList<QWidget *> visited;
        do {
            QVERIFY2(qobject_cast<QAbstractButton *>(at) && box->buttons().contains(static_cast<QAbstractButton *>(at)),
                     at ? at->metaObject()->className() : "nothing");
            QVERIFY(!visited.contains(at));
            visited << at;
            QTest::keyClick(at, Qt::Key_Tab);
            at = QApplication::focusWidget();
        } while (at != start);
        qsizetype shown = 0;
        for (QAbstractButton *button : box->buttons())
            shown += button->isVisible() ? 1 : 0;
        QCOMPARE(visited.size(), shown);
    }

    // The box's details once filled; null when it has none.
    static std::optional<QString> details(QMessageBox *box)
    {
        auto *shown = box->findChild<OutputText *>(QStringLiteral("alertDetails"));
        if (!shown)
            return std::nullopt;
        if (!waitUntil([&] { return shown->complete(); }))
            return QString();
        return shown->originalText(0, shown->document()->characterCount() - 1);
    }

    // An error may hold a device's whole output. The alert shows its first
    // lines, each of bounded length, and the text in the details, so the alert
    // and its OK button stay on the screen; a text that fits is shown as it
    // always was, without details.
    void errorAlertFitsTheScreen_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("shortened");
        QStringList lines;
        for (int i = 1; i <= 300; ++i)
            lines << QStringLiteral("E/installd: failed to read /data/app/package-%1/base.apk: I/O error").arg(i);
        const QString huge(100000, u'x');
        // As much as is shown whole: wide letters, ten lines of them.
        const QString line(Questions::shownCharacters / Questions::shownLines, u'w');
        const QString fits = QStringList(Questions::shownLines, line).join(u'\n');
        QTest::newRow("short") << QStringLiteral("adb: device offline") << false;
        QTest::newRow("the most shown whole") << fits << false;
        QTest::newRow("ten lines and a final line break") << QStringLiteral("stderr line\n").repeated(10) << false;
        // Long sentences wrap, in words or between ideographs, and are shown whole.
        QTest::newRow("a long sentence")
            << QStringLiteral("ADB is ready. No devices found. Enable USB debugging in Developer options and use an "
                              "undamaged data cable. For wireless connections, check that your computer and device "
                              "can reach each other on the network.")
            << false;
        QTest::newRow("a long Chinese sentence")
            << QStringLiteral("设备未授权，请在设备上确认调试授权，然后重新连接数据线。").repeated(5) << false;
        // A run without a place to wrap, as long as a file name may be, wraps inside the box.
        QTest::newRow("a 255-character run")
            << QStringLiteral("adb: error: failed to stat remote object '/sdcard/%1': No such file or directory")
                   .arg(QString(255, u'n'))
            << false;
        QTest::newRow("300 lines") << lines.join(u'\n') << true;
        QTest::newRow("huge lines") << huge + u'\n' + huge + u'\n' + huge << true;
        QTest::newRow("huge line of words") << QStringLiteral("word ").repeated(20000) << true;
        QTest::newRow("one line too many") << fits + QStringLiteral("\nw") << true;
        QTest::newRow("100,000 characters of paths")
            << QStringLiteral("/data/local/tmp/com.example.application.instrumentation/x ").repeated(1700) << true;
        QTest::newRow("3,000 lines") << QStringList(10, lines.join(u'\n')).join(u'\n') << true;
        // The cuts fall inside characters of two UTF-16 units.
        QTest::newRow("characters kept whole") << u'a' + QStringLiteral("\U0001D400").repeated(400) << true;
    }

    void errorAlertFitsTheScreen()
    {
        QFETCH(QString, error);
        QFETCH(bool, shortened);
        MainWindow window(model.get());
        QPointer<QMessageBox> alert = openErrorAlert(window, error);
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Operation Failed"));
        QVERIFY(alert->text().isValidUtf16());
        // Where it stands is the window system's choice; it fits, and its OK is on the screen.
        checkFits(alert);
        const QList<QAbstractButton *> buttons = alert->buttons();
        QAbstractButton *ok = buttons.value(0);
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(!alert->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->isVisible());
        checkMessage(alert, alert->text().endsWith(u'\n') ? alert->text().chopped(1) : alert->text());
        // The focus is on OK, also beside the button that shows the details.
        QCOMPARE(QApplication::focusWidget(), ok);
        checkTabCycle(alert);
        QCOMPARE(QApplication::focusWidget(), ok);
        if (!shortened) {
            QCOMPARE(alert->text(), error);
            QVERIFY(!details(alert));
            QCOMPARE(buttons.size(), 1);
        } else {
            QVERIFY(alert->text() != error);
            // The first lines, each whole, or with its long runs shortened in
            // the middle, or cut at its end; every part of it in its place.
            const QStringList shown = alert->text().split(u'\n');
            const QStringList lines = error.split(u'\n');
            QVERIFY(shown.size() <= Questions::shownLines + 1);
            QVERIFY(alert->text().size() <= Questions::shownCharacters + 2 * Questions::shownLines + 1);
            for (qsizetype i = 0; i < shown.size(); ++i) {
                qsizetype at = 0;
                for (const QString &part : shown[i].split(QChar(0x2026))) {
                    at = lines.value(i).indexOf(part, at);
                    QVERIFY2(at >= 0, qPrintable(part));
                    at += part.size();
                }
            }
            // The details hold the text, or its first and last parts with the
            // count of what lies between.
            const std::optional<QString> held = details(alert);
            QVERIFY(held);
            if (error.size() <= 2 * Questions::detailCharacters) {
                QCOMPARE(*held, error);
            } else {
                const QRegularExpression gap(QStringLiteral("\n(\\d+) characters left out here.\n"));
                const QRegularExpressionMatch match = gap.match(*held);
                QVERIFY(match.hasMatch());
                const QString head = held->first(match.capturedStart() + 1);
                const QString tail = held->sliced(match.capturedEnd());
                QVERIFY(error.startsWith(head) || error.startsWith(head.chopped(1)));
                QVERIFY(error.endsWith(tail));
                QVERIFY(head.size() <= Questions::detailCharacters + 1 && tail.size() <= Questions::detailCharacters);
                QVERIFY(head.size() + tail.size() >= 2 * Questions::detailCharacters - 8192);
                const qsizetype gone = match.captured(1).toLongLong();
                QCOMPARE(error.startsWith(head) ? head.size() + gone + tail.size()
                                                : head.size() - 1 + gone + tail.size(),
                         error.size());
            }
            // Opened, the details scroll rather than grow the alert past the screen.
            QCOMPARE(buttons.size(), 2);
            QVERIFY(openDetails(alert));
            checkFits(alert);
        }
        ok->click();
        QVERIFY(waitUntil([&] { return alert.isNull(); }));
        QVERIFY(!model->error());
    }

    // A question names what it acts on, often a name without a place to wrap: a
    // screenshot's file name, a package ID. The name is shown whole, wrapped
    // inside the box, and so is the warning after it; only a name longer than a
    // file name may be keeps its start and end. A copy gives what is shown, as
    // it is.
    void questionKeepsItsWarning_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("warning");
        const QString screenshot = QStringLiteral("Screenshot_2023-12-01-12-34-56-789_com.google.android.youtube.jpg");
        const QString package = QStringLiteral("com.android.internal.systemui.navbar.gestural_extra_wide_back");
        const QString deleted = QStringLiteral("Delete %1? This cannot be undone.");
        const QString undone = QStringLiteral("This cannot be undone.");
        const auto whole = [](const QString &text) { return text; };
        const QString longest = QString(251, u'n') + QStringLiteral(".jpg");
        QTest::newRow("screenshot in Delete") << deleted.arg(screenshot) << whole(deleted.arg(screenshot)) << undone;
        const QString uninstall = QStringLiteral("Uninstall %1? The app and its data will be deleted.").arg(package);
        QTest::newRow("package ID in Uninstall")
            << uninstall << uninstall << QStringLiteral("The app and its data will be deleted.");
        const QString upload =
            QStringLiteral("A file with this name already exists. Uploading will overwrite %1.").arg(screenshot);
        QTest::newRow("screenshot in upload-overwrite") << upload << upload << QStringLiteral("Uploading will overwrite");
        QTest::newRow("a 255-character name") << deleted.arg(longest) << deleted.arg(longest) << undone;
        const QString endless = QString(50000, u'a') + QString(50000, u'z');
        QTest::newRow("a 100,000-character name")
            << deleted.arg(endless)
            << QStringLiteral("Delete ") + QString(127, u'a') + QChar(0x2026) + QString(125, u'z')
                   + QStringLiteral("? This cannot be undone.")
            << undone;
        // The cuts fall inside "é" written as "e" and its combining mark.
        const QString marked = QString(126, u'a') + QStringLiteral("e\u0301") + QString(300, u'b')
                               + QStringLiteral("e\u0301") + QString(124, u'c');
        QTest::newRow("a combining mark at each cut")
            << deleted.arg(marked)
            << QStringLiteral("Delete ") + QString(126, u'a') + QChar(0x2026) + QString(124, u'c')
                   + QStringLiteral("? This cannot be undone.")
            << undone;
        const QString deletedChinese = QStringLiteral("删除 %1？此操作无法撤销。");
        QTest::newRow("Chinese screenshot in Delete")
            << deletedChinese.arg(screenshot) << deletedChinese.arg(screenshot) << QStringLiteral("此操作无法撤销。");
        QTest::newRow("Chinese 100,000-character name")
            << deletedChinese.arg(endless)
            << QStringLiteral("删除 ") + QString(127, u'a') + QChar(0x2026) + QString(126, u'z')
                   + QStringLiteral("？此操作无法撤销。")
            << QStringLiteral("此操作无法撤销。");
        QTest::newRow("ten lines and a final line break")
            << QStringLiteral("stderr line\n").repeated(10) << QStringLiteral("stderr line\n").repeated(10)
            << QStringLiteral("stderr line");
    }

    void questionKeepsItsWarning()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, warning);
        MainWindow window(model.get());
        window.show();
        Questions::Question question;
        question.objectName = "question";
        // As the views ask: the question is the window's title too.
        question.title = text;
        question.text = text;
        question.confirm = QStringLiteral("Confirm");
        std::optional<bool> answer;
        QPointer<QMessageBox> box = Questions::ask(&window, question, [&answer](bool confirmed) { answer = confirmed; });
        QVERIFY(QTest::qWaitForWindowActive(box));
        QCOMPARE(box->text(), shown);
        QVERIFY(box->text().contains(warning));
        checkFits(box);
        auto *shownText = box->findChild<MessageText *>(QStringLiteral("messageText"));
        const QString visible = shown.endsWith(u'\n') ? shown.chopped(1) : shown;
        checkMessage(box, visible);
        // The question deletes or replaces: the focus is on Cancel.
        QAbstractButton *cancel = box->defaultButton();
        QVERIFY(cancel);
        QCOMPARE(box->buttonRole(cancel), QMessageBox::RejectRole);
        QCOMPARE(QApplication::focusWidget(), cancel);
        // Whatever it takes to wrap it, a copy gives it as it is: Copy with
        // the focus on a button gives all of it, or what the mouse selected of
        // it, and so does the view's own copy of a selection (its menu's Copy).
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Copy);
        QCOMPARE(clipboard->text(), visible);
        clipboard->clear();
        drag(shownText, 0, int(visible.size()));
        QCOMPARE(QApplication::focusWidget(), cancel);
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Copy);
        QCOMPARE(clipboard->text(), visible);
        drag(shownText, 3, int(visible.size()) - 3);
        QCOMPARE(QApplication::focusWidget(), cancel);
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Copy);
        QCOMPARE(clipboard->text(), visible.sliced(3, visible.size() - 6));
        clipboard->clear();
        shownText->copy();
        QCOMPARE(clipboard->text(), visible.sliced(3, visible.size() - 6));
        clipboard->clear();
        // The details hold the text exactly; a text shown whole has none.
        const std::optional<QString> held = details(box);
        QCOMPARE(held.has_value(), shown != text);
        if (held)
            QCOMPARE(*held, text);
        box->reject();
        QVERIFY(waitUntil([&] { return box.isNull(); }));
        QCOMPARE(answer, std::optional<bool>(false));
    }

    // A question opens with the focus on its default button: Cancel when it
    // deletes or replaces, else the confirming one. Space and Enter answer as
    // the focused button; Tab moves among the buttons only.
    void questionAnswersFromTheKeyboard_data()
    {
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("destructive, Space") << true << QList<int>{Qt::Key_Space} << false;
        QTest::newRow("destructive, Enter") << true << QList<int>{Qt::Key_Return} << false;
        QTest::newRow("destructive, Tab and Space") << true << QList<int>{Qt::Key_Tab, Qt::Key_Space} << true;
        QTest::newRow("destructive, Escape") << true << QList<int>{Qt::Key_Escape} << false;
        QTest::newRow("confirming, Space") << false << QList<int>{Qt::Key_Space} << true;
        QTest::newRow("confirming, Enter") << false << QList<int>{Qt::Key_Return} << true;
        QTest::newRow("confirming, Tab and Space") << false << QList<int>{Qt::Key_Tab, Qt::Key_Space} << false;
    }

    void questionAnswersFromTheKeyboard()
    {
        QFETCH(bool, destructive);
        QFETCH(QList<int>, keys);
        QFETCH(bool, confirmed);
        MainWindow window(model.get());
        window.show();
        Questions::Question question;
        question.objectName = "question";
        // As the restart asks: the question is only in the text.
        question.title = QStringLiteral("Restart");
        question.text = QStringLiteral("Restart the device into recovery mode?");
        question.confirm = QStringLiteral("Restart");
        question.destructive = destructive;
        std::optional<bool> answer;
        QPointer<QMessageBox> box = Questions::ask(&window, question, [&answer](bool yes) { answer = yes; });
        QVERIFY(QTest::qWaitForWindowActive(box));
        checkMessage(box, question.text);
        QAbstractButton *confirm = box->findChild<QAbstractButton *>(QStringLiteral("confirm"));
        QVERIFY(confirm);
        QCOMPARE(QApplication::focusWidget() == confirm, !destructive);
        QCOMPARE(QApplication::focusWidget(), box->defaultButton());
        checkTabCycle(box);
        for (const int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QVERIFY(waitUntil([&] { return box.isNull(); }));
        QCOMPARE(answer, std::optional<bool>(confirmed));
    }

    // Copy copies from where the focus is: in the details, their selection,
    // as any text view does; on a button, the alert's text, or what the mouse
    // selected of it.
    void copyFollowsTheFocus_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("selection");
        QTest::newRow("a line selected in the details") << "details" << "first line";
        QTest::newRow("all the details") << "details" << "all";
        QTest::newRow("nothing selected in the details") << "details" << "none";
        QTest::newRow("OK") << "OK" << "none";
        QTest::newRow("OK, part of the text selected") << "OK" << "first line";
    }

    void copyFollowsTheFocus()
    {
        QFETCH(QString, focus);
        QFETCH(QString, selection);
        MainWindow window(model.get());
        QStringList lines;
        for (int i = 1; i <= 100; ++i)
            lines << QStringLiteral("error line %1").arg(i);
        const QString error = lines.join(u'\n');
        QPointer<QMessageBox> alert = openErrorAlert(window, error);
        QVERIFY(alert);
        QAbstractButton *ok = alert->buttons().value(0);
        QCOMPARE(QApplication::focusWidget(), ok);
        QCOMPARE(details(alert), std::optional<QString>(error));
        OutputText *shownDetails = openDetails(alert);
        QVERIFY(shownDetails);
        const QString sentinel = QStringLiteral("left from before");
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(sentinel);
        QString expected;
        if (focus == QLatin1String("details")) {
            QTest::mouseClick(shownDetails->viewport(), Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), shownDetails);
            if (selection == QLatin1String("first line")) {
                drag(shownDetails, 0, int(lines.first().size()));
                expected = lines.first();
            } else if (selection == QLatin1String("all")) {
                QTest::keySequence(shownDetails, QKeySequence::SelectAll);
                expected = error;
            } else {
                expected = sentinel;
            }
        } else {
            auto *shownText = alert->findChild<MessageText *>(QStringLiteral("messageText"));
            const QString visible = shownText->toPlainText();
            if (selection == QLatin1String("first line")) {
                drag(shownText, 0, int(lines.first().size()));
                expected = lines.first();
            } else {
                expected = visible;
            }
            QCOMPARE(QApplication::focusWidget(), ok);
        }
        QTest::keySequence(QApplication::focusWidget(), QKeySequence::Copy);
        QCOMPARE(clipboard->text(), expected);
        clipboard->clear();
        ok->click();
        QVERIFY(waitUntil([&] { return alert.isNull(); }));
    }

    // An error arriving while the alert is open takes its place there: the
    // alert is laid out again for it, shows all of it and fits the screen,
    // with or without the details it had; the focus is still on a button.
    void alertTakesItsNewText_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("then");
        // The alert stands at the foot of the screen when its text grows.
        QTest::addColumn<bool>("low");
        QStringList lines;
        for (int i = 1; i <= 300; ++i)
            lines << QStringLiteral("adb: error: failed to copy '/sdcard/DCIM/Camera/IMG_%1.jpg': remote I/O error")
                         .arg(i);
        const QString failure = lines.join(u'\n');
        const QString download =
            QStringLiteral("The device disconnected during the download. Connect it again and try once more.");
        const QString run = QStringLiteral("adb: error: failed to stat remote object '/sdcard/%1': No such file")
                                .arg(QString(255, u'n'));
        QTest::newRow("a failure, then a short error") << failure << false << download << false;
        QTest::newRow("a failure with its details open, then a short error") << failure << true << download << false;
        QTest::newRow("a failure with its details open, then a long name") << failure << true << run << false;
        QTest::newRow("a short error, then a failure") << download << false << failure << false;
        QTest::newRow("a short error low on the screen, then a failure") << download << false << failure << true;
        QTest::newRow("a failure with its details open, then another")
            << failure << true << QStringLiteral("E/installd: no space left\n").repeated(40) << false;
    }

    void alertTakesItsNewText()
    {
        QFETCH(QString, first);
        QFETCH(bool, opened);
        QFETCH(QString, then);
        QFETCH(bool, low);
        MainWindow window(model.get());
        QPointer<QMessageBox> alert = openErrorAlert(window, first);
        QVERIFY(alert);
        QAbstractButton *ok = alert->buttons().value(0);
        if (opened) {
            OutputText *shownDetails = openDetails(alert);
            QVERIFY(shownDetails);
            QTest::mouseClick(shownDetails->viewport(), Qt::LeftButton);
            QCOMPARE(QApplication::focusWidget(), shownDetails);
        }
        if (low) {
            const QRect screen = alert->screen()->availableGeometry();
            alert->move(alert->x(), screen.bottom() + 1 - alert->frameGeometry().height());
            QVERIFY(waitUntil([&] { return alert->frameGeometry().bottom() == screen.bottom(); }));
        }
        model->setError(then, TextOrigin::Outside);
        QCOMPARE(window.findChild<QMessageBox *>(QStringLiteral("errorAlert")), alert.data());
        QCoreApplication::processEvents();
        const QString shown = Questions::shortened(then);
        QCOMPARE(alert->text(), shown);
        checkMessage(alert, shown.endsWith(u'\n') ? shown.chopped(1) : shown);
        checkFits(alert);
        const std::optional<QString> held = details(alert);
        QCOMPARE(held.has_value(), shown != then);
        if (held)
            QCOMPARE(*held, then);
        // The focus was in the details: with them gone, it is on OK.
        if (!held || !opened)
            QCOMPARE(QApplication::focusWidget(), ok);
        ok->click();
        QVERIFY(waitUntil([&] { return alert.isNull(); }));
        QVERIFY(!model->error());
    }
};

QTEST_MAIN(NavigationTest)
#include "tst_navigation.moc"
