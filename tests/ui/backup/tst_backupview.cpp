/*
 * Drives backup profiles, the page's draft, runs and history through real widgets, with a scripted
 * adb and stored settings behind them. A test that needs stored profiles or history writes them to
 * the settings first, then calls makeModel() so that a new manager reads them. After that
 * openPage() sets the devices and the selection and builds the view, whose widgets are reached by
 * object name. Most checks compare what a widget shows with the view's draft or with the manager's
 * profiles, which differ until a save.
 */
#include "AppModel.h"
#include "BackupManager.h"
#include "BackupMenu.h"
#include "BackupTray.h"
#include "BackupView.h"
#include "FileChoosers.h"
#include "ModelFixture.h"
#include "NeravApplication.h"
#include "StoredJson.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// The Backups page and the tray's backup menu, offscreen, used as a user would:
// clicks, keys and focus.
namespace {

// Serves both as the device's id and as the id of its stored profile, which is how a test ties the
// two together.
const QString serial = QStringLiteral("R58M");

// The defaults describe a connected, ready USB device; a test passes another state or transport
// only when that is its subject.
Device device(const QString &id, const QString &model, const QString &state = QStringLiteral("device"),
              const QString &transport = QStringLiteral("USB"))
{
    // Device takes the state before the model, unlike this helper's parameters. All four are
    // strings, so a swapped pair would still compile.
    return Device{id, state, model, transport};
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists. QObject has to stay the first base class, as moc requires.
class BackupViewTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // The folder is deleted from disk when this is reset, so it has to outlast whatever still
    // reads or writes backups in it.
    std::unique_ptr<QTemporaryDir> destination;
    // Null until openPage() builds it, so find() and the helpers based on it may be used only
    // after that.
    std::unique_ptr<BackupView> view;
    // The folder chooser answers at once with the destination folder.
    std::unique_ptr<FileChoosers::Installed> chooser;

    // Asked of the model each time, because a test may replace the model and a kept pointer would
    // then dangle.
    BackupManager *manager() const { return model->backups(); }

    // Matches both the object name and the widget type, so a widget with the right name but
    // another class counts as not found.
    template<typename T>
    T *find(const QString &name) const
    {
        T *widget = view->findChild<T *>(name);
        // Ends the whole test program with the missing name. QVERIFY can't be used here, because
        // it leaves with a plain return and this method returns a value. For a widget that may
        // rightly be absent, call findChild directly.
        if (!widget)
            qFatal("no widget %s", qPrintable(name));
        return widget;
    }
    QPlainTextEdit *editor() const { return find<QPlainTextEdit>("customFolders"); }
    QCheckBox *box(const char *title) const { return find<QCheckBox>(QStringLiteral("folder:") + title); }
    // Gives one entry per switch in a fixed order, with "-" for one that is off. {"Photos", "-",
    // "Music", "Downloads"} thus means that Pictures alone is off.
    QStringList switches() const
    {
        QStringList on;
        for (const char *title : {"Photos", "Pictures", "Music", "Downloads"})
            on << (box(title)->isChecked() ? title : "-");
        return on;
    }

    // Writes straight to the settings, past the manager, so the callers make the model again
    // afterwards to have the profile loaded.
    void storeProfile(const QString &id, const QString &name, std::optional<QDateTime> lastSuccess = {})
    {
        BackupProfile profile(id, name);
        profile.destination = destination->path();
        profile.lastSuccess = lastSuccess;
        // The array already stored is read first, so a second call adds to it instead of replacing
        // it. With nothing stored, the empty bytes parse to an empty array and the first call
        // starts from there.
        QJsonArray stored = QJsonDocument::fromJson(
                                AppSettings::store().value(BackupManager::profilesKey).toByteArray()).array();
        stored.append(profile.toJson());
        AppSettings::store().setValue(BackupManager::profilesKey, QJsonDocument(stored).toJson(QJsonDocument::Compact));
    }

    // By default the test device is selected, whether or not it is in the list; std::nullopt opens
    // the page with no device chosen.
    void openPage(const QList<Device> &devices, std::optional<QString> selected = serial)
    {
        model->setDevices(devices);
        model->setSelected(selected);
        view = std::make_unique<BackupView>(model.get(), manager());
        view->show();
        view->activateWindow();
        // A widget has keyboard focus only in the active window, so the focus checks and focus-out
        // steps in the tests depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
    }

    // Nothing is cleared first: the keys land at the cursor, so " edited" typed after "Named
    // otherwise" gives "Named otherwise edited".
    void typeInto(QWidget *widget, const QString &text)
    {
        widget->setFocus();
        QVERIFY(widget->hasFocus());
        QTest::keyClicks(widget, text);
    }

    // Moves the focus to the name field, since losing focus is what makes the editor hand standard
    // paths over to their switches.
    void leaveEditor()
    {
        find<QLineEdit>("backupName")->setFocus();
        QVERIFY(!editor()->hasFocus());
    }

private Q_SLOTS:
    // Runs before each test and each data row, so no row sees the profiles or history of another.
    void init()
    {
        setUpFixture();
        destination = std::make_unique<QTemporaryDir>();
        // The path is read when the chooser is called, not here, so the destination must exist for
        // as long as this chooser is installed.
        chooser = std::make_unique<FileChoosers::Installed>(
            [this](const FileChoosers::Request &, QWidget *, const FileChoosers::Answer &answer) {
                answer({destination->path()});
            });
        makeModel();
    }

    // The view was given plain pointers to the model and its manager, so it goes before the
    // fixture is torn down. The destination goes last, after everything that might use it.
    // Resetting the view is harmless in tests that opened no page or closed it themselves.
    void cleanup()
    {
        view.reset();
        chooser.reset();
        QVERIFY(tearDownFixture());
        destination.reset();
    }

    // With no stored profile, the draft takes its name from the device's model and its folders
    // from the built-in set, in which Pictures is off.
    void aNewDeviceGetsTheDefaults()
    {
        openPage({device(serial, "Pixel 7")});
        QCOMPARE(view->deviceID(), serial);
        QCOMPARE(find<QLineEdit>("backupName")->text(), QStringLiteral("Pixel 7"));
        QCOMPARE(switches(), (QStringList{"Photos", "-", "Music", "Downloads"}));
        QCOMPARE(editor()->toPlainText(), QString());
        QCOMPARE(find<QLabel>("backupDestination")->text(), QStringLiteral("Choose a destination folder"));
        // Both buttons work although no destination is chosen yet; they depend on the device.
        QVERIFY(find<QPushButton>("saveConfiguration")->isEnabled());
        QVERIFY(find<QPushButton>("backUpNow")->isEnabled());
        // This line belongs to a stored profile. Once the device has been saved it appears and
        // reads "Never".
        QVERIFY(!find<QLabel>("lastSuccess")->isVisible());
        QCOMPARE(find<QComboBox>("backupDevice")->currentText(), QStringLiteral("Pixel 7 · R58M"));
        QCOMPARE(find<QLabel>("backupMessage")->text(), QStringLiteral("No backup running"));
        QVERIFY(find<QLabel>("noHistory")->isVisible());
    }

    // Typing key by key never loses what was typed, even when a prefix of the
    // line is a standard path; that path moves to its switch once the user leaves.
    void typingInTheCustomEditor()
    {
        openPage({device(serial, "Pixel 7")});
        editor()->setFocus();
        const QString line = QStringLiteral("/sdcard/Pictures/Screens");
        for (qsizetype i = 0; i < line.size(); ++i) {
            QTest::keyClick(editor(), line.at(i).toLatin1());
            QCOMPARE(editor()->toPlainText(), line.left(i + 1));
            // The switch follows the text at each key. "/sdcard/Pictures" has 16 characters, so
            // the switch is on only at i = 15 and goes off again with the slash that follows.
            QCOMPARE(box("Pictures")->isChecked(), i + 1 == QStringLiteral("/sdcard/Pictures").size());
        }
        // The folders of the switches come first and the typed line after them. Photos stands for
        // /sdcard/DCIM and Downloads for /sdcard/Download.
        QCOMPARE(view->draft().folders, (QStringList{"/sdcard/DCIM", "/sdcard/Music", "/sdcard/Download", line}));

        // A blank line survives typing; a standard path leaves the editor on focus-out.
        QTest::keyClick(editor(), Qt::Key_Return);
        QTest::keyClick(editor(), Qt::Key_Return);
        QTest::keyClicks(editor(), "/sdcard/Pictures");
        QCOMPARE(editor()->toPlainText(), line + "\n\n/sdcard/Pictures");
        QVERIFY(box("Pictures")->isChecked());
        leaveEditor();
        // The text had three lines: the path, a blank one and the standard path. Only the last is
        // taken out, so the blank line remains as the trailing line break.
        QCOMPARE(editor()->toPlainText(), line + "\n");
        QCOMPARE(switches(), (QStringList{"Photos", "Pictures", "Music", "Downloads"}));
    }

    // A switch must work by mouse and by keyboard, and turning it off must remove its folder
    // however often the draft holds it.
    void standardSwitches()
    {
        openPage({device(serial, "Pixel 7")});
        QTest::mouseClick(box("Photos"), Qt::LeftButton);
        QCOMPARE(view->draft().folders, (QStringList{"/sdcard/Music", "/sdcard/Download"}));
        box("Photos")->setFocus();
        QTest::keyClick(box("Photos"), Qt::Key_Space);
        // A folder switched on again goes to the end of the draft. The draft keeps this order;
        // sorting is seen only in the stored profile.
        QCOMPARE(view->draft().folders, (QStringList{"/sdcard/Music", "/sdcard/Download", "/sdcard/DCIM"}));
        // A second copy typed in the editor goes too when the switch is turned off.
        typeInto(editor(), "/sdcard/DCIM");
        leaveEditor();
        // One copy comes from the switch and one from the editor. Leaving the editor does not
        // merge them, so the single click that follows has to remove both.
        QCOMPARE(view->draft().folders.count("/sdcard/DCIM"), 2);
        QTest::mouseClick(box("Photos"), Qt::LeftButton);
        QVERIFY(!view->draft().folders.contains("/sdcard/DCIM"));
        QVERIFY(!box("Photos")->isChecked());
    }

    // Save drops blank lines and fills an empty name; the stored profile holds
    // the normalised folders while the editor keeps the lines as typed.
    void saveConfiguration_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("savedName");
        QTest::newRow("empty name") << QString() << QStringLiteral("Pixel 7");
        // Only a truly empty name is replaced by the device's model; two spaces count as a name
        // and are stored unchanged.
        QTest::newRow("blanks stay") << QStringLiteral("  ") << QStringLiteral("  ");
    }

    void saveConfiguration()
    {
        QFETCH(QString, name);
        QFETCH(QString, savedName);
        openPage({device(serial, "Pixel 7")});
        QLineEdit *field = find<QLineEdit>("backupName");
        field->setFocus();
        // The field already holds the device's model, so it is emptied by keys. In the "empty
        // name" row the typing that follows adds nothing and the field stays empty.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, name);
        editor()->setFocus();
        QTest::keyClick(editor(), Qt::Key_Return);
        // The spaces, the missing leading slash and the extra trailing one are there to be
        // normalised: the profile gets "/sdcard/Books".
        QTest::keyClicks(editor(), " sdcard/Books/ ");
        QTest::keyClick(editor(), Qt::Key_Return);
        QTest::keyClick(editor(), Qt::Key_Return);
        QTest::mouseClick(find<QPushButton>("chooseDestination"), Qt::LeftButton);
        // The installed chooser answers within the click, so the label can be checked without
        // waiting.
        QCOMPARE(find<QLabel>("backupDestination")->text(), destination->path());
        QTest::mouseClick(find<QPushButton>("saveConfiguration"), Qt::LeftButton);
        QCOMPARE(find<QLabel>("backupFeedback")->text(), QStringLiteral("Configuration saved"));
        QCOMPARE(manager()->profiles().size(), 1);
        const BackupProfile stored = manager()->profiles().first();
        QCOMPARE(stored.name, savedName);
        QCOMPARE(find<QLineEdit>("backupName")->text(), savedName);
        // The stored list is sorted, whereas the draft had the switches' folders first and Books
        // last.
        QCOMPARE(stored.folders, (QStringList{"/sdcard/Books", "/sdcard/DCIM", "/sdcard/Download", "/sdcard/Music"}));
        // Four lines were in the editor, three of them blank. The blank ones go, but the remaining
        // line keeps its spaces and slashes.
        QCOMPARE(editor()->toPlainText(), QStringLiteral(" sdcard/Books/ "));
        QVERIFY(find<QLabel>("lastSuccess")->isVisible());
        QCOMPARE(find<QLabel>("lastSuccess")->text(), QStringLiteral("Last successful backup: Never"));
    }

    // A save that did not reach the settings file (a folder in its place) is
    // never called saved; the profile stays in memory, and the next save that
    // reaches the file is called saved again.
    void aSaveThatDidNotReachTheFileIsNotCalledSaved()
    {
        openPage({device(serial, "Pixel 7")});
        QTest::mouseClick(find<QPushButton>("chooseDestination"), Qt::LeftButton);
        const QString file = settings->path();
        QVERIFY(QFile::remove(file));
        // A folder at the file's path makes the write fail whatever rights the tests run with,
        // which a read-only file would not do for an administrator.
        QVERIFY(QDir().mkdir(file));
        QTest::mouseClick(find<QPushButton>("saveConfiguration"), Qt::LeftButton);
        QCOMPARE(find<QLabel>("backupFeedback")->text(), QStringLiteral("The settings could not be saved: ") + file);
        QCOMPARE(manager()->profiles().size(), 1);
        // rmdir removes only an empty folder, so this also shows that the failed save left nothing
        // inside it.
        QVERIFY(QDir().rmdir(file));
        QTest::mouseClick(find<QPushButton>("saveConfiguration"), Qt::LeftButton);
        QCOMPARE(find<QLabel>("backupFeedback")->text(), QStringLiteral("Configuration saved"));
    }

    // Back Up Now saves the draft first, so a refused folder means no stored profile and no run,
    // while the draft keeps the folder for the user to correct.
    void failedSaveShowsTheReasonAndKeepsTheEdits()
    {
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        openPage({device(serial, "Pixel 7")});
        // No destination is chosen at this point either; the reason shown is the one about the
        // folder.
        typeInto(editor(), "/sdcard/Android/data");
        QTest::mouseClick(find<QPushButton>("backUpNow"), Qt::LeftButton);
        QCOMPARE(find<QLabel>("backupFeedback")->text(),
                 L(QStringLiteral("Android app data and OBB folders are excluded from backup.")));
        // If L() gave back the English text, the comparison above would still pass, so this makes
        // sure that a translation is really shown.
        QVERIFY(find<QLabel>("backupFeedback")->text() != QStringLiteral("Android app data and OBB folders are excluded from backup."));
        QVERIFY(manager()->profiles().isEmpty());
        QVERIFY(!manager()->running());
        QVERIFY(view->draft().folders.contains("/sdcard/Android/data"));
        QTest::mouseClick(find<QPushButton>("chooseDestination"), Qt::LeftButton);
        editor()->clear();
        QTest::mouseClick(find<QPushButton>("saveConfiguration"), Qt::LeftButton);
        QCOMPARE(find<QLabel>("backupFeedback")->text(), L(QStringLiteral("Configuration saved")));
        // Texts with values are Chinese sentences around the values.
        QCOMPARE(find<QLabel>("lastSuccess")->text(), QStringLiteral("上次成功备份：从未"));
        QCOMPARE(find<QComboBox>("backupSchedule")->itemText(4), QStringLiteral("24 小时"));
        // Other tests compare English texts, so the language is put back.
        AppLanguage::setSetting(QStringLiteral("en"));
    }

    // Saving needs a chosen device, ready or not; backing up needs one whose state is "device",
    // over any transport listed here.
    void whichButtonsWork_data()
    {
        QTest::addColumn<QList<Device>>("devices");
        QTest::addColumn<QString>("selected");  // empty: none
        QTest::addColumn<bool>("save");
        QTest::addColumn<bool>("backUp");
        QTest::newRow("no device") << QList<Device>() << QString() << false << false;
        QTest::newRow("not ready") << QList<Device>{device(serial, "Pixel 7", "unauthorized")} << serial << true
                                   << false;
        QTest::newRow("ready over Wi-Fi") << QList<Device>{device(serial, "Pixel 7", "device", "TCP / Wireless")}
                                          << serial << true << true;
    }

    void whichButtonsWork()
    {
        QFETCH(QList<Device>, devices);
        QFETCH(QString, selected);
        QFETCH(bool, save);
        QFETCH(bool, backUp);
        openPage(devices, selected.isEmpty() ? std::nullopt : std::optional<QString>(selected));
        QCOMPARE(find<QPushButton>("saveConfiguration")->isEnabled(), save);
        QCOMPARE(find<QPushButton>("backUpNow")->isEnabled(), backUp);
        QVERIFY(!find<QLabel>("lastSuccess")->isVisible());
        // With no device chosen, the picker rests on its placeholder row.
        if (selected.isEmpty())
            QCOMPARE(find<QComboBox>("backupDevice")->currentText(), QStringLiteral("Select Device"));
    }

    // The picker names a listed device by its model; a poll rebuilds it without
    // touching the choice or the edits; choosing another device drops them.
    void pickerAndPolls()
    {
        storeProfile("OLD1", "Old tablet", QDateTime(QDate(2024, 1, 2), QTime(3, 4), Qt::UTC));
        storeProfile(serial, "Named otherwise");
        // The manager made in init() started before these profiles were written, so a new one has
        // to load them.
        makeModel();
        openPage({device(serial, "Pixel 7")});
        QComboBox *picker = find<QComboBox>("backupDevice");
        QStringList rows;
        for (int i = 0; i < picker->count(); ++i)
            rows << picker->itemText(i);
        // OLD1 is not connected, so its row uses the stored name.
        QCOMPARE(rows, (QStringList{"Select Device", "Old tablet · OLD1", "Pixel 7 · R58M"}));
        QCOMPARE(find<QLineEdit>("backupName")->text(), QStringLiteral("Named otherwise"));

        typeInto(find<QLineEdit>("backupName"), " edited");
        typeInto(editor(), "/sdcard/Books");
        // The list changes at each poll: the watch appears at 0, goes at 1 and returns at 2. The
        // picker therefore has different rows to show each time.
        for (int poll = 0; poll < 3; ++poll)
            model->setDevices(poll % 2 ? QList<Device>{device(serial, "Pixel 7")}
                                       : QList<Device>{device(serial, "Pixel 7"), device("B2", "Watch")});
        QCOMPARE(view->deviceID(), serial);
        QCOMPARE(view->draft().name, QStringLiteral("Named otherwise edited"));
        QCOMPARE(editor()->toPlainText(), QStringLiteral("/sdcard/Books"));
        QCOMPARE(picker->currentText(), QStringLiteral("Pixel 7 · R58M"));

        // The device goes away: its stored profile keeps it in the picker.
        model->setDevices({});
        // The row shows the stored name, not the draft's "Named otherwise edited", because the
        // edit is not saved yet.
        QCOMPARE(picker->currentText(), QStringLiteral("Named otherwise · R58M"));
        QVERIFY(!find<QPushButton>("backUpNow")->isEnabled());
        QCOMPARE(view->draft().name, QStringLiteral("Named otherwise edited"));

        QTest::mouseClick(find<QPushButton>("saveConfiguration"), Qt::LeftButton);
        // Some feedback has to be showing now, or the later check that changing the device clears
        // it would prove nothing.
        QVERIFY(!find<QLabel>("backupFeedback")->text().isEmpty());
        picker->setFocus();
        // Up moves to the row above, which is the old tablet's, without opening the list.
        QTest::keyClick(picker, Qt::Key_Up);
        QCOMPARE(view->deviceID(), QStringLiteral("OLD1"));
        QCOMPARE(find<QLineEdit>("backupName")->text(), QStringLiteral("Old tablet"));
        QCOMPARE(editor()->toPlainText(), QString());
        QCOMPARE(find<QLabel>("backupFeedback")->text(), QString());
        // Only the start of the line and the absence of "Never" are checked, so the test does not
        // depend on how the date is written.
        QVERIFY(find<QLabel>("lastSuccess")->text().startsWith("Last successful backup: "));
        QVERIFY(!find<QLabel>("lastSuccess")->text().endsWith("Never"));
    }

    // The folder chooser is asked for a folder; an answer that comes after the
    // user cancelled, after the page went, or after another device's profile
    // replaced the draft it was asked for changes nothing.
    void chooserAnswersOnlyItsDraft_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("page closed") << "close";
        QTest::newRow("another device loaded") << "device";
        QTest::newRow("answered as asked") << "";
    }

    void chooserAnswersOnlyItsDraft()
    {
        QFETCH(QString, meanwhile);
        QList<FileChoosers::Request> requests;
        FileChoosers::Answer pending;
        // Takes the place of the chooser from init() and only keeps the answer, so the test
        // decides what happens before it is given.
        FileChoosers::Installed keeping([&](const FileChoosers::Request &request, QWidget *,
                                            const FileChoosers::Answer &answer) {
            requests << request;
            pending = answer;
        });
        openPage({}, std::nullopt);
        QTest::mouseClick(find<QPushButton>("chooseDestination"), Qt::LeftButton);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().kind, FileChoosers::Kind::OpenFolder);
        // Becomes null when the page is destroyed, which lets the test tell whether it is gone
        // without touching it.
        QPointer<BackupView> page(view.get());
        if (meanwhile == "close") {
            view.reset();
        } else if (meanwhile == "device") {
            model->setSelected(serial);
            model->setDevices({device(serial, "Pixel 7")});
            QCOMPARE(view->deviceID(), serial);
        }
        // An empty list is how a chooser reports that the user cancelled.
        pending(meanwhile == "cancel" ? QStringList() : QStringList{destination->path()});
        QCOMPARE(page.isNull(), meanwhile == "close");
        // In the "page closed" row the point is that calling the answer is harmless once the page
        // is gone; no widgets remain to check.
        if (!page)
            return;
        // Only the row with nothing in between may change the draft; the others must still show no
        // destination.
        const QString expected = meanwhile.isEmpty() ? destination->path() : QString();
        QCOMPARE(view->draft().destination, expected);
        QCOMPARE(find<QLabel>("backupDestination")->text(),
                 expected.isEmpty() ? QStringLiteral("Choose a destination folder") : expected);
    }

    // While a backup runs the configuration is locked; progress, Cancel and the
    // history stay usable; the tray menu follows the run.
    void aRunOnThePageAndInTheMenu()
    {
        adb->on({"-s", serial, "shell", "*"}).exit(0);
        // The shell command succeeds at once but the pull is held open, so the run stays at its
        // first folder until it is cancelled and the state in between can be checked.
        adb->on({"-s", serial, "pull", "-a", "*", "*"}).holdMs(-1);
        openPage({device(serial, "Pixel 7")});
        BackupMenu menu(model.get(), manager());
        // Writes the menu as a list, with "|" for a separator and hidden actions in brackets.
        // Hidden actions keep their place, so Cancel Backup is at index 2 whether it shows or not.
        const auto texts = [&menu] {
            QStringList list;
            for (QAction *action : menu.actions())
                list << (action->isSeparator() ? "|" : action->isVisible() ? action->text() : "(" + action->text() + ")");
            return list;
        };
        QAction *quit = menu.actions().last();
        QCOMPARE(texts(), (QStringList{"No backup running", "Open Nerav ADB", "(Cancel Backup)", "|",
                                       "Automatic backups require this app to remain running.", "Quit"}));
        QVERIFY(quit->isEnabled());

        QTest::mouseClick(find<QPushButton>("chooseDestination"), Qt::LeftButton);
        QTest::mouseClick(find<QPushButton>("backUpNow"), Qt::LeftButton);
        // The run counts as started before the click returns, while its adb calls come later and
        // have to be waited for.
        QVERIFY(manager()->running());
        QVERIFY(waitUntil([&] { return adb->argumentLists().size() == 2; }));  // the test, then the pull
        QVERIFY(!find<QGroupBox>("backupConfiguration")->isEnabled());
        // The three folders are the defaults, and none is complete while the first pull is held.
        QCOMPARE(find<QLabel>("foldersCompleted")->text(), QStringLiteral("Folders completed: 0 / 3"));
        QCOMPARE(find<QLabel>("currentFolder")->text(), QStringLiteral("/sdcard/DCIM"));
        QVERIFY(find<QPushButton>("cancelBackup")->isVisible());
        QCOMPARE(texts(), (QStringList{"Backing up", "Open Nerav ADB", "Cancel Backup", "|",
                                       "Automatic backups require this app to remain running.", "Quit"}));
        // Quit is off during a run, so from this menu the user has to cancel first.
        QVERIFY(!quit->isEnabled());

        menu.actions().at(2)->trigger();
        // Cancelling is not finished when the action returns, so the final state is checked only
        // after this wait.
        QVERIFY(waitUntil([&] { return !manager()->running(); }));
        QVERIFY(!model->busy());
        QCOMPARE(find<QLabel>("backupMessage")->text(), QStringLiteral("Backup cancelled"));
        QVERIFY(!find<QPushButton>("cancelBackup")->isVisible());
        QVERIFY(find<QGroupBox>("backupConfiguration")->isEnabled());
        QCOMPARE(texts().first(), QStringLiteral("Backup cancelled"));
        QVERIFY(!menu.actions().at(2)->isVisible());
        QVERIFY(quit->isEnabled());
        // The cancelled run must leave nothing in the profile's folder, hidden entries included.
        QVERIFY(QDir(destination->filePath("Nerav-Backups/" + StoredJson::uuid(manager()->profiles().first().id)))
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

        // The history row opens from the keyboard; a cancelled run has no path.
        auto *title = find<QToolButton>("historyTitle");
        // The row's title begins with the run's date, so only its end is compared.
        QVERIFY(title->text().endsWith(QStringLiteral(" · Pixel 7 · Backup cancelled")));
        title->setFocus();
        QTest::keyClick(title, Qt::Key_Space);
        QVERIFY(title->isChecked());
        // findChild is used directly because the button should be absent, and find() would end the
        // program.
        QVERIFY(!view->findChild<QPushButton *>("showInFileManager"));
    }

    // The device name and the details contain tags, which must reach the user as typed characters
    // and not as formatting.
    void historyRowsShowPathAndDetails()
    {
        BackupRecord record;
        record.date = QDateTime(QDate(2024, 5, 6), QTime(7, 8), Qt::UTC);
        record.device = QStringLiteral("<b>Phone</b>");
        record.path = destination->path();
        record.result = QStringLiteral("Backup partially completed; check history");
        record.details = QStringLiteral("/sdcard/Music: adb: error: <i>gone</i>");
        // Replaces the whole stored history with this one record, so the widget names for a row
        // match a single row.
        AppSettings::store().setValue(BackupManager::historyKey,
                                      QJsonDocument(QJsonArray{record.toJson()}).toJson(QJsonDocument::Compact));
        makeModel();
        openPage({});
        QStringList revealed;
        // The page calls this function instead of opening a file manager. It refers to a local
        // list, so the button may be clicked only within this test.
        view->setReveal([&revealed](const QString &path) { revealed << path; });
        QVERIFY(!find<QLabel>("noHistory")->isVisible());
        auto *title = find<QToolButton>("historyTitle");
        QVERIFY(title->text().contains(" · <b>Phone</b> · Backup partially completed; check history"));
        // The path label exists before the row is opened and is merely hidden.
        QVERIFY(!view->findChild<QLabel *>("historyPath")->isVisible());
        QTest::mouseClick(title, Qt::LeftButton);
        QCOMPARE(find<QLabel>("historyPath")->text(), destination->path());
        // A label left on its default format would guess that text with tags is rich text and hide
        // them.
        QCOMPARE(find<QLabel>("historyPath")->textFormat(), Qt::PlainText);
        QCOMPARE(find<QLabel>("historyDetails")->text(), record.details);
        QCOMPARE(find<QLabel>("historyDetails")->textFormat(), Qt::PlainText);
        QTest::mouseClick(find<QPushButton>("showInFileManager"), Qt::LeftButton);
        QCOMPARE(revealed, QStringList{destination->path()});
        QCOMPARE(find<QPushButton>("showInFileManager")->text(), QStringLiteral("Show in File Manager"));
    }

    // Quitting cancels the run and stops its child; what it copied so far does
    // not stay behind looking like a backup.
    void quittingDuringARunLeavesNoWorkingFolder()
    {
        adb->on({"-s", serial, "shell", "*"}).exit(0);
        adb->on({"-s", serial, "pull", "-a", "*", "*"}).holdMs(-1);
        storeProfile(serial, "Phone");
        makeModel();
        model->setDevices({device(serial, "Pixel 7")});
        // Keeps the path by itself, so it can still be checked after the model is gone.
        const QDir profileFolder(destination->filePath("Nerav-Backups/" + StoredJson::uuid(manager()->profiles().first().id)));
        {
            // Holds a plain pointer to the model, so the inner block ends its life before the
            // model is reset.
            NeravApplication application(model.get());
            manager()->start(manager()->profiles().first());
            QVERIFY(waitUntil([&] { return adb->argumentLists().size() == 2; }));
            // Shows that the run really made a working entry; without this, the check for an empty
            // folder at the end could pass for no reason.
            QCOMPARE(profileFolder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1);
            application.shutDown();
        }
        // The quit is on record, and the record is stored.
        QCOMPARE(manager()->history().size(), 1);
        QCOMPARE(manager()->history().first().result, QStringLiteral("Backup cancelled"));
        QCOMPARE(manager()->history().first().details, BackupManager::quitDetails());
        QVERIFY(!manager()->running());
        QVERIFY(!model->busy());
        model.reset();
        QVERIFY(profileFolder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        // A new manager knows only what is in the settings, so finding the record here shows that
        // it was written.
        makeModel();
        QCOMPARE(manager()->history().size(), 1);
    }

    // Without a tray, closing the window quits and automatic backups stop: the
    // page says so instead of promising a helper that keeps running. The quit's
    // detail in the history is our own text and follows the language.
    void captionFollowsTheTray_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("details");
        const QString helper = QStringLiteral(
            "Automatic backups run while the app is open and the computer is awake. Closing the window keeps the menu "
            "bar helper running. Already-connected devices are checked when the app starts. Missed schedules wait "
            "until the device reconnects.");
        // In the English rows the details are shown just as they were stored.
        QTest::newRow("tray") << true << "en" << helper << "The app quit during the backup.";
        QTest::newRow("no tray") << false << "en" << "Automatic backups run only while Nerav is open."
                                 << "The app quit during the backup.";
        QTest::newRow("no tray, Chinese") << false << "zh-Hans" << "自动备份仅在 Nerav 打开时运行。" << "备份期间应用已退出。";
    }

    void captionFollowsTheTray()
    {
        QFETCH(bool, tray);
        QFETCH(QString, language);
        QFETCH(QString, caption);
        QFETCH(QString, details);
        BackupRecord record;
        record.date = QDateTime(QDate(2024, 5, 6), QTime(7, 8), Qt::UTC);
        record.device = QStringLiteral("Phone");
        record.result = QStringLiteral("Backup cancelled");
        // Stored before the language is switched, so the Chinese row shows that the text is
        // translated when displayed and not when recorded.
        record.details = BackupManager::quitDetails();
        AppSettings::store().setValue(BackupManager::historyKey,
                                      QJsonDocument(QJsonArray{record.toJson()}).toJson(QJsonDocument::Compact));
        makeModel();
        // Fixes the answer to whether there is a tray while it is in scope, so it has to exist
        // before the page is built.
        const BackupTray::Decided decided(tray);
        AppLanguage::setSetting(language);
        openPage({});
        QCOMPARE(find<QLabel>("automaticCaption")->text(), caption);
        QTest::mouseClick(find<QToolButton>("historyTitle"), Qt::LeftButton);
        QCOMPARE(find<QLabel>("historyDetails")->text(), details);
        AppLanguage::setSetting(QStringLiteral("en"));
    }

    // The monitor must already be stopped when the menu announces the quit, not at some later
    // point.
    void quitFromTheMenuStopsTheMonitorFirst()
    {
        BackupMenu menu(model.get(), manager());
        manager()->startMonitoring();
        // Starts as true so that the test fails if the signal never comes.
        bool monitoringAtQuit = true;
        // The slot runs while the signal is being sent, so it records the monitor's state at that
        // very moment; a check after trigger() could miss a late stop.
        connect(&menu, &BackupMenu::quitRequested, this, [&] { monitoringAtQuit = manager()->monitoring(); });
        QSignalSpy quit(&menu, &BackupMenu::quitRequested);
        QSignalSpy open(&menu, &BackupMenu::openMainWindow);
        // Index 1 is "Open Nerav ADB", which asks for the main window and must not quit.
        menu.actions().at(1)->trigger();
        QCOMPARE(open.size(), 1);
        menu.actions().last()->trigger();
        QCOMPARE(quit.size(), 1);
        QVERIFY(!monitoringAtQuit);
    }
};

// Creates the QApplication that widgets need and runs the slots. Because the class with Q_OBJECT
// is declared in a .cpp file, its generated moc code has to be included after it.
QTEST_MAIN(BackupViewTest)
#include "tst_backupview.moc"
