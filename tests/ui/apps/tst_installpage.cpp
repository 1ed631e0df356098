/*
 * Checks how the widgets for installing APKs follow the model: a test sets devices, busy state,
 * language or an installation, or clicks and presses keys, then reads labels, buttons and the adb
 * calls recorded by the fake. init() makes a new model before each test row, and the widgets are
 * built on it. Choosing files needs no dialog, since a chooser installed with the test object
 * notes the request and replies with the URLs in answer. Results of background work are awaited
 * with waitUntil() or idle() before they are compared. Table-driven tests fetch their columns by
 * name from the function with the same name plus _data.
 */
#include "APKInstallationView.h"
#include "AccessibleTree.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppNameOptions.h"
#include "FakeAdb.h"
#include "FileChoosers.h"
#include "InstallOptionsPanel.h"
#include "InstallPreviewView.h"
#include "MainWindow.h"
#include "ModelFixture.h"
#include "MultiAPKInstallPanel.h"
#include "OfflineAPKAnalysisView.h"
#include "PageRouter.h"
#include "Pages.h"
#include "RowActionList.h"
#include "TestSupport.h"
#include "TransferJob.h"
#include "TransferProgressView.h"

#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The device that preview() binds to by default and that selectDevice() selects. The second one
// below gives tests a different ready device to switch to, which is another case than having
// nothing selected.
const QString serial = QStringLiteral("R58M123");
const QString other = QStringLiteral("emulator-5554");
// The macro has to expand to a string literal, because QStringLiteral builds its data at compile
// time. The tests expect labels.apk and split_xxhdpi.apk in this folder.
const QString fixtures = QStringLiteral(NERAV_APK_FIXTURES);

APKMetadata metadata(const QString &label, const QString &versionName, const QString &minimumSDK,
                     const QString &split = {})
{
    APKMetadata apk;
    apk.package = QStringLiteral("com.example.app");
    apk.label = label;
    apk.versionName = versionName;
    apk.versionCode = QStringLiteral("42");
    apk.minimumSDK = minimumSDK;
    apk.split = split;
    return apk;
}

// A preview as the check makes it: `serial` only for a ready device.
InstallationPreview preview(const APKMetadata &apk, std::optional<QString> atSerial = serial,
                            std::optional<QString> model = QStringLiteral("Pixel 7"),
                            std::optional<qint64> api = 34, std::optional<Message> error = std::nullopt)
{
    // Device readings go in only when there is a serial and no error. An API level passed together
    // with an error is therefore dropped: the "device read failed" row passes 34 and still expects
    // "Unavailable". The model name is passed on regardless, so a device that is not ready can
    // still be named.
    const bool read = atSerial && !error;
    return InstallationPreview(QUrl::fromLocalFile(QStringLiteral("/tmp/app.apk")), apk, atSerial, model,
                               read ? api : std::nullopt, read ? std::optional<QString>(QStringLiteral("14")) : std::nullopt,
                               read ? std::optional<qint64>(480) : std::nullopt, error);
}

// Takes the first text of each row in list order and keeps repeats, so a comparison also catches a
// wrong order or two files with the same name.
QStringList rowTexts(const RowActionList *list)
{
    QStringList texts;
    for (const ActionRow &row : list->rows()->rows())
        texts << row.first;
    return texts;
}
}

// The Install Apps page and the installation check sheet.
class InstallPageTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // What the page's choosers were asked, and the files they answer with (none: cancelled).
    QList<FileChoosers::Request> asked;
    // Read at the moment a chooser is asked, not when a widget is built, so a test may fill it
    // after creating the page.
    QList<QUrl> answer;
    // The lambda uses the two lists above through this. Members are destroyed in reverse order, so
    // the chooser goes before the lists it writes to and reads from. The reply is given inside the
    // call itself, so asked can be checked straight after a click.
    const FileChoosers::Installed installedChooser{[this](const FileChoosers::Request &request, QWidget *,
                                                          FileChoosers::Answer reply) {
        asked << request;
        QStringList paths;
        for (const QUrl &url : std::as_const(answer))
            paths << url.toLocalFile();
        reply(paths);
    }};

    // The state applies to the first device alone; the second one is ready in each case. The list
    // is set before the selection so that the selected serial is already in it.
    void selectDevice(const QString &state = QStringLiteral("device"))
    {
        model->setDevices({Device{serial, state, "Pixel 7", "USB"}, Device{other, "device", "sdk", "Emulator"}});
        model->setSelected(serial);
    }

    // Gives up after 10 seconds and returns false, so the result has to be checked with QVERIFY.
    // Tests call it at their end so that no model task is still running when cleanup() takes the
    // fixture down.
    bool idle() { return waitUntil([this] { return !model->busy(); }, 10000); }

    // Sends both events straight to the widget, with no real drag. sendEvent() returns after the
    // handler has run, so the mime data on the stack outlives its use. The result is true only if
    // the widget took the enter event and the drop.
    static void drop(QWidget *target, const QList<QUrl> &urls, bool *accepted)
    {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // The drop starts as refused, so an accepted state afterwards must come from the handling
        // of the event.
        event.setAccepted(false);
        QApplication::sendEvent(target, &event);
        *accepted = enter.isAccepted() && event.isAccepted();
    }

    // A closed sheet stays a child of the window until its deferred deletion runs, so finding a
    // child is not enough and hidden ones are skipped. Returns null when no sheet is visible.
    static InstallPreviewView *openSheet(MainWindow &window)
    {
        for (InstallPreviewView *sheet : window.findChildren<InstallPreviewView *>()) {
            if (sheet->isVisible())
                return sheet;
        }
        return nullptr;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row. One test object
    // serves them all, so the chooser's lists must be emptied here or the counts of asked would
    // carry over from the row before.
    void init()
    {
        setUpFixture();
        makeModel();
        asked.clear();
        answer.clear();
    }

    // Runs after a failed test as well. The language applies to the whole application, so a test
    // that stopped while in Chinese would otherwise break the English texts expected by the next
    // one.
    void cleanup()
    {
        AppLanguage::setSetting(QStringLiteral("en"));
        QVERIFY(tearDownFixture());
    }

    // --- The installation check sheet -------------------------------------------------

    void sheetRows_data()
    {
        // The rows column names just the rows that matter for a case; other rows of the sheet are
        // not compared. An empty list, as in "device below the minimum", leaves only the verdict,
        // symbol, warning and button to check.
        QTest::addColumn<InstallationPreview>("shown");
        QTest::addColumn<QStringList>("rows");  // "Title=value" of the rows checked
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("splitWarning");
        QTest::addColumn<bool>("installable");

        const QString noDevice = QStringLiteral("No device connected. Connect one and select the APK again.");
        const QString meets = QStringLiteral("The device meets the minimum Android version requirement.");
        QTest::newRow("no device") << preview(metadata("Notes", "1.0", "21"), std::nullopt, std::nullopt)
                                   << QStringList{"App Name=Notes", "Device=Not connected", "Android=Unavailable",
                                                  "Current DPI=Unavailable"}
                                   << noDevice << "questionmark.circle" << false << false;
        // No serial but a model name: the device is known yet could not be used. The sheet names
        // it, while its readings are unavailable and the verdict is the same as with no device.
        QTest::newRow("device not ready") << preview(metadata("Notes", "1.0", "21"), std::nullopt)
                                          << QStringList{"Device=Pixel 7", "Android=Unavailable"} << noDevice
                                          << "questionmark.circle" << false << false;
        QTest::newRow("ready, meets the minimum")
            << preview(metadata("Notes", "1.0", "21"))
            << QStringList{"Package ID=com.example.app", "Version=1.0 (42)", "Device=Pixel 7",
                           "Android=Android 14 · API 34", "Current DPI=xxhdpi · 480 DPI"}
            << meets << "checkmark.circle.fill" << false << true;
        // A label that is still a resource reference is no name a user could read, so the sheet
        // says it is unavailable. This does not block the install, since the package ID identifies
        // the app.
        QTest::newRow("label is a resource reference")
            << preview(metadata("@string/app_name", "1.0", "21"))
            << QStringList{"App Name=Unavailable (package ID retained)"} << meets << "checkmark.circle.fill" << false
            << true;
        QTest::newRow("no version name") << preview(metadata("Notes", "", "21")) << QStringList{"Version=— (42)"}
                                         << meets << "checkmark.circle.fill" << false << true;
        // The version verdict and the permission to install are separate. The device satisfies the
        // minimum, so the text says so, but one split cannot be installed by itself: the symbol
        // turns to a question mark, the warning appears and Install is off.
        QTest::newRow("split on a device that meets the minimum")
            << preview(metadata("", "1.0", "21", "config.xxhdpi"))
            << QStringList{"Split APK=config.xxhdpi"} << meets << "questionmark.circle" << true << false;
        // U+202E makes the text after it run right to left, so "Safe" plus the control plus
        // "exe.txt" would be drawn as "Safetxt.exe". The sheet must show such controls as visible
        // markers instead. The row covers the label, the version name and the split name, which
        // all come from the APK.
        QTest::newRow("direction controls in the APK's texts")
            << preview(metadata(QStringLiteral("Safe\u202Eexe.txt"), QStringLiteral("1.0\u2066b\u2069"), "21",
                                QStringLiteral("config.\u202Eab")))
            << QStringList{"App Name=Safe<U+202E>exe.txt", "Version=1.0<U+2066>b<U+2069> (42)",
                           "Split APK=config.<U+202E>ab"}
            << meets << "questionmark.circle" << true << false;
        // The value must arrive in full, and having no spaces it offers no word break. It puts the
        // width check in sheetRows() to the test.
        QTest::newRow("10,000-character label")
            << preview(metadata(QString(10000, u'W'), "1.0", "21")) << QStringList{"App Name=" + QString(10000, u'W')}
            << meets << "checkmark.circle.fill" << false << true;
        // The APK asks for 35 and preview() reports API 34, so the device is one level short.
        QTest::newRow("device below the minimum")
            << preview(metadata("Notes", "1.0", "35"))
            << QStringList{} << "The device Android version is below the APK minimum requirement."
            << "xmark.circle.fill" << false << false;
        QTest::newRow("device read failed")
            << preview(metadata("Notes", "1.0", "21"), serial, QStringLiteral("Pixel 7"), 34,
                       Message::outside(QStringLiteral("error: device offline")))
            << QStringList{"Device=Pixel 7", "Android=Unavailable", "Current DPI=Unavailable"}
            << "Could not read device: error: device offline" << "questionmark.circle" << false << false;
    }

    // The device selected here is the one most previews are bound to. For the rows without a
    // serial it plays the device connected after the check, which is why the last line can expect
    // no change warning in each row.
    void sheetRows()
    {
        QFETCH(InstallationPreview, shown);
        QFETCH(QStringList, rows);
        QFETCH(QString, verdict);
        QFETCH(QString, symbol);
        QFETCH(bool, splitWarning);
        QFETCH(bool, installable);
        selectDevice();
        InstallPreviewView sheet(model.get(), shown);
        QCOMPARE(sheet.windowTitle(), "Installation Check");
        QCOMPARE(sheet.findChild<QLabel *>("installFileName")->text(), "app.apk");
        for (const QString &row : std::as_const(rows)) {
            // "Version=1.0 (42)" gives the title "Version" and the value "1.0 (42)". The value
            // runs from the first equals sign to the end, so further equals signs in it would be
            // kept.
            const QString title = row.section(QLatin1Char('='), 0, 0);
            QCOMPARE(sheet.rowValue(title), row.section(QLatin1Char('='), 1));
        }
        QCOMPARE(sheet.findChild<QLabel *>("verdict")->text(), verdict);
        // However long a value, the rows fit the sheet's width.
        QVERIFY(sheet.findChild<QScrollArea *>()->widget()->minimumSizeHint().width() <= sheet.width());
        QCOMPARE(sheet.verdictSymbol(), symbol);
        // The split warning does not exist at all when it is not needed, so it is tested for null.
        // The change warning is a permanent label that is shown and hidden, so it is tested with
        // isHidden().
        QCOMPARE(sheet.splitWarning() != nullptr, splitWarning);
        QCOMPARE(sheet.installButton()->isEnabled(), installable);
        // Without a device at the check, connecting one later raises no warning.
        QVERIFY(sheet.changedWarning()->isHidden());
    }

    void sheetSpeaksEveryValue_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("Chinese") << "zh-Hans";
    }

    // Assistive technology reads each row as its title holding its value: the
    // value label is named by the value, the row by the title.
    void sheetSpeaksEveryValue()
    {
        QFETCH(QString, language);
        AppLanguage::setSetting(language);
        selectDevice();
        // The split and the minimum width are filled in so that the sheet has values for them too.
        // The count of 12 below belongs to this metadata and has to change with the sheet's rows.
        APKMetadata apk = metadata("Notes", "1.0", "21", "config.xxhdpi");
        apk.minimumWidthDP = QStringLiteral("600");
        InstallPreviewView sheet(model.get(), preview(apk));
        const QMultiMap<QString, QStringList> groups = accessibleGroups(&sheet);
        const QList<QLabel *> values = sheet.findChildren<QLabel *>(QRegularExpression(QStringLiteral("^value:")));
        // Without a fixed count, the loop below would pass if the search by object name found
        // nothing.
        QCOMPARE(values.size(), 12);
        for (const QLabel *value : values) {
            // Object names keep the English title after the six characters of "value:", so
            // "value:Device" gives "Device". L() then turns it into the current language, which is
            // what the accessible group is called.
            const QString title = L(value->objectName().mid(6));
            // values() returns each group with this title, so the comparison fails if the title
            // has no group, or two, or if the group holds more than the title and its value.
            QCOMPARE(groups.values(title), QList<QStringList>{QStringList({title, value->text()})});
        }
        QCOMPARE(groups.value(L("Package ID")), (QStringList{L("Package ID"), "com.example.app"}));
        QCOMPARE(groups.value(L("Device")), (QStringList{L("Device"), "Pixel 7"}));
    }

    // Install follows the model without reopening the sheet: busy, then free;
    // another device, then the same again; a device no longer ready.
    void installEnableRule()
    {
        selectDevice();
        // The sheet stays open for the whole test. Its preview carries the first serial, and each
        // later selection in the model is measured against that.
        InstallPreviewView sheet(model.get(), preview(metadata("Notes", "1.0", "21")));
        QPushButton *install = sheet.installButton();
        QVERIFY(install->isEnabled());
        QVERIFY(install->isDefault());
        model->setBusy(true);
        QVERIFY(!install->isEnabled());
        model->setBusy(false);
        QVERIFY(install->isEnabled());
        model->setSelected(other);
        QVERIFY(!install->isEnabled());
        QVERIFY(!sheet.changedWarning()->isHidden());
        QCOMPARE(sheet.changedWarning()->text(), "The selected device changed. Cancel and check again.");
        model->setSelected(serial);
        QVERIFY(install->isEnabled());
        QVERIFY(sheet.changedWarning()->isHidden());
        // The selected serial is still the one that was checked, but it is no longer ready.
        // Install goes off without the change warning, because checking again would not help while
        // the device is unauthorised.
        model->setDevices({Device{serial, "unauthorized", "Pixel 7", "USB"}});
        QVERIFY(!install->isEnabled());
        QVERIFY(sheet.changedWarning()->isHidden());
        // An empty selection also differs from the checked serial, so it counts as a changed
        // device and brings the warning back.
        model->setSelected(std::nullopt);
        QVERIFY(!sheet.changedWarning()->isHidden());
    }

    // The sheet's own texts follow the language; what the APK and the device
    // said does not, and is never read as markup.
    void dataStaysUntranslated()
    {
        selectDevice();
        // The label, the version name and the file name are all a word that the interface could
        // have a translation for. A value wrongly passed through L() could then show up as changed
        // once the language is Chinese.
        APKMetadata apk = metadata("Settings", "Settings", "21");
        apk.package = QStringLiteral("com.android.settings");
        InstallationPreview shown = preview(apk, serial, QStringLiteral("<a href=x>y</a>"));
        shown.url = QUrl::fromLocalFile(QStringLiteral("/tmp/Settings"));
        InstallPreviewView sheet(model.get(), shown);
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QCOMPARE(sheet.windowTitle(), L("Installation Check"));
        // Comparing with L() alone would also pass if the title had no translation and stayed
        // English, so the title must differ from the English text too.
        QVERIFY(sheet.windowTitle() != "Installation Check");
        QCOMPARE(sheet.rowValue("App Name"), "Settings");
        QCOMPARE(sheet.rowValue("Version"), "Settings (42)");
        QCOMPARE(sheet.rowValue("Device"), "<a href=x>y</a>");
        QCOMPARE(sheet.findChild<QLabel *>("installFileName")->text(), "Settings");
        QCOMPARE(sheet.findChild<QLabel *>("verdict")->text(),
                 L("The device meets the minimum Android version requirement."));
        // The labels are looked up by their English titles after the switch to Chinese, so object
        // names must not follow the language. Plain text format keeps the link in the device name
        // from being drawn as a link.
        for (const QString title : {"App Name", "Device"})
            QCOMPARE(sheet.findChild<QLabel *>(QStringLiteral("value:") + title)->textFormat(), Qt::PlainText);
        QCOMPARE(sheet.installButton()->text(), L("Install"));
    }

    // Any close clears the preview it shows, never a newer one; a refused
    // Install leaves the sheet and the preview where they are.
    void closingAndRefusal()
    {
        selectDevice();
        const InstallationPreview first = preview(metadata("Notes", "1.0", "21"));
        const InstallationPreview second = preview(metadata("Notes", "1.0", "21"));
        // Equal arguments still give different ids. The id is what lets a closing sheet tell its
        // own preview from a later one with the same contents.
        QVERIFY(first.id != second.id);
        {
            InstallPreviewView sheet(model.get(), first);
            // The model moves on while this sheet still shows the first preview. Escape must then
            // leave the second one alone, whereas Cancel in the next block closes the sheet of the
            // current preview and clears it.
            model->setInstallation(second);
            QTest::keyClick(&sheet, Qt::Key_Escape);
            QCOMPARE(model->installation(), second);
        }
        {
            InstallPreviewView sheet(model.get(), second);
            sheet.cancelButton()->click();
            QCOMPARE(model->installation(), std::nullopt);
        }

        MainWindow window(model.get());
        window.show();
        model->setInstallation(first);
        InstallPreviewView *sheet = openSheet(window);
        QVERIFY(sheet);
        QCOMPARE(sheet->preview().id, first.id);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        // A new preview gets a new sheet.
        model->setInstallation(second);
        // The raw pointer is used here after the second preview was set, so the old sheet must be
        // hidden and deleted later, not deleted on the spot. The QPointer becomes null once the
        // object is gone, which the check below relies on.
        const QPointer<InstallPreviewView> old(sheet);
        QVERIFY(waitUntil([&] { return openSheet(window) && openSheet(window)->preview().id == second.id; }));
        QVERIFY(old->isHidden());
        // Carries out pending deleteLater() calls now, since this test runs no event loop of its
        // own that would do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
        sheet = openSheet(window);
        // Install pressed in the moment the device changed: the model refuses.
        const qsizetype callsBefore = adb->argumentLists().size();
        model->setSelected(other);
        // Changing the device has just disabled the button, and click() does nothing on a disabled
        // one. Enabling it by force gets the click through to the model, which must refuse by its
        // own check and not depend on the button's state.
        sheet->installButton()->setEnabled(true);
        sheet->installButton()->click();
        QCOMPARE(model->error().value_or(QString()),
                 "Device or compatibility information changed. Select the APK again.");
        QCOMPARE(model->installation(), second);
        QVERIFY(sheet->isVisible());
        model->setError(std::nullopt);
        // Closing the window's way (title bar) clears the preview and the sheet goes.
        sheet->close();
        QCOMPARE(model->installation(), std::nullopt);
        QVERIFY(!openSheet(window));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.findChildren<InstallPreviewView *>().isEmpty());
        // contains() compares whole arguments, so this looks for the install command itself and
        // not for the word inside a path. The calls are counted from before the refused click,
        // which proves that nothing reached the device.
        for (const QStringList &call : adb->argumentLists().mid(callsBefore))
            QVERIFY2(!call.contains("install"), qPrintable(call.join(' ')));
        window.hide();
    }

    // As a new user would try it on the stand-in adb: the check without a device,
    // then an install on a ready one, then a device switch before Install.
    void userPath()
    {
        adb->on({"devices", "-l"}).out(deviceListText({}));
        MainWindow window(model.get());
        window.show();
        // Lets the first adb call happen before the page is opened, so the steps below run with
        // the fake already in use.
        QVERIFY(waitUntil([&] { return !adb->argumentLists().isEmpty(); }));
        window.navigate(Pages::installApps);
        auto *page = window.findChild<APKInstallationView *>();
        QVERIFY(page);
        const QString apk = fixtures + QStringLiteral("/labels.apk");
        answer = {QUrl::fromLocalFile(apk)};

        QVERIFY(!page->noDeviceHint()->isHidden());
        page->chooseButton()->click();
        QVERIFY(waitUntil([&] { return openSheet(window) != nullptr; }));
        InstallPreviewView *sheet = openSheet(window);
        QCOMPARE(sheet->windowTitle(), "Installation Check");
        QCOMPARE(sheet->findChild<QLabel *>("verdict")->text(),
                 "No device connected. Connect one and select the APK again.");
        QVERIFY(!sheet->installButton()->isEnabled());
        QCOMPARE(model->status(), "Read APK Requirements: done");
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !openSheet(window) && !model->installation(); }));

        // A ready device.
        adb->reset();
        adb->on({"devices", "-l"})
            .out(deviceListText({serial + " device usb:1-1 product:p model:Pixel_7 device:d",
                                 other + " device product:sdk model:sdk device:emu"}));
        // The three commands go to the device in one shell call, and the reply has one line for
        // each, in order: 34 is the API level, 14 the release and the third line the density. The
        // sheet makes "Android 14 · API 34" of the first two.
        adb->on({"-s", serial, "shell", "getprop ro.build.version.sdk; getprop ro.build.version.release; wm density"})
            .out("34\n14\nPhysical density: 420\n");
        // Answers other shell commands on either device. It stands after the getprop rule because
        // the earlier matching rule wins, which batchInstallRuns() needs for its two answers as
        // well.
        adb->on({"-s", "*", "shell", "**"}).out("");
        adb->on({"-s", serial, "install", "**"}).out("Performing Streamed Install\nSuccess\n");
        // The test selects no device itself. The refresh must leave the first one selected and
        // ready, as the serial in the expected install call shows.
        runTask(model->refresh(false));
        QVERIFY(waitUntil([&] { return model->deviceReady() && !model->busy(); }));
        QVERIFY(page->noDeviceHint()->isHidden());
        page->chooseButton()->click();
        QVERIFY(waitUntil([&] { return openSheet(window) != nullptr; }));
        sheet = openSheet(window);
        QCOMPARE(sheet->rowValue("Android"), "Android 14 · API 34");
        QVERIFY(sheet->installButton()->isEnabled());
        // Return works because Install is the sheet's default button. The sheet closes and the
        // preview is cleared first, and the install is awaited separately through the status.
        QTest::keyClick(sheet, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !openSheet(window) && !model->installation(); }));
        QVERIFY(waitUntil([&] { return model->status() == "Install APK: done"; }, 10000));
        QList<QStringList> installs;
        for (const QStringList &call : adb->argumentLists()) {
            if (call.contains("install"))
                installs << call;
        }
        // Comparing the whole list proves that one key press caused one install. The -r comes from
        // the default options, with which existing apps are replaced.
        QCOMPARE(installs, (QList<QStringList>{{"-s", serial, "install", "-r", apk}}));

        // The device changes while the sheet is open: Install is disabled first.
        QVERIFY(idle());
        page->chooseButton()->click();
        // A visible sheet is not enough here: Install stays off while the model is busy, so the
        // next check could fail if the read had not quite finished.
        QVERIFY(waitUntil([&] { return openSheet(window) != nullptr && !model->busy(); }));
        sheet = openSheet(window);
        QVERIFY(sheet->installButton()->isEnabled());
        model->setSelected(other);
        QVERIFY(!sheet->installButton()->isEnabled());
        QVERIFY(!sheet->changedWarning()->isHidden());
        sheet->cancelButton()->click();
        QVERIFY(waitUntil([&] { return !openSheet(window); }));
        window.hide();
        QVERIFY(idle());
    }

    // --- The page ---------------------------------------------------------------------

    void routedPage()
    {
        PageRouter::Context context;
        context.model = model.get();
        // The page has no parent, so the unique_ptr owns it. The router needs nothing but the
        // model in the context to build this page.
        std::unique_ptr<QWidget> page(PageRouter::create(Pages::installApps, context));
        auto *view = page->findChild<APKInstallationView *>();
        QVERIFY(view);
        // The app-name switch and caption only.
        QVERIFY(view->nameOptions()->toggle());
        // This page uses the name options without their fetch button, which is then not created at
        // all, so a null pointer is expected and not a hidden button.
        QVERIFY(!view->nameOptions()->fetchButton());
        QVERIFY(view->optionsPanel() && view->multiPanel() && view->analysisView());
        QVERIFY(view->findChild<QWidget *>("operationOutput"));
        // The page's own texts follow the language; the batch caption names the computer.
        auto *caption = view->multiPanel()->findChild<QLabel *>("batchCaption");
        QCOMPARE(caption->text(), "Drag APK files here, including every part of a split install, or choose them from "
                                  "your computer. Files are installed in the order shown.");
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QCOMPARE(view->chooseButton()->text(), "选择 APK…");
        // The label found before the switch is read again, so the language change has to update it
        // in place. Rebuilding the panel would leave this pointer dangling.
        QVERIFY(caption->text().contains("或从电脑中选择。"));
        QCOMPARE(view->optionsPanel()->title(), L("Install Options"));
        QVERIFY(view->optionsPanel()->title() != "Install Options");
    }

    void hintAndChooseButton_data()
    {
        // The hint depends on the device being ready and the button on the model being free. That
        // is why an APK can be chosen with no device or an unauthorised one, but not during other
        // work on a ready one.
        QTest::addColumn<QString>("state");  // empty: nothing selected
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("hint");
        QTest::addColumn<bool>("choose");
        QTest::newRow("no device") << "" << false << true << true;
        QTest::newRow("unauthorised") << "unauthorized" << false << true << true;
        QTest::newRow("ready") << "device" << false << false << true;
        QTest::newRow("busy") << "device" << true << false << false;
    }

    void hintAndChooseButton()
    {
        QFETCH(QString, state);
        QFETCH(bool, busy);
        QFETCH(bool, hint);
        QFETCH(bool, choose);
        APKInstallationView page(model.get());
        answer = {QUrl::fromLocalFile(fixtures + QStringLiteral("/labels.apk"))};
        if (!state.isEmpty())
            selectDevice(state);
        model->setBusy(busy);
        QCOMPARE(page.noDeviceHint()->isHidden(), !hint);
        QCOMPARE(page.noDeviceHint()->text(),
                 "You can inspect APK requirements now. Connect a device and check again before installing.");
        QCOMPARE(page.chooseButton()->isEnabled(), choose);
        // Calls the method directly, past the button. In the busy row no request may be made, so
        // the method has to check for itself and cannot count on the button being disabled.
        page.chooseAPK();
        QCOMPARE(asked.size(), choose ? 1 : 0);
        // A busy state set by hand has no task that would end it, so without this line idle()
        // would run into its time limit.
        model->setBusy(false);
        if (choose) {
            QCOMPARE(asked.first().kind, FileChoosers::Kind::OpenFile);
            QCOMPARE(asked.first().nameFilter, "APK (*.apk *.APK)");
            QVERIFY(waitUntil([&] { return model->installation().has_value(); }, 10000));
            QCOMPARE(model->installation()->url, answer.first());
        }
        QVERIFY(idle());
    }

    // --- Install options --------------------------------------------------------------

    void optionsPreview_data()
    {
        QTest::addColumn<QStringList>("clicks");  // switches clicked in this order
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("summary");
        QTest::newRow("fresh start") << QStringList{} << "adb install -r <apk>" << "Replace existing";
        // Replacing is on at the start, so this click switches it off. With no flags, the spaces
        // on both sides of the empty part remain, which gives the two spaces before <apk>.
        QTest::newRow("none chosen") << QStringList{"optionReplace"} << "adb install  <apk>" << "No extra flags";
        // The flags come in a fixed order, not in the order of the clicks: -t is switched on first
        // and still stands last.
        QTest::newRow("-t, then -g") << QStringList{"optionTest", "optionGrant"} << "adb install -r -g -t <apk>"
                                     << "Replace existing, Grant all permissions, Allow test packages";
        QTest::newRow("all") << QStringList{"optionTest", "optionDowngrade", "optionGrant"}
                             << "adb install -r -g -d -t <apk>"
                             << "Replace existing, Grant all permissions, Allow downgrade, Allow test packages";
    }

    void optionsPreview()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, preview);
        QFETCH(QString, summary);
        InstallOptionsPanel panel(model.get());
        InstallOptionsPanel twin(model.get());
        for (const QString &name : std::as_const(clicks)) {
            auto *option = panel.findChild<QCheckBox *>(name);
            // The switches are worked from the keyboard, which needs the focus, so the test also
            // shows that they can be used without a mouse.
            option->setFocus();
            QTest::keyClick(option, Qt::Key_Space);
        }
        QCOMPARE(panel.commandPreview()->text(), preview);
        QCOMPARE(panel.summaryLabel()->text(), summary);
        // The options are the model's: another panel shows the same.
        QCOMPARE(twin.commandPreview()->text(), preview);
        // Ties the preview to the flags that the model gives out, so the two cannot drift apart.
        // Skipping empty parts makes "adb install  <apk>" split into three words, which match an
        // empty flag list.
        const QStringList words = QStringList{"adb", "install"} + model->installOptions().flags() + QStringList{"<apk>"};
        QCOMPARE(words, preview.split(' ', Qt::SkipEmptyParts));
        QCOMPARE(twin.testSwitch()->isChecked(), model->installOptions().allowTestPackages);
        QCOMPARE(twin.replaceSwitch()->isChecked(), model->installOptions().replaceExisting);
    }

    // --- The batch panel --------------------------------------------------------------

    void batchDrop_data()
    {
        QTest::addColumn<QStringList>("dropped");  // names in the folder, or a URL
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("issues");
        const QString none = QStringLiteral("Select at least one APK file.");
        QTest::newRow("a.apk") << QStringList{"a.apk"} << QStringList{"a.apk"} << QStringList{};
        QTest::newRow("APP.APK") << QStringList{"APP.APK"} << QStringList{"APP.APK"} << QStringList{};
        QTest::newRow("folder x.apk") << QStringList{"x.apk"} << QStringList{} << QStringList{none};
        QTest::newRow("notes.txt") << QStringList{"notes.txt"} << QStringList{} << QStringList{none};
        QTest::newRow("b.xapk") << QStringList{"b.xapk"} << QStringList{} << QStringList{none};
        QTest::newRow("http URL") << QStringList{"http://example.com/c.apk"} << QStringList{} << QStringList{none};
        // The same path twice is one selection and raises no issue. The next row has two different
        // paths with one file name: both are listed, but the repeated name is an issue and blocks
        // Install.
        QTest::newRow("one file twice") << QStringList{"a.apk", "a.apk"} << QStringList{"a.apk"} << QStringList{};
        QTest::newRow("same name, two folders") << QStringList{"a/base.apk", "b/base.apk"}
                                                << QStringList{"base.apk", "base.apk"}
                                                << QStringList{"Duplicate selection: base.apk"};
        // The text file, the folder, the .xapk and the web URL fall away, and the second
        // b/base.apk is already selected. What is left keeps the order of dropping: base.apk,
        // APP.APK, a.apk.
        QTest::newRow("all at once") << QStringList{"notes.txt", "b/base.apk", "x.apk", "APP.APK", "b.xapk",
                                                    "http://example.com/c.apk", "a.apk", "b/base.apk"}
                                     << QStringList{"base.apk", "APP.APK", "a.apk"} << QStringList{};
    }

    void batchDrop()
    {
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, issues);
        QTemporaryDir folder;
        QDir dir(folder.path());
        QVERIFY(dir.mkpath("x.apk") && dir.mkpath("a") && dir.mkpath("b"));
        // The files are created empty. The panel lists them all the same, so picking goes by path,
        // name and kind of entry and not by what is inside.
        for (const QString name : {"a.apk", "APP.APK", "notes.txt", "b.xapk", "a/base.apk", "b/base.apk"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        selectDevice();
        MultiAPKInstallPanel panel(model.get(), model->transfer());
        // A new panel: no list, the empty-selection line, nothing to clear or install.
        QVERIFY(panel.fileList()->isHidden());
        QCOMPARE(panel.issuesLabel()->text(), "Select at least one APK file.");
        QVERIFY(!panel.clearButton()->isEnabled());
        QVERIFY(!panel.installButton()->isEnabled());

        QList<QUrl> urls;
        // The colon is looked for in the short name from the table, before the folder is added, so
        // a drive letter in the folder's path cannot turn a file into a URL.
        for (const QString &name : std::as_const(dropped))
            urls << (name.contains(':') ? QUrl(name) : QUrl::fromLocalFile(dir.filePath(name)));
        // Two drops of the first half and the rest: order and uniqueness hold across drops.
        bool accepted = false;
        drop(&panel, urls.mid(0, 1), &accepted);
        QVERIFY(accepted);
        // For a row with a single name this drop carries no URLs and must be accepted too.
        // Accepting a drop does not mean that its files are listed: the folder and the text file
        // are taken here and then left out.
        drop(&panel, urls.mid(1), &accepted);
        QVERIFY(accepted);
        // Dropped files are checked in the background, so the list and the issues are final only
        // after this wait.
        QVERIFY(waitUntil([&] { return !panel.checking(); }));
        QCOMPARE(rowTexts(panel.fileList()), rows);
        QCOMPARE(panel.fileList()->isHidden(), rows.isEmpty());
        QCOMPARE(panel.issuesLabel()->text(), (rows.isEmpty() ? QStringList{"Select at least one APK file."} : issues).join('\n'));
        QCOMPARE(panel.issuesLabel()->isHidden(), !rows.isEmpty() && issues.isEmpty());
        QCOMPARE(panel.installButton()->isEnabled(), !rows.isEmpty() && issues.isEmpty());
        QCOMPARE(panel.clearButton()->isEnabled(), !rows.isEmpty());
        for (const QUrl &url : panel.selection())
            QVERIFY(QFileInfo(url.toLocalFile()).isAbsolute());
        // Files left out are reported in the panel's own line and must not raise an error for the
        // whole application.
        QCOMPARE(model->error(), std::nullopt);

        // Removing a duplicate (from the keyboard) frees Install.
        if (!rows.isEmpty() && !issues.isEmpty()) {
            // Reached only by the row with two files called base.apk. Row 0 is a/base.apk, so
            // after Delete the remaining one must come from folder b, which the path check
            // confirms since both look alike in the list.
            panel.fileList()->setCurrentIndex(panel.fileList()->model()->index(0, 0));
            QTest::keyClick(panel.fileList(), Qt::Key_Delete);
            QCOMPARE(rowTexts(panel.fileList()), QStringList{"base.apk"});
            QCOMPARE(panel.selection().first().toLocalFile(), dir.filePath("b/base.apk"));
            QVERIFY(panel.issuesLabel()->isHidden());
            QVERIFY(panel.installButton()->isEnabled());
        }
        // With an empty list the button is disabled and the click has no effect, so the checks
        // below hold for those rows as well.
        panel.clearButton()->click();
        QVERIFY(panel.selection().isEmpty());
        QVERIFY(!panel.installButton()->isEnabled());
    }

    void batchInstallDisabled_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("ready") << "ready" << true;
        QTest::newRow("not ready") << "unauthorized" << false;
        QTest::newRow("no device") << "none" << false;
        QTest::newRow("busy") << "busy" << false;
        QTest::newRow("held push") << "push" << false;
    }

    void batchInstallDisabled()
    {
        QFETCH(QString, situation);
        QFETCH(bool, enabled);
        QTemporaryDir folder;
        const QString local = folder.filePath("a.apk");
        QFile(local).open(QIODevice::WriteOnly);
        // The push does not finish by itself and stays active until cancelTransfer() ends it. The
        // rule is set in each row, but only the "held push" one starts a push.
        adb->on({"-s", serial, "push", "**"}).holdMs(-1);
        selectDevice(situation == "unauthorized" ? "unauthorized" : "device");
        if (situation == "none")
            model->setSelected(std::nullopt);
        MultiAPKInstallPanel panel(model.get(), model->transfer());
        answer = {QUrl::fromLocalFile(local)};
        panel.chooseButton()->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().kind, FileChoosers::Kind::OpenFiles);
        // The selection is complete before the model becomes busy or the push starts, so Install
        // is tested with files present and can be off only because of the device, the busy state
        // or the transfer.
        QVERIFY(waitUntil([&] { return panel.selection() == answer; }));
        model->setBusy(situation == "busy");
        if (situation == "push") {
            model->uploadWithProgress(local);
            QVERIFY(model->transfer()->active());
            QVERIFY(!panel.progressView()->isHidden());
        }
        QCOMPARE(panel.installButton()->isEnabled(), enabled);
        // Once the cause has gone, Install comes back by itself.
        model->setBusy(false);
        if (situation == "push") {
            model->cancelTransfer();
            QVERIFY(waitUntil([&] { return !model->transfer()->active(); }));
            QVERIFY(panel.installButton()->isEnabled());
        }
    }

    // The whole selection in its order, with the page's options; the report
    // below; the selection kept for another run.
    void batchInstallRuns()
    {
        const QList<QUrl> files{QUrl::fromLocalFile(fixtures + "/labels.apk"),
                                QUrl::fromLocalFile(fixtures + "/split_xxhdpi.apk")};
        // This answer is good for one call, and the next rule takes over from there. The first run
        // therefore succeeds and the second one fails without changing the fake in between.
        adb->on({"-s", serial, "install-multiple", "**"}).out("Success").times(1);
        adb->on({"-s", serial, "install-multiple", "**"}).out("Failure [INSTALL_FAILED_VERSION_DOWNGRADE]");
        selectDevice();
        APKInstallationView page(model.get());
        answer = files;
        // Switched on in the options panel but expected in the batch command below as -g, which
        // shows that both panels share the model's options.
        page.optionsPanel()->grantSwitch()->click();
        page.multiPanel()->chooseButton()->click();
        QVERIFY(waitUntil([&] { return page.multiPanel()->selection() == files; }));
        QLabel *report = page.multiPanel()->reportLabel();
        QVERIFY(report->isHidden());
        page.multiPanel()->installButton()->click();
        QVERIFY(!page.chooseButton()->isEnabled());
        // Waits for both, because a report alone would not prove that the model is free again for
        // the second run.
        QVERIFY(waitUntil([&] { return !model->batchReport().isEmpty() && !model->busy(); }, 10000));
        QVERIFY(idle());
        QVERIFY(!report->isHidden());
        QCOMPARE(report->textFormat(), Qt::PlainText);
        // The two files are the parts of one app and go in with one command, so the report counts
        // one success and not two.
        QVERIFY2(report->text().startsWith("Split APK install: 1 succeeded / 0 failed\n[OK] labels.apk, split_xxhdpi.apk"),
                 qPrintable(report->text()));
        QList<QStringList> runs;
        for (const QStringList &call : adb->argumentLists()) {
            if (call.contains("install-multiple"))
                runs << call;
        }
        QCOMPARE(runs, (QList<QStringList>{{"-s", serial, "install-multiple", "-r", "-g", files.at(0).toLocalFile(),
                                            files.at(1).toLocalFile()}}));
        QCOMPARE(page.multiPanel()->selection(), files);

        // Again: a failure is reported in the same place.
        page.multiPanel()->installButton()->click();
        // The report of the first run is still there after the click, so waiting for a report that
        // is not empty would end too early. The wait has to be for the failed count.
        QVERIFY(waitUntil([&] { return model->batchReport().startsWith("Split APK install: 0 succeeded / 1 failed"); }, 10000));
        // Takes the second line of the report and its first eight characters, which is the length
        // of "[FAILED]".
        QCOMPARE(report->text().section('\n', 1, 1).left(8), "[FAILED]");
        QVERIFY(idle());
    }

    // --- Offline analysis -------------------------------------------------------------

    void analysisCards()
    {
        OfflineAPKAnalysisView view(model.get());
        QVERIFY(view.cards().isEmpty());
        QVERIFY(!view.clearButton()->isEnabled());
        QVERIFY(view.busyIndicator()->isHidden());

        APKReportList reports;
        // One report more than the view shows. The first has no package, to bring up the
        // replacement text. Cards 0 to 7 take the first eight in order, so com.example.app8 gets
        // none.
        for (int i = 0; i < 9; ++i) {
            APKCompanionReport report;
            report.package = i == 0 ? QString() : QStringLiteral("com.example.app%1").arg(i);
            report.comparison = Message::ours(QStringLiteral("Not installed on this device."));
            reports << report;
        }
        model->setApkReports(reports);
        QList<QWidget *> cards = view.cards();
        QCOMPARE(cards.size(), 8);
        QCOMPARE(cards.at(0)->findChild<QLabel *>("apkReportPackage")->text(), "Unknown package");
        QCOMPARE(cards.at(7)->findChild<QLabel *>("apkReportPackage")->text(), "com.example.app7");
        // Asks the view for its cards on each call, because a language change or a new report list
        // redraws them and pointers kept from before may no longer be valid.
        const auto lines = [&](int card) {
            QStringList texts;
            for (QLabel *line : view.cards().at(card)->findChildren<QLabel *>("apkReportLine"))
                texts << line->text();
            return texts;
        };
        QCOMPARE(lines(1), reports.at(1).summary().split('\n'));
        const QStringList english = lines(1);
        QVERIFY(view.clearButton()->isEnabled());

        // A language change redraws every card in the new language.
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QCOMPARE(view.cards().at(0)->findChild<QLabel *>("apkReportPackage")->text(), "未知包名");
        QCOMPARE(lines(1), reports.at(1).summary().split('\n'));
        // The comparison above builds its expected text in the current language. This one proves
        // that the text really changed and was not left in English on both sides.
        QVERIFY(lines(1) != english);
        QCOMPARE(view.cards().at(1)->findChild<QLabel *>("apkReportPackage")->text(), "com.example.app1");
        AppLanguage::setSetting(QStringLiteral("en"));

        // What the APK and the device said shows its direction controls as
        // markers, and a value of thousands of characters makes no card wider.
        APKCompanionReport odd;
        odd.package = QStringLiteral("com.example.\u202Eodd");
        odd.versionName = QStringLiteral("Safe\u202Eexe.txt");
        odd.split = QStringLiteral("config.\u2067x\u2069");
        odd.installedVersion = QStringLiteral("1\u20682");
        odd.signatureFiles = {QStringLiteral("META-INF/A.SF")};
        odd.comparison = Message::ours(QStringLiteral("Not installed on this device."));
        model->setApkReports({odd});
        // Measured with a short signature file name. The same report then gets a name of 10,000
        // characters without a space, and the card's minimum width must stay exactly the same.
        const int cardWidth = view.cards().at(0)->minimumSizeHint().width();
        odd.signatureFiles = {QString(10000, u'W')};
        model->setApkReports({odd});
        QCOMPARE(view.cards().at(0)->minimumSizeHint().width(), cardWidth);
        QCOMPARE(view.cards().at(0)->findChild<QLabel *>("apkReportPackage")->text(), "com.example.<U+202E>odd");
        const QStringList oddLines = lines(0);
        // The version code was never set, so a dash stands in the brackets where the sheet's tests
        // have 42.
        QVERIFY2(oddLines.contains("Version: Safe<U+202E>exe.txt (—)"), qPrintable(oddLines.join(u'|')));
        QVERIFY2(oddLines.contains("Split APK: config.<U+2067>x<U+2069>"), qPrintable(oddLines.join(u'|')));
        QVERIFY2(oddLines.contains("Installed version: 1<U+2068>2"), qPrintable(oddLines.join(u'|')));

        model->setBusy(true);
        QVERIFY(!view.analyseButton()->isEnabled());
        QVERIFY(!view.busyIndicator()->isHidden());
        model->setBusy(false);
        // Clearing empties the list in the model and the view follows. It also leaves no old
        // cards, so the wait for exactly one card below can be met only by the new analysis.
        view.clearButton()->click();
        QVERIFY(model->apkReports().isEmpty());
        QVERIFY(view.cards().isEmpty());
        QVERIFY(!view.clearButton()->isEnabled());

        // A real analysis through the chooser adds its card at the top.
        answer = {QUrl::fromLocalFile(fixtures + "/labels.apk")};
        view.analyseButton()->click();
        QVERIFY(waitUntil([&] { return view.cards().size() == 1; }, 10000));
        QCOMPARE(view.cards().at(0)->findChild<QLabel *>("apkReportPackage")->text(), "com.nerav.fixture.labels");
        QVERIFY(idle());
        QCOMPARE(model->status(), "Analyse APK: done");
    }
};

// Supplies main() with the application object that widgets need. The test class is declared in
// this .cpp, so the meta-object code that Q_OBJECT calls for is included right after it; without
// that the test would not link.
QTEST_MAIN(InstallPageTest)
#include "tst_installpage.moc"
