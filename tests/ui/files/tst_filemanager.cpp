// The File Manager page, the search panel and the transfer strip, offscreen.
#include "AndroidPaths.h"
#include "DeviceFileList.h"
#include "DeviceFiles.h"
#include "DeviceFilesView.h"
#include "DeviceSearchPanel.h"
#include "FileAnswers.h"
#include "FileChoosers.h"
#include "LocalDestination.h"
#include "MainWindow.h"
#include "ModelFixture.h"
#include "PageRouter.h"
#include "Pages.h"
#include "TransferJob.h"
#include "TransferProgressView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

namespace {

// The device selectDevices() selects. The second serial is for tests that move the selection, or
// the search results, to another device.
const QString serial = QStringLiteral("R58M123");
const QString other = QStringLiteral("EMU5554");

// Without further arguments this is a plain file of one byte. Size 1 and time 60 are also what
// record() writes, so both helpers describe alike entries.
DeviceFile entry(const QString &path, bool directory = false, bool link = false, qint64 size = 1)
{
    DeviceFile file;
    file.path = path;
    file.size = size;
    file.modified = QDateTime::fromSecsSinceEpoch(60, Qt::UTC);
    file.directory = directory;
    file.symbolicLink = link;
    return file;
}

// A listing record of the device script for one entry.
QByteArray record(const QByteArray &mode, const QByteArray &path)
{
    // The path ends with a NUL byte and not a newline, which is what lets rows() list a name
    // containing a line feed. The NUL bytes are appended as one-byte arrays, since a string
    // literal converted to QByteArray would stop at the first of them. The mode is hexadecimal:
    // 41ed is a folder, 81a4 a plain file and a1ff a link.
    return mode + " 1 60\n" + QByteArray(1, '\0') + "y" + QByteArray(1, '\0') + path + QByteArray(1, '\0');
}

// Found by object name, so the button's text and language do not matter. A null box gives null,
// and callers click the result unchecked, so the question must be open by then.
QPushButton *confirmButton(QMessageBox *box)
{
    return box ? box->findChild<QPushButton *>(QStringLiteral("confirm")) : nullptr;
}

}

// Runs the page, the search panel and the transfer strip on a model with a fake adb, with the file
// choosers replaced by a function of this class. A test selects devices, acts on widgets, then
// waits for an operation with finishes() or a condition with waitUntil(). To show that something
// did not run, it reads callsBeforeMarker(): waiting for nothing to happen proves little, while an
// operation that ran earlier must appear before the marker.
class FileManagerTest : public QObject, public ModelFixture
{
    Q_OBJECT

    // What the injected chooser answers, and what it was asked.
    std::optional<QString> answer;
    // In the order asked, so last() is the request caused by the latest action.
    QList<FileChoosers::Request> asked;

    // Replies before returning, so whatever the answer sets off has begun by the time upload() or
    // download() returns. An unset answer replies with an empty list, as when nothing was chosen.
    // The answer is read at the time of asking, so a test can change it between two actions.
    FileChoosers::Chooser chooser()
    {
        return [this](const FileChoosers::Request &request, QWidget *, FileChoosers::Answer reply) {
            asked << request;
            reply(answer ? QStringList{*answer} : QStringList());
        };
    }
    // Every chooser of this program answers from `answer`.
    const FileChoosers::Installed installedChooser{chooser()};

    // The state applies to the first device only; the second is ready in each case. The list is
    // set before the selection, so the selected serial is one the model knows.
    void selectDevices(const QString &state = QStringLiteral("device"))
    {
        model->setDevices({Device{serial, state, "Pixel 7", "USB"}, Device{other, "device", "sdk", "Emulator"}});
        model->setSelected(serial);
    }

    // True only for an operation that ended and reported success in the signal's second argument.
    // False can mean a failure or that nothing ended within 20 seconds, so a test that expects
    // false should check the status too. The spy exists before start() runs, so an operation that
    // ends inside start() is still counted.
    bool finishes(const std::function<void()> &start)
    {
        QSignalSpy spy(model.get(), &AppModel::operationFinished);
        start();
        return waitUntil([&] { return spy.count() > 0; }, 20000) && spy.first().at(1).toBool();
    }

    // The calls made before a marker operation that runs after everything
    // the test did: what those actions ran (the device selected must stay).
    QList<QStringList> callsBeforeMarker()
    {
        // The star lets the marker match whichever device is selected. The model has to be idle
        // before the marker is started, and if the marker does not succeed a placeholder entry is
        // returned, so that a comparison with an empty list fails.
        adb->on({"-s", "*", "marker-call"}).out("m");
        if (!waitUntil([&] { return !model->busy(); }) || !finishes([&] {
                model->command(QStringLiteral("Marker"), {QStringLiteral("marker-call")});
            }))
            return {{QStringLiteral("marker did not run")}};
        QList<QStringList> calls = adb->argumentLists();
        // The marker's own call is the last one recorded. With it removed, an empty list means
        // that the test's actions ran nothing.
        calls.removeLast();
        return calls;
    }

    // The folder listings among them.
    qsizetype listings(const QList<QStringList> &calls) const
    {
        // Positions 0 and 1 hold "-s" and the serial, so the subcommand is at 2 and the shell
        // script at 3. value() gives an empty string for a shorter call, where at() would assert.
        return std::count_if(calls.cbegin(), calls.cend(), [](const QStringList &arguments) {
            return arguments.value(2) == QLatin1String("shell") && arguments.value(3).startsWith(QLatin1String("d="));
        });
    }

private Q_SLOTS:
    void init()
    {
        setUpFixture();
        // The test object, and with it the installed chooser, lives through the whole run, so an
        // answer or request left by one test would otherwise reach the next.
        answer.reset();
        asked.clear();
        makeModel();
    }

    void cleanup() { QVERIFY(tearDownFixture()); }

    void enablement_data()
    {
        // The value is also used as the device's state, except for "none" and "busy", which
        // enablement() sets up on its own.
        QTest::addColumn<QString>("situation");
        QTest::newRow("no device") << "none";
        QTest::newRow("unready device") << "unauthorized";
        QTest::newRow("busy") << "busy";
        QTest::newRow("ready") << "device";
    }

    // The controls follow a ready device and a free model; the address field
    // never goes, and Return loads what it holds while a device is selected
    // and nothing is busy.
    void enablement()
    {
        QFETCH(QString, situation);
        if (situation == QLatin1String("busy")) {
            selectDevices();
            model->setBusy(true);
        } else if (situation != QLatin1String("none")) {
            selectDevices(situation);
        }
        // An empty reply is a valid listing of an empty folder, so a load can succeed without any
        // records.
        adb->on({"-s", serial, "shell", "**"}).outBytes(QByteArray());
        DeviceFilesView view(model.get());
        // Set straight into the model, so that there is a row for the Delete key even where the
        // device could not be read.
        model->setFiles({entry("/sdcard/DCIM", true)});
        const bool ready = situation == QLatin1String("device");
        for (QWidget *control : std::initializer_list<QWidget *>{view.upButton(), view.goButton(), view.refreshButton(),
                                                                 view.uploadButton(), view.newFolderButton()})
            QCOMPARE(control->isEnabled(), ready);
        QCOMPARE(view.listModel()->actionsEnabled(), ready);
        QVERIFY(view.addressField()->isEnabled());
        // A row's actions do nothing either.
        view.listView()->setCurrentIndex(view.listModel()->index(0));
        // The key opens the question only if row actions are enabled, so the presence of the
        // question shows whether the key was acted on.
        QTest::keyClick(view.listView(), Qt::Key_Delete);
        QCOMPARE(view.deleteConfirmation() != nullptr, ready);

        view.addressField()->setText(QStringLiteral("/sdcard/Download"));
        QTest::keyClick(view.addressField(), Qt::Key_Return);
        // Return needs a selected device but not a ready one: with "unauthorized" the Go button is
        // disabled, yet the key still sends the path.
        const bool loads = situation == QLatin1String("device") || situation == QLatin1String("unauthorized");
        // Passes at once for rows that should load nothing; for the busy row the absence of a
        // listing is shown by the marker at the end.
        QVERIFY(waitUntil([&] { return !loads || model->filesPath() == QStringLiteral("/sdcard/Download"); }));
        // Busy was set by hand in that row, so no operation will clear it, and the marker needs a
        // free model.
        model->setBusy(false);
        // The marker runs on the selected device. Here there is none, so the recorded calls are
        // read directly.
        if (situation == QLatin1String("none")) {
            QVERIFY(adb->calls().isEmpty());
            return;
        }
        QCOMPARE(listings(callsBeforeMarker()), loads ? 1 : 0);
    }

    // Up at "/" is disabled; from /sdcard it opens "/". A relative path typed
    // and sent with Go fails and stays in the field.
    void upAndGo()
    {
        selectDevices();
        adb->on({"-s", serial, "shell", "**"}).outBytes(QByteArray());
        DeviceFilesView view(model.get());
        // The field has not been touched, so this loads the path the page starts with, /sdcard.
        QVERIFY(finishes([&] { view.goButton()->click(); }));
        QCOMPARE(model->filesPath(), QStringLiteral("/sdcard"));
        QVERIFY(view.upButton()->isEnabled());
        QVERIFY(finishes([&] { view.upButton()->click(); }));
        QCOMPARE(model->filesPath(), QStringLiteral("/"));
        // Compares the script sent to the device, so the page cannot merely show "/" while listing
        // something else.
        QCOMPARE(adb->argumentLists().last().value(3), AndroidPaths::listingCommand(QStringLiteral("/")));
        QCOMPARE(view.addressField()->text(), QStringLiteral("/"));
        QVERIFY(!view.upButton()->isEnabled());

        view.addressField()->setText(QStringLiteral("sdcard/Download"));
        // A false result alone could also mean that nothing ended in time; the status on the next
        // line shows that the read ended in failure.
        QVERIFY(!finishes([&] { view.goButton()->click(); }));
        QCOMPARE(model->status(), QStringLiteral("Read Directory: failed"));
        QCOMPARE(model->error(), QStringLiteral("Device paths must begin with /."));
        QCOMPARE(view.addressField()->text(), QStringLiteral("sdcard/Download"));
        // The failed path does not become the current folder: the page stays at "/" while the
        // field keeps the text for correction.
        QCOMPARE(model->filesPath(), QStringLiteral("/"));
    }

    // Rows come in the model's order, each an accessible item named by the
    // entry; a folder's row opens it, a link to a folder does not.
    void rows()
    {
        selectDevices();
        // The records arrive unsorted. zeta has to come first because it is the only folder, and
        // File2 before file10, although comparing the names character by character without regard
        // to case would put the 1 before the 2.
        adb->on({"-s", serial, "shell", "**"})
            .outBytes(record("41ed", "/sdcard/zeta") + record("81a4", "/sdcard/file10") + record("81a4", "/sdcard/File2")
                      + record("a1ff", "/sdcard/link") + record("81a4", "/sdcard/line\nfeed"));
        DeviceFilesView view(model.get());
        // The view is never shown, so isVisible() would be false for all its children;
        // isVisibleTo() asks whether the label would show together with the view.
        QVERIFY(view.emptyLabel()->isVisibleTo(&view));
        QVERIFY(finishes([&] { model->loadFiles(); }));
        QVERIFY(!view.emptyLabel()->isVisibleTo(&view));
        QCOMPARE(view.countLabel()->text(), QStringLiteral("5 items · /sdcard"));
        QStringList shown;
        for (int row = 0; row < view.listModel()->rowCount(); ++row)
            shown << view.listModel()->index(row).data().toString();
        QCOMPARE(shown, (QStringList{"zeta", "File2", "file10", "line\nfeed", "link"}));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.listView());
        QVERIFY(list);
        QStringList accessible;
        for (int i = 0; i < list->childCount(); ++i)
            accessible << list->child(i)->text(QAccessible::Name);
        QCOMPARE(accessible, shown);
        // The folder's record carries a size of 1, but a folder shows a dash in place of a size.
        QCOMPARE(view.listModel()->index(0).data(DeviceFileListModel::SizeTextRole).toString(), QStringLiteral("—"));

        const qsizetype before = adb->calls().size();
        // Row 4 is the link, the last of the sorted names above.
        view.listView()->setCurrentIndex(view.listModel()->index(4));
        QTest::keyClick(view.listView(), Qt::Key_Return);
        // A load might be recorded only once its process starts, so the call count is checked
        // together with the busy flag, which a load would have set.
        QCOMPARE(adb->calls().size(), before);
        QVERIFY(!model->busy());
        view.listView()->setCurrentIndex(view.listModel()->index(0));
        QSignalSpy finished(model.get(), &AppModel::operationFinished);
        QTest::keyClick(view.listView(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return finished.count() > 0; }));
        QCOMPARE(adb->argumentLists().last().value(3), AndroidPaths::listingCommand(QStringLiteral("/sdcard/zeta")));

        // The menu of a link: no download, "Delete File…".
        std::unique_ptr<QMenu> menu(view.rowMenu(entry("/sdcard/link", false, true)));
        const QList<QAction *> actions = menu->actions();
        // The indexes used below depend on this count, so it is checked before the entries are
        // read.
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->text(), QStringLiteral("Download to Computer…"));
        QVERIFY(!actions[0]->isEnabled());
        QCOMPARE(actions[2]->text(), QStringLiteral("Delete File…"));
        std::unique_ptr<QMenu> folderMenu(view.rowMenu(entry("/sdcard/zeta", true)));
        QCOMPARE(folderMenu->actions()[2]->text(), QStringLiteral("Delete Empty Folder…"));
    }

    // The name sheet: OK needs a name and a free model, passes the name as
    // typed, and is refused on another device.
    void nameSheet()
    {
        selectDevices();
        adb->on({"-s", serial, "shell", "**"}).outBytes(QByteArray());
        DeviceFilesView view(model.get());
        view.newFolderButton()->click();
        QVERIFY(view.nameSheet());
        QVERIFY(!view.nameSheet()->okButton()->isEnabled());
        // The blanks at both ends must survive, and the apostrophe must not end the shell's
        // quoting. The name goes inside single quotes, and its own apostrophe is written as '"'"':
        // close the quotes, add an apostrophe in double quotes, open them again.
        view.nameSheet()->field()->setText(QStringLiteral(" it's "));
        QVERIFY(view.nameSheet()->okButton()->isEnabled());
        model->setBusy(true);
        QVERIFY(!view.nameSheet()->okButton()->isEnabled());
        model->setBusy(false);
        QVERIFY(finishes([&] { view.nameSheet()->okButton()->click(); }));
        // The folder's creation is the first call of the test; reading index 0 keeps any later
        // call out of the comparison.
        QCOMPARE(adb->argumentLists().at(0),
                 (QStringList{"-s", serial, "shell", "mkdir '/sdcard/ it'\"'\"'s '"}));
        // The sheet goes away through the event loop, not inside the click, so its absence is
        // waited for.
        QTRY_VERIFY(!view.nameSheet());

        view.askRename(entry("/sdcard/photo.jpg"));
        QCOMPARE(view.nameSheet()->field()->text(), QStringLiteral("photo.jpg"));
        view.nameSheet()->field()->clear();
        QVERIFY(!view.nameSheet()->okButton()->isEnabled());
        view.nameSheet()->field()->setText(QStringLiteral("new.jpg"));
        // The sheet was opened for an entry of the first device. Pressing OK now must not rename
        // the same path on the second, so it sets an error, closes the sheet and makes no call.
        model->setSelected(other);
        const qsizetype calls = adb->calls().size();
        view.nameSheet()->okButton()->click();
        QCOMPARE(model->error(), QStringLiteral("The selected device changed. Choose the file operation again."));
        QTRY_VERIFY(!view.nameSheet());
        QCOMPARE(adb->calls().size(), calls);
    }

    // Delete and overwrite confirmations refuse to finish on another device.
    void deviceChangedRefusals()
    {
        selectDevices();
        adb->on({"-s", "*", "shell", "**"}).outBytes(QByteArray());
        QTemporaryDir local;
        const QString file = local.filePath(QStringLiteral("DCIM"));
        // The temporary QFile creates an empty file and closes it at the end of the statement;
        // only the name matters here.
        QFile(file).open(QIODevice::WriteOnly);
        answer = file;
        DeviceFilesView view(model.get());
        // DCIM is a plain file in this listing so that the upload asks about overwriting. As a
        // folder it would be refused without a question, as clashes() shows.
        model->setFiles({entry("/sdcard/DCIM"), entry("/sdcard/a.txt")});

        view.askDelete(entry("/sdcard/a.txt"));
        QCOMPARE(view.deleteConfirmation()->text(), QStringLiteral("Delete a.txt? This cannot be undone."));
        // Opened while the delete question is still up, so both questions belong to the first
        // device when the selection moves.
        view.upload();
        QCOMPARE(view.overwriteConfirmation()->text(),
                 QStringLiteral("A file with this name already exists. Uploading will overwrite DCIM."));
        model->setSelected(other);
        // On the second device DCIM is a folder, so a late check of the name would complain about
        // that. The message expected below is the one about the device, so the device is what has
        // to be reported.
        model->setFiles({entry("/sdcard/DCIM", true)});
        confirmButton(view.deleteConfirmation())->click();
        QCOMPARE(model->error(), QStringLiteral("The selected device changed. Select the file again."));
        // The second refusal replaces the first one's message, so each is compared straight after
        // its click.
        confirmButton(view.overwriteConfirmation())->click();
        QCOMPARE(model->error(), QStringLiteral("The selected device changed. Choose the upload destination again."));
        QVERIFY(!model->transfer()->active());
        QCOMPARE(callsBeforeMarker(), QList<QStringList>());
    }

    // A chosen file named like a listed folder or link is refused before any
    // question (nothing would be overwritten); a folder download whose name is
    // taken on the computer is refused before anything is pulled.
    void clashes()
    {
        selectDevices();
        QTemporaryDir local;
        const QString file = local.filePath(QStringLiteral("DCIM"));
        QFile(file).open(QIODevice::WriteOnly);
        // Gives the later folder download a name that is already taken: Camera saved into dest
        // would be dest/Camera.
        QVERIFY(QDir().mkpath(local.filePath(QStringLiteral("dest/Camera"))));
        DeviceFilesView view(model.get());
        for (const DeviceFile &taken : {entry("/sdcard/DCIM", true), entry("/sdcard/DCIM", false, true)}) {
            // Without this the second round could pass on the message left by the first.
            model->setError(std::nullopt);
            model->setFiles({taken, entry("/sdcard/Camera", true)});
            answer = file;
            view.upload();
            QVERIFY(!view.overwriteConfirmation());
            QCOMPARE(model->error(), DeviceFiles::uploadOntoFolderMessage());
            QVERIFY(!model->transfer()->active());
        }

        model->setError(std::nullopt);
        answer = local.filePath(QStringLiteral("dest"));
        view.download(entry("/sdcard/Camera", true));
        // For a folder the user picks the place to save into, and the entry's own name is added to
        // it. The answer therefore is dest, and the clash is with dest/Camera.
        QCOMPARE(asked.last().kind, FileChoosers::Kind::OpenFolder);
        QCOMPARE(asked.last().prompt, QStringLiteral("Choose Save Location"));
        QCOMPARE(model->error(), LocalDestination::existsMessage());
        QVERIFY(!model->transfer()->active());
        // Covers both uploads and the folder download: all three were refused without asking the
        // device anything.
        QCOMPARE(callsBeforeMarker(), QList<QStringList>());

        // A file goes through the save panel with its name preset.
        answer.reset();
        // The answer is unset, so nothing is chosen and nothing is transferred; only the request
        // is of interest.
        view.download(entry("/sdcard/a.txt"));
        QCOMPARE(asked.last().kind, FileChoosers::Kind::SaveFile);
        QCOMPARE(asked.last().proposedName, QStringLiteral("a.txt"));
    }

    // "Open Backups" leads to the backups; switching to the page loads the
    // current folder only when nothing is listed and the device is ready.
    void routerAndPageSwitch()
    {
        QString navigated;
        PageRouter::Context context;
        context.model = model.get();
        context.navigate = [&](const QString &page) { navigated = page; };
        // create() hands over a widget without a parent, so the pointer deletes it at the end of
        // the test.
        std::unique_ptr<QWidget> page(PageRouter::create(Pages::fileManager, context));
        QVERIFY(page->findChild<DeviceFilesView *>());
        auto *open = page->findChild<QPushButton *>(QStringLiteral("openBackups"));
        QCOMPARE(open->text(), QStringLiteral("Open Backups"));
        open->click();
        QCOMPARE(navigated, Pages::backups);

        adb->on({"-s", serial, "shell", "*"}).outBytes(record("81a4", "/sdcard/a"));
        // First visit: nothing is listed, but the device is not ready, so the page must not load.
        selectDevices(QStringLiteral("unauthorized"));
        MainWindow window(model.get());
        window.navigate(Pages::fileManager);
        // Going to another page in between makes the next navigate() a real switch back to the
        // file manager.
        window.navigate(Pages::home);
        selectDevices();
        // Second visit: the device is ready, but a file is already listed, so there is no reason
        // to load.
        model->setFiles({entry("/sdcard/x")});
        window.navigate(Pages::fileManager);
        window.navigate(Pages::home);
        QCOMPARE(listings(callsBeforeMarker()), 0);
        // Now the list is empty and the device ready, the one combination that loads. The scripted
        // answer holds a single record, so one file in the model shows that the listing arrived.
        model->setFiles({});
        window.navigate(Pages::fileManager);
        QVERIFY(waitUntil([&] { return model->files().size() == 1; }));
        QCOMPARE(model->status(), QStringLiteral("Read Directory: done"));
    }

    void searchPanel()
    {
        selectDevices();
        DeviceSearchPanel panel(model.get());
        QVERIFY(!panel.searchButton()->isEnabled());
        // Blanks alone do not allow a search, although they count as typed text for the caption
        // checked below.
        panel.textField()->setText(QStringLiteral(" \t "));
        QVERIFY(!panel.searchButton()->isEnabled());
        // Typed text with no results shows the "no matches" line at once.
        QVERIFY(panel.noMatchesCaption()->isVisibleTo(&panel));
        panel.textField()->setText(QStringLiteral("photo"));
        QVERIFY(panel.searchButton()->isEnabled());
        model->setBusy(true);
        QVERIFY(!panel.searchButton()->isEnabled());
        model->setBusy(false);
        // Set by hand, with no search process behind it, so the Cancel button is tested on the
        // model's flag alone.
        model->setSearching(true);
        QVERIFY(!panel.searchButton()->isEnabled());
        QVERIFY(panel.cancelButton()->isEnabled());
        QVERIFY(panel.searchingIndicator()->isVisibleTo(&panel));
        QVERIFY(!panel.noMatchesCaption()->isVisibleTo(&panel));
        panel.cancelButton()->click();
        QVERIFY(!model->searching());
        QVERIFY(!panel.cancelButton()->isEnabled());
        panel.textField()->clear();
        QVERIFY(!panel.noMatchesCaption()->isVisibleTo(&panel));
        // The same text enabled the button earlier, so the device's state alone keeps it disabled
        // here.
        selectDevices(QStringLiteral("offline"));
        panel.textField()->setText(QStringLiteral("photo"));
        QVERIFY(!panel.searchButton()->isEnabled());
    }

    void searchResults_data()
    {
        QTest::addColumn<int>("count");
        // The two sides of the limit: 50 results all fit in the list, and 51 is the first count
        // that needs the caption about more.
        QTest::newRow("50") << 50;
        QTest::newRow("51") << 51;
    }

    void searchResults()
    {
        QFETCH(int, count);
        selectDevices();
        DeviceSearchPanel panel(model.get());
        // A folder and a link take the first two places, so the loop starts at 2 and the total
        // comes out as count: for 50 it adds f2 to f49.
        QList<DeviceFile> results{entry("/sdcard/folder", true), entry("/sdcard/link", false, true)};
        for (int i = results.size(); i < count; ++i)
            results << entry(QStringLiteral("/sdcard/f%1").arg(i));
        model->setSearchSerial(serial);
        model->setSearchResults(results);
        // The rows stop at 50 while the caption counts them all: 51 results give 50 rows, "51
        // matching items" and the extra caption.
        QCOMPARE(panel.resultsModel()->rowCount(), 50);
        QCOMPARE(panel.countCaption()->text(), QStringLiteral("%1 matching items").arg(count));
        QCOMPARE(panel.moreCaption()->isVisibleTo(&panel), count > 50);
        QVERIFY(panel.downloadAllButton()->isVisibleTo(&panel));
        QVERIFY(panel.downloadAllButton()->isEnabled());
        QVERIFY(panel.resultsModel()->actionsEnabled());
        QCOMPARE(panel.resultsModel()->index(0).data(DeviceFileListModel::SizeTextRole).toString(),
                 QStringLiteral("—"));

        // Folders and links are not downloaded; Download All with only those
        // does nothing once the folder is chosen.
        answer = QDir::tempPath();
        // Row 1 is the link. Return on it must not even ask where to save.
        panel.resultsView()->setCurrentIndex(panel.resultsModel()->index(1));
        QTest::keyClick(panel.resultsView(), Qt::Key_Return);
        QVERIFY(asked.isEmpty());
        // Keeps just the folder and the link, so there is nothing left that could be downloaded.
        model->setSearchResults(results.mid(0, 2));
        panel.downloadAll();
        // The question comes before the entries are sorted out, hence one request and still no
        // transfer.
        QCOMPARE(asked.size(), 1);
        QVERIFY(!model->transfer()->active());

        // The results' device must be listed and ready.
        model->setDevices({Device{other, "device", "sdk", "Emulator"}});
        QVERIFY(!panel.downloadAllButton()->isEnabled());
        QVERIFY(!panel.resultsModel()->actionsEnabled());

        panel.clearButton()->click();
        QVERIFY(model->searchResults().isEmpty());
        QVERIFY(!panel.clearButton()->isVisibleTo(&panel));
        QCOMPARE(callsBeforeMarker(), QList<QStringList>());
    }

    // The strip: hidden while idle, the direction, name and percentage once
    // above 0, a full bar past 100, and Cancel Transfer.
    void transferStrip()
    {
        selectDevices();
        // Each gated step waits until the test opens its gate, so the strip can be checked between
        // two outputs without a race. The push is then held open, which leaves Cancel something to
        // stop.
        adb->on({"-s", serial, "push", "**"})
            .gatedStep(QStringLiteral("progress"), QStringLiteral("\r[ 42%] /sdcard/a.bin"), QStringLiteral("p42"))
            .gatedStep(QStringLiteral("over"), QStringLiteral("\r[250%] /sdcard/a.bin\nstill going\n"),
                       QStringLiteral("p250"))
            .holdMs(-1);
        QTemporaryDir local;
        const QString file = local.filePath(QStringLiteral("a.bin"));
        QFile(file).open(QIODevice::WriteOnly);
        TransferProgressView strip(model.get(), model->transfer());
        QVERIFY(!strip.isVisibleTo(&strip) || strip.isHidden());
        model->uploadWithProgress(file);
        QVERIFY(!strip.isHidden());
        QCOMPARE(strip.progressLabel()->text(), QStringLiteral("Upload a.bin"));
        QVERIFY(strip.detailLabel()->isHidden());
        adb->openGate(QStringLiteral("progress"));
        QVERIFY(waitUntil([&] { return strip.progressLabel()->text() == QStringLiteral("Upload a.bin · 42%"); }));
        QCOMPARE(strip.bar()->value(), 42);
        adb->openGate(QStringLiteral("over"));
        // Waits for the line printed after the 250% in the same step; once it is shown, the
        // percentage before it has been handled as well.
        QVERIFY(waitUntil([&] { return strip.detailLabel()->text() == QStringLiteral("still going"); }));
        // 250 is cut to the bar's maximum of 100.
        QCOMPARE(strip.bar()->value(), 100);
        strip.cancelButton()->click();
        // The strip hides and the output changes in separate steps, so each gets its own wait.
        QVERIFY(waitUntil([&] { return strip.isHidden(); }));
        QVERIFY(waitUntil([&] { return model->output() == QStringLiteral("Upload cancelled: a.bin"); }));
    }

    // The choosers stay open while the world moves on. Whatever happens meanwhile,
    // the answer acts only on the device the user asked about (downloads on the
    // device the entries came from, selected or not; uploads on the still
    // selected device), with what the user saw, or refuses with a reason; it
    // never touches what has gone. What the output says is what was written.
    void answersCheckAgain_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("outcome");  // "acts", "nothing", or the error
        const QString busy = FileAnswers::busyMessage();
        const QString upload = FileAnswers::deviceChangedForUpload();
        const QString file = FileAnswers::deviceChangedForFile();
        const QString operation = FileAnswers::deviceChangedForOperation();
        const QStringList events{"selection changes", "device leaves", "operation starts", "search finishes",
                                 "page destroyed", "model destroyed"};
        // The outcomes follow the order of the events above and are read by index, so a new event
        // needs an entry at the same position in all four lists. For example, index 1 is "device
        // leaves", which gives "download" the error about the file's device.
        const QList<std::pair<QString, QStringList>> questions{
            {"upload", {upload, upload, busy, "acts", "nothing", "nothing"}},
            {"download", {"acts", file, busy, "acts", "acts", "nothing"}},
            {"search download", {"acts", file, busy, "acts", "acts", "nothing"}},
            {"download all", {"acts", operation, busy, "acts", "acts", "nothing"}},
        };
        for (const auto &[question, outcomes] : questions) {
            for (qsizetype i = 0; i < events.size(); ++i)
                QTest::addRow("%s, %s", qPrintable(question), qPrintable(events[i]))
                    << question << events[i] << outcomes[i];
        }
    }

    void answersCheckAgain()
    {
        QFETCH(QString, question);
        QFETCH(QString, event);
        QFETCH(QString, outcome);
        selectDevices();
        QTemporaryDir local;
        const QString host = local.filePath(QStringLiteral("host"));
        QVERIFY(QDir().mkpath(host));
        // Each device's copy of a file holds that device's name.
        for (const QString &device : {serial, other}) {
            const QString data = local.filePath(device);
            QFile copy(data);
            QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(device.toUtf8()) > 0);
            copy.close();
            adb->on({"-s", device, "pull", "**"}).copies(data);
        }
        adb->on({"-s", "*", "push", "**"}).out(QString());
        adb->on({"-s", "*", "shell", "**"}).outBytes(QByteArray());
        const QString upload = local.filePath(QStringLiteral("up.txt"));
        QVERIFY(QFile(upload).open(QIODevice::WriteOnly));
        // up.txt is not among the listed names, so the upload goes ahead without a question about
        // overwriting.
        model->setFiles({entry("/sdcard/DCIM", true)});
        model->setSearchSerial(serial);
        model->setSearchResults({entry("/sdcard/a.txt")});

        auto page = std::make_unique<DeviceFilesView>(model.get());
        // Keeps the reply instead of calling it, which is how an event can be placed between the
        // question and its answer.
        std::optional<FileChoosers::Answer> pending;
        // Takes over from the class's chooser, which would have replied at once.
        const FileChoosers::Installed held([&](const FileChoosers::Request &, QWidget *, FileChoosers::Answer reply) {
            pending = std::move(reply);
        });
        // What is chosen depends on the question: the file to write for a single download, the
        // local source for an upload, and the folder to save into for downloading all.
        QString chosen = local.filePath(QStringLiteral("host/a.txt"));
        if (question == QLatin1String("upload")) {
            chosen = upload;
            page->upload();
        } else if (question == QLatin1String("download")) {
            page->download(entry("/sdcard/a.txt"));
        } else if (question == QLatin1String("search download")) {
            page->searchPanel()->download(entry("/sdcard/a.txt"));
        } else {
            chosen = host;
            page->searchPanel()->downloadAll();
        }
        // The reply is dereferenced below, so a question that was never asked has to end the test
        // here.
        QVERIFY(pending);

        if (event == QLatin1String("selection changes")) {
            model->setSelected(other);
        } else if (event == QLatin1String("device leaves")) {
            model->setDevices({Device{other, "device", "sdk", "Emulator"}});
        } else if (event == QLatin1String("operation starts")) {
            model->setBusy(true);
        } else if (event == QLatin1String("search finishes")) {
            // The results now belong to the second device and name another file. The held answer
            // still has to fetch a.txt from the first.
            model->setSearchSerial(other);
            model->setSearchResults({entry("/sdcard/secret.txt")});
        } else if (event == QLatin1String("page destroyed")) {
            page.reset();
        } else {
            // The page is still alive at this point, so the reply arrives with a page but no model
            // and must not use it.
            model.reset();
        }
        (*pending)({chosen});

        // With the model gone no marker can run, so the fake's record is read directly.
        if (!model) {
            page.reset();
            QVERIFY(adb->calls().isEmpty());
            return;
        }
        model->setBusy(false);
        if (outcome != QLatin1String("acts")) {
            // "nothing" stands for a silent end: the answer is dropped and the user sees no error
            // either.
            QCOMPARE(model->error().value_or(QString()), outcome == QLatin1String("nothing") ? QString() : outcome);
            QVERIFY(!model->transfer()->active());
            QCOMPARE(callsBeforeMarker(), QList<QStringList>());
            // A refused download must not leave an empty or partial file in the chosen folder.
            QVERIFY(QDir(host).isEmpty());
            return;
        }
        // Both parts are needed: before the transfer starts it is inactive too, but the output is
        // still empty then.
        QVERIFY(waitUntil([&] { return !model->output().isEmpty() && !model->transfer()->active(); }));
        QVERIFY(idle());
        QCOMPARE(model->error(), std::nullopt);
        QList<QStringList> transfers;
        // An upload also makes shell calls, so only pushes and pulls are picked out for counting.
        for (const QStringList &call : adb->argumentLists()) {
            if (call.value(2) == QLatin1String("push") || call.value(2) == QLatin1String("pull"))
                transfers << call;
        }
        QCOMPARE(transfers.size(), 1);
        // Always the device the user asked about.
        QCOMPARE(transfers[0].mid(0, 2), (QStringList{"-s", serial}));
        if (question == QLatin1String("upload")) {
            // Pushed beside its name, then moved over it.
            QCOMPARE(transfers[0].mid(2, 2), (QStringList{"push", upload}));
            // The rest of the temporary name is not known in advance. The prefix is checked here,
            // and the name as sent is then put into the move expected below.
            QVERIFY(transfers[0].value(4).startsWith(QStringLiteral("/sdcard/.nerav-upload-")));
            const QString move = QStringLiteral("mv -f '%1' '/sdcard/up.txt'; fi").arg(transfers[0].value(4));
            const auto calls = adb->argumentLists();
            QVERIFY(std::any_of(calls.cbegin(), calls.cend(), [&](const QStringList &call) {
                return call.mid(0, 3) == QStringList{"-s", serial, "shell"} && call.value(3).endsWith(move);
            }));
            QCOMPARE(model->output(), QStringLiteral("Uploaded up.txt to /sdcard"));
            return;
        }
        QCOMPARE(transfers[0].value(3), QStringLiteral("/sdcard/a.txt"));
        const QString written = host + QStringLiteral("/a.txt");
        QCOMPARE(model->output(), QStringLiteral("Downloaded a.txt to %1").arg(written));
        // Hidden entries are listed as well, so a temporary file left beside a.txt would fail the
        // comparison.
        QCOMPARE(QDir(host).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"a.txt"});
        QFile result(written);
        QVERIFY(result.open(QIODevice::ReadOnly));
        // A pull from the second device would have succeeded too, but with its own serial as
        // content; only the first device's serial is right here.
        QCOMPARE(result.readAll(), serial.toUtf8());
    }

    // The page's own sentences are translated first and filled after: a name or
    // a path is shown as it is, whatever words it holds.
    void textsKeepTheirValues_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("value");
        // Values that a careless fill would change: words that also occur in sentences, and the
        // markers %1 and {0}, which a second round of filling would replace. The empty text and
        // the Chinese one must come through as well.
        const QStringList values{"notes to self.txt", "a to b", "report: failed", "%1", "{0}", "", "文件"};
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("zh-Hans")}) {
            for (const QString &value : values)
                QTest::addRow("%s '%s'", qPrintable(language), qPrintable(value)) << language << value;
        }
    }

    void textsKeepTheirValues()
    {
        QFETCH(QString, language);
        QFETCH(QString, value);
        selectDevices();
        // Set before the view is built, so its texts are made in this language from the start.
        AppLanguage::setSetting(language);
        DeviceFilesView view(model.get());
        model->setFilesPath(value);
        // Nothing is listed, so the count is 0. The sentence around it differs between the
        // languages, while the value must appear unchanged in both.
        QCOMPARE(view.countLabel()->text(), LFill(QStringLiteral("{0} items · {1}"), {"0", value}));

        // Listed entries are named by their path; this one's name is the value.
        DeviceFile named = entry(value);
        view.askDelete(named);
        QVERIFY(view.deleteConfirmation());
        QCOMPARE(view.deleteConfirmation()->text(), LFill(QStringLiteral("Delete {0}? This cannot be undone."), {value}));
        view.deleteConfirmation()->reject();

        // An empty name would make filePath() point at the folder itself, which cannot be opened
        // as a file.
        if (value.isEmpty())
            return;
        QTemporaryDir local;
        answer = local.filePath(value);
        QVERIFY(QFile(*answer).open(QIODevice::WriteOnly));
        // The listed entry has the same name as the chosen file, which is what makes upload() ask
        // about overwriting.
        model->setFiles({named});
        view.upload();
        QVERIFY(view.overwriteConfirmation());
        QCOMPARE(view.overwriteConfirmation()->text(),
                 LFill(QStringLiteral("A file with this name already exists. Uploading will overwrite {0}."), {value}));
        view.overwriteConfirmation()->reject();
    }

    // Device names are shown as the names they are: a bidi control shows as a
    // marker instead of turning "gnp.exe" into "exe.png", right-to-left text is
    // isolated inside our questions, and a path that looks like markup is shown
    // literally in its tooltip.
    void namesShownAsTheyAre_data()
    {
        // name is the raw name on the device, shown is how it reads on its own in the list, to
        // assistive tools and in the tooltip, and inSentence is how it reads inside a question.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("inSentence");
        // U+202E turns the direction of the text after it. It is replaced by a visible marker, so
        // nothing is left to isolate and the sentence uses the same text.
        QTest::newRow("override") << QStringLiteral("\u202Egnp.exe") << "<U+202E>gnp.exe" << "<U+202E>gnp.exe";
        QTest::newRow("isolate") << QStringLiteral("\u2067a\u2069.txt") << "<U+2067>a<U+2069>.txt"
                                 << "<U+2067>a<U+2069>.txt";
        // Ordinary right-to-left letters stay as they are in the list. Within a sentence U+2068
        // and U+2069 are put around them, so they cannot reorder the words beside them.
        QTest::newRow("Hebrew") << QStringLiteral("\u05D0\u05D1.txt") << QStringLiteral("\u05D0\u05D1.txt")
                                << QStringLiteral("\u2068\u05D0\u05D1.txt\u2069");
        QTest::newRow("markup") << "<b>bold" << "<b>bold" << "<b>bold";
    }

    void namesShownAsTheyAre()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QString, inSentence);
        selectDevices();
        DeviceFilesView view(model.get());
        const DeviceFile file = entry(QStringLiteral("/sdcard/") + name);
        model->setFiles({file});
        const QModelIndex row = view.listModel()->index(0);
        QCOMPARE(row.data().toString(), shown);
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(view.listView());
        // Checks the count before child(0) is read: one listed file, one accessible item.
        QVERIFY(list && list->childCount() == 1);
        QCOMPARE(list->child(0)->text(QAccessible::Name), shown);
        const QString tip = row.data(Qt::ToolTipRole).toString();
        // Qt guesses from its content whether a tooltip is rich text. The escaped path must be
        // recognised as such, or the user would see the escapes themselves.
        QVERIFY(Qt::mightBeRichText(tip));
        // Reading the HTML back as plain text must return the whole path; an unescaped <b> would
        // be taken as a tag and vanish.
        QCOMPARE(QTextDocumentFragment::fromHtml(tip).toPlainText(), QStringLiteral("/sdcard/") + shown);

        view.askDelete(file);
        QCOMPARE(view.deleteConfirmation()->text(),
                 LFill(QStringLiteral("Delete {0}? This cannot be undone."), {inSentence}));
        view.deleteConfirmation()->reject();
        QTemporaryDir local;
        // The local file gets the raw name, control characters included, because that is the name
        // it shares with the listed entry.
        answer = local.filePath(name);
        QVERIFY(QFile(*answer).open(QIODevice::WriteOnly));
        view.upload();
        QVERIFY(view.overwriteConfirmation());
        QCOMPARE(view.overwriteConfirmation()->text(),
                 LFill(QStringLiteral("A file with this name already exists. Uploading will overwrite {0}."),
                       {inSentence}));
        view.overwriteConfirmation()->reject();
    }

    // Download All belongs to the model: rebuilding the page (and its panel)
    // mid-batch does not stop it.
    void downloadAllSurvivesThePage()
    {
        QTemporaryDir root;
        // The device's folder is a real local folder here, and its full path is used as the device
        // path below.
        const QString sdcard = root.filePath(QStringLiteral("sdcard"));
        const QString host = root.filePath(QStringLiteral("host"));
        QDir().mkpath(sdcard);
        QDir().mkpath(host);
        for (const QString &name : {QStringLiteral("a.bin"), QStringLiteral("b.bin")}) {
            QFile data(sdcard + QLatin1Char('/') + name);
            QVERIFY(data.open(QIODevice::WriteOnly));
            data.write(QByteArray(1024 * 1024, 'x'));
        }
        // Slows down the pulls of the 1 MiB files, so that the batch is still running when the
        // panel is destroyed.
        adb->deviceTree().rate(2 * 1024 * 1024);
        selectDevices();
        model->setFilesPath(sdcard);
        model->startDeviceSearch(DeviceSearchQuery{QStringLiteral(".bin")});
        // Both files must be found and the search finished before the panel offers them for
        // download.
        QVERIFY(waitUntil([&] { return model->searchResults().size() == 2 && !model->searching(); }));
        auto panel = std::make_unique<DeviceSearchPanel>(model.get());
        answer = host;
        panel->downloadAllButton()->click();
        QVERIFY(model->transfer()->active());
        // The transfer was seen active just before, so the panel goes away in the middle of the
        // batch.
        panel.reset();
        // Two lines of output have one newline between them, so a count of 1 means that the second
        // file has been reported too.
        QVERIFY(waitUntil([&] { return model->output().count(QLatin1Char('\n')) == 1 && !model->transfer()->active(); },
                          10000));
        // arg() replaces both occurrences of %1 with the folder. The order of the lines is
        // compared as well: a.bin before b.bin.
        QCOMPARE(model->output(), QStringLiteral("Downloaded a.bin to %1/a.bin\nDownloaded b.bin to %1/b.bin").arg(host));
    }
};

// One test object serves the whole run, so the class's chooser is installed before the first
// init().
QTEST_MAIN(FileManagerTest)
#include "tst_filemanager.moc"
