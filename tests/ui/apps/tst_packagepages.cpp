/*
 * Drives the package pages against a fake adb and asserts on widgets, model state, recorded adb
 * calls and written files. A typical test scripts device replies, builds a view on the fixture's
 * model, fills or loads the list, acts, and waits for idle before checking. File choosers are
 * replaced by a function that answers at once or hands its reply to the test, so a test can change
 * the device, the page or the model between question and answer. Replies and chooser answers must
 * be set up before the action that uses them. A small paint device records painted text, so row
 * drawing can be checked as strings.
 */
#include "APKParser.h"
#include "AccessibleTree.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppNameOptions.h"
#include "AppSettings.h"
#include "BackupManager.h"
#include "BackupProfile.h"
#include "FakeAdb.h"
#include "FileChoosers.h"
#include "Message.h"
#include "ModelFixture.h"
#include "PackageManagerView.h"
#include "PageRouter.h"
#include "Pages.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using PackageList::Action;

namespace {
const QString serial = QStringLiteral("R58M123");
const QString other = QStringLiteral("emulator-5554");

// Builds a set from a list, so comparisons with the model's system and disabled packages ignore
// order and duplicates.
StringSet set(const QStringList &ids)
{
    return StringSet(ids.cbegin(), ids.cend());
}

// The exact adb argument list of one package listing. With {"-d"} it ends in "packages", "-d",
// "--user", "0". The leading "-s" is adb's device option, while a "-s" passed in options comes
// after "packages" and is pm's filter for system apps.
QStringList listCommand(const QStringList &options)
{
    return QStringList{"-s", serial, "shell", "pm", "list", "packages"} + options + QStringList{"--user", "0"};
}

// A device that keeps the texts painted on it.
class TextRecorder : public QPaintDevice
{
public:
    // Texts in the order they were painted; the row test relies on the name coming first and the
    // ID second. Must stay declared before m_engine, which binds a reference to it during
    // construction.
    QStringList texts;

    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    // Describes a surface of 2000 by 400 pixels at 96 dpi, so fonts resolve to a normal size and a
    // 900 pixel row fits. Metrics not named here report 0.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return 2000;
        case PdmHeight:
            return 400;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        // Qt reads this ratio as a fixed-point number, so a plain 1 would be wrong here: the ratio
        // 1.0 has to be multiplied by Qt's own scale factor.
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        // Claiming all features keeps QPainter from emulating missing ones by other drawing calls,
        // which could turn text into something that never reaches drawTextItem.
        explicit Engine(QStringList &texts) : QPaintEngine(AllFeatures), m_texts(texts) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        // The only drawing call that leaves a trace. It keeps the string as it is handed over for
        // painting, so a label elided by the row is recorded in its shortened form.
        void drawTextItem(const QPointF &, const QTextItem &item) override { m_texts << item.text(); }
        Type type() const override { return User; }

    private:
        QStringList &m_texts;
    };
    // Mutable because paintEngine() is const yet has to return a pointer through which QPainter
    // changes the engine.
    mutable Engine m_engine{texts};
};

// True if at least one character is a direction control by the application's own test; an empty
// text gives false.
bool holdsDirectionControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), Message::isDirectionControl);
}
}

// The package pages: buttons per mode, filter and search, batch selection, the
// uninstall confirmation, the package-list export, the app-name options and the
// list's keyboard and assistive-technology access.
class PackagePagesTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // What the choosers were asked; each answers `answer` at once, or, while
    // `holdAnswers`, keeps its answer function in `held` for the test to call.
    QList<FileChoosers::Request> asked;
    // The paths handed to the chooser's reply. Set it before triggering a chooser, because without
    // holdAnswers the reply runs inside the request itself.
    QStringList answer;
    bool holdAnswers = false;
    QList<FileChoosers::Answer> held;
    // Records the request before replying, so asked.last() is the current question whether the
    // answer comes now or later. An immediate reply runs before the triggering call returns, which
    // is why tests can read the written file straight after exportPackages().
    const FileChoosers::Installed installedChooser{[this](const FileChoosers::Request &request, QWidget *,
                                                          FileChoosers::Answer reply) {
        asked << request;
        if (holdAnswers)
            held << std::move(reply);
        else
            reply(answer);
    }};

    // Lists two devices so that a test can move the selection to the second one. The state applies
    // to the first device alone; the second stays usable. Calling it again with another state
    // replaces the list and selects the same serial again.
    void selectDevice(const QString &state = QStringLiteral("device"))
    {
        model->setDevices({Device{serial, state, "Pixel 7", "USB"}, Device{other, "device", "sdk", "Emulator"}});
        model->setSelected(serial);
    }

    // Four packages as if read from the device for user 0.
    void fillList()
    {
        // The four packages cover each pairing of user or system with enabled or disabled exactly
        // once: settings is system and enabled, camera user and enabled, notes user and disabled,
        // frozen system and disabled. Notes has no name on purpose, to exercise rows that have
        // just an ID.
        model->setPackages({"com.android.settings", "com.example.camera", "com.example.notes", "org.system.frozen"});
        model->setSystemPackages(set({"com.android.settings", "org.system.frozen"}));
        model->setFrozenPackages(set({"com.example.notes", "org.system.frozen"}));
        model->setAppNames({{"com.android.settings", "Settings"}, {"com.example.camera", "Snap Cam"},
                            {"org.system.frozen", "Frozen Tool"}});
        // Makes the counts line end in "User 0" instead of the dash shown while no user is known.
        model->setPackageUserID(0);
    }

    // A device that keeps its package sets (see the stand-in's state).
    void statefulDevice()
    {
        adb->setMembers("all", {"com.a", "com.b", "com.s"});
        adb->setMembers("system", {"com.s"});
        adb->on({"-s", serial, "shell", "am", "get-current-user"}).out("0");
        adb->on(listCommand({})).printsSet("all");
        adb->on(listCommand({"-s"})).printsSet("system");
        adb->on(listCommand({"-d"})).printsSet("disabled");
        // The disable command feeds the same set that the "-d" listing prints, so a listing made
        // after the change reports the app as disabled, as a real device would.
        adb->on({"-s", serial, "shell", "pm", "disable-user", "--user", "0", "*"}).addsTo("disabled");
        adb->on({"-s", serial, "uninstall", "*"}).removesFrom("all").out("Success");
    }


    // Asks the row delegate which buttons it lays out in a row of 900 by 60 pixels. Prepending
    // turns the delegate's order round, so the result starts with Copy, the order the mode table
    // expects.
    static QList<Action> rowButtons(PackageManagerView &view, int row)
    {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 900, 60);
        option.font = view.list()->font();
        QList<Action> actions;
        for (const auto &[action, rect] : view.list()->rowDelegate()->buttonRects(option, view.filterModel()->index(row, 0)))
            actions.prepend(action);
        return actions;
    }

    // Finds the row by its place in the filtered list, so the index belongs to the filter model
    // and not to its source. An ID that the current filter hides gives an invalid index.
    static QModelIndex rowOf(PackageManagerView &view, const QString &id)
    {
        const int row = int(view.filtered().indexOf(id));
        return row < 0 ? QModelIndex() : view.filterModel()->index(row, 0);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row. One test object
    // serves them all, so chooser state left by an earlier row has to be cleared here; the fixture
    // is set up before the model is made.
    void init()
    {
        setUpFixture();
        makeModel();
        asked.clear();
        answer.clear();
        holdAnswers = false;
        held.clear();
    }

    // Runs after each row, also after a failed one. The language goes back to English because
    // filter() switches it to Chinese, and later tests compare English texts.
    void cleanup()
    {
        AppLanguage::setSetting(QStringLiteral("en"));
        QVERIFY(tearDownFixture());
    }

    void routedPagesAndModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<Action>>("buttons");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("load");
        // The order matters, since rowButtons() is compared with these lists as sequences and not
        // as sets.
        const QList<Action> all{Action::Copy, Action::Freeze, Action::Extract, Action::Uninstall};
        QTest::newRow("inspect") << Pages::inspectPackages << all
                                 << "Inspect installed package IDs or choose a local APK to read its manifest."
                                 << "Load Device Packages";
        QTest::newRow("uninstall") << Pages::uninstallApps << QList<Action>{Action::Copy, Action::Freeze, Action::Uninstall}
                                   << "Choose an app to uninstall. Confirmation removes the app and its data. Some "
                                      "system apps cannot be uninstalled directly."
                                   << "Refresh App List";
        QTest::newRow("disable") << Pages::disableApps << QList<Action>{Action::Copy, Action::Freeze}
                                 << "Disabling an app preserves its data and prevents it from running. Enable it to "
                                    "restore use. Changes apply to the current Android user."
                                 << "Refresh App List";
        QTest::newRow("extract") << Pages::extractApps << QList<Action>{Action::Copy, Action::Freeze, Action::Extract}
                                 << "Saves the app installation files to your computer, including base.apk and all "
                                    "split APKs. Private app data is not included."
                                 << "Refresh App List";
    }

    // Creates the page through the router and looks up the view inside it, so the mapping from
    // page ID to mode is tested along with the view. The page is checked empty first, then filled.
    void routedPagesAndModes()
    {
        QFETCH(QString, mode);
        QFETCH(QList<Action>, buttons);
        QFETCH(QString, subtitle);
        QFETCH(QString, load);
        PageRouter::Context context;
        context.model = model.get();
        std::unique_ptr<QWidget> page(PageRouter::create(mode, context));
        auto *view = page->findChild<PackageManagerView *>();
        QVERIFY(view);
        QCOMPARE(view->mode(), mode);
        QCOMPARE(view->findChild<QLabel *>("subtitle")->text(), subtitle);
        QCOMPARE(view->findChild<QPushButton *>("loadPackages")->text(), load);
        // The button for a local APK is created in inspect mode alone; elsewhere the lookup gives
        // null, so both sides are compared as yes or no.
        QCOMPARE(view->findChild<QPushButton *>("inspectLocalAPK") != nullptr, mode == Pages::inspectPackages);
        // Before the first load: the hint, no rows, nothing to export or select.
        QVERIFY(!view->findChild<QLabel *>("emptyHint")->isHidden());
        QCOMPARE(view->findChild<QLabel *>("counts")->text(), "0 / 0 packages · 0 disabled · User —");
        QVERIFY(!view->findChild<QPushButton *>("exportPackageList")->isEnabled());
        QVERIFY(!view->findChild<QPushButton *>("selectAllShown")->isEnabled());
        // The page already exists at this point, so the rows and the hidden hint show that the
        // view follows model changes and does not just read the model when it is built.
        fillList();
        QCOMPARE(rowButtons(*view, 0), buttons);
        QVERIFY(view->findChild<QLabel *>("emptyHint")->isHidden());
    }

    // The expected lists follow from fillList(). Type and search must both match: "User" leaves
    // camera and notes, and a search for "SNAP" then leaves camera.
    void filter_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all") << "All" << "" << QStringList{"com.android.settings", "com.example.camera",
                                                          "com.example.notes", "org.system.frozen"};
        QTest::newRow("user") << "User" << "" << QStringList{"com.example.camera", "com.example.notes"};
        QTest::newRow("system") << "System" << "" << QStringList{"com.android.settings", "org.system.frozen"};
        QTest::newRow("disabled") << "Disabled" << "" << QStringList{"com.example.notes", "org.system.frozen"};
        QTest::newRow("enabled") << "Enabled" << "" << QStringList{"com.android.settings", "com.example.camera"};
        // No ID contains "snap", so this row passes only if the search also looks at the name
        // "Snap Cam" and ignores case.
        QTest::newRow("user, name-only match") << "User" << "SNAP" << QStringList{"com.example.camera"};
        QTest::newRow("ID in any case") << "All" << "ANDROID" << QStringList{"com.android.settings"};
        // Leads to camera by two routes: with the blank kept it matches inside "Snap Cam", and
        // with the blank trimmed "cam" matches the ID as well.
        QTest::newRow("leading blank") << "All" << " cam" << QStringList{"com.example.camera"};
        QTest::newRow("name of a disabled app") << "Disabled" << "tool" << QStringList{"org.system.frozen"};
        // Notes is a user app, so the type and the search exclude each other and the list is
        // empty; the counts must then start with "0 / 4".
        QTest::newRow("nothing") << "System" << "notes" << QStringList{};
    }

    void filter()
    {
        QFETCH(QString, type);
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        PackageManagerView view(model.get(), Pages::inspectPackages);
        fillList();
        view.setFilter(type);
        view.setSearch(search);
        QCOMPARE(view.filtered(), shown);
        // Only the first number follows the filter. "Disabled" with "tool" gives "1 / 4 packages ·
        // 2 disabled · User 0", though a single disabled app is shown.
        QCOMPARE(view.findChild<QLabel *>("counts")->text(),
                 QString("%1 / 4 packages · 2 disabled · User 0").arg(shown.size()));
        // In Chinese the page redraws while the stored filter keeps matching.
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        auto *combo = view.findChild<QComboBox *>("typeFilter");
        // The item data keeps the English key that filtering uses, while the visible text is its
        // translation. Filtering by the visible text would break as soon as the language changes.
        QCOMPARE(combo->currentData().toString(), type);
        QCOMPARE(combo->currentText(), L(type));
        // The comparison above would also hold if both sides gave the English word, so this line
        // asks for a text that differs from the key. "All" is exempt.
        QVERIFY(type == "All" || combo->currentText() != type);
        QCOMPARE(view.filtered(), shown);
        QCOMPARE(view.findChild<QPushButton *>("selectAllShown")->text(), "全选当前显示");
    }

    // Picked IDs outlive a filter change; the batch acts on all of them, sorted.
    void selectAllShownThenDisableSelected()
    {
        statefulDevice();
        selectDevice();
        PackageManagerView view(model.get(), Pages::disableApps);
        model->loadPackages();
        QVERIFY(idle());
        // The user filter shows com.a and com.b, which are then picked. The system filter leaves
        // com.s alone on screen, so a batch that worked on visible rows would disable the wrong
        // app.
        view.setFilter("User");
        view.selectAllShown();
        view.setFilter("System");
        QCOMPARE(view.filtered(), QStringList{"com.s"});
        QCOMPARE(view.findChild<QLabel *>("pickedCount")->text(), "2 selected");
        auto *disable = view.findChild<QPushButton *>("disableSelected");
        QVERIFY(disable->isEnabled());
        disable->click();
        QVERIFY(idle());
        // The recorded calls also hold those made by loading the list, so the disable commands are
        // picked out before their number and order are compared.
        QList<QStringList> changes;
        for (const QStringList &call : adb->argumentLists()) {
            if (call.contains("disable-user"))
                changes << call;
        }
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).last(), "com.a");
        QCOMPARE(changes.at(1).last(), "com.b");
        QCOMPARE(model->frozenPackages(), set({"com.a", "com.b"}));
        QVERIFY(view.findChild<QLabel *>("batchReport")->isVisible() || !view.isVisible());
        QVERIFY(view.findChild<QLabel *>("batchReport")->text().startsWith("Disable apps: 2 succeeded / 0 failed"));
    }

    // The confirmation is for the device selected when it was asked.
    void uninstallConfirmation_data()
    {
        QTest::addColumn<QString>("selectedAtConfirmation");  // empty: none
        QTest::addColumn<bool>("runs");
        QTest::newRow("same device") << serial << true;
        QTest::newRow("A to B") << other << false;
        QTest::newRow("A to none") << "" << false;
    }

    void uninstallConfirmation()
    {
        QFETCH(QString, selectedAtConfirmation);
        QFETCH(bool, runs);
        statefulDevice();
        selectDevice();
        PackageManagerView view(model.get(), Pages::uninstallApps);
        model->loadPackages();
        QVERIFY(idle());
        // Counted after the load has finished, so the later comparison sees nothing but what the
        // confirmation caused: one more call, or none.
        const qsizetype before = adb->argumentLists().size();
        // Opens the question and returns while it is still open, which lets the test change the
        // selected device before it confirms.
        view.act("com.a", Action::Uninstall);
        QVERIFY(view.uninstallConfirmation());
        QCOMPARE(view.uninstallConfirmation()->text(), "Uninstall com.a? The app and its data will be deleted.");
        QCOMPARE(view.confirmUninstallButton()->text(), "Uninstall App and Data");
        // The table writes "no device" as an empty string, which has to become an empty optional
        // here; passing the string on would select a device with an empty serial.
        if (selectedAtConfirmation != serial)
            model->setSelected(selectedAtConfirmation.isEmpty() ? OptionalString() : OptionalString(selectedAtConfirmation));
        view.confirmUninstallButton()->click();
        // The dialog may go away only once the event loop has run, so this polls instead of
        // checking once.
        QTRY_VERIFY(!view.uninstallConfirmation());
        QVERIFY(idle());
        QCOMPARE(model->error().value_or(QString()), runs ? QString() : PackageManagerView::deviceChangedMessage());
        QCOMPARE(adb->argumentLists().size(), before + (runs ? 1 : 0));
        // Holds in each row, for different reasons: after the uninstall the app is gone, and after
        // a change of selection the model no longer lists the first device's packages.
        QCOMPARE(model->packages().contains("com.a"), false);
        if (runs)
            QCOMPARE(adb->argumentLists().last(), (QStringList{"-s", serial, "uninstall", "com.a"}));
    }

    // The export folder chooser stays open while things change. Its answer acts
    // on the apps and the device of the question, or on nothing; the report
    // counts what was written.
    void exportFolderWhileOpen_data()
    {
        QTest::addColumn<bool>("batch");
        // Names the event between question and answer; an empty text means that nothing happens.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QStringList>("exported");  // the apps whose folder was written
        QTest::addColumn<QString>("error");
        const QString changed = PackageManagerView::extractDeviceChangedMessage();
        QTest::newRow("one app") << false << "" << QStringList{"com.a"} << "";
        QTest::newRow("batch") << true << "" << QStringList{"com.a", "com.b"} << "";
        // com.c is picked after the question and must not be exported: the batch is fixed to the
        // IDs picked when the folder was asked for.
        QTest::newRow("batch, the picks change") << true << "picks" << QStringList{"com.a", "com.b"} << "";
        QTest::newRow("one app, another device selected") << false << "other" << QStringList{} << changed;
        QTest::newRow("batch, another device selected") << true << "other" << QStringList{} << changed;
        QTest::newRow("batch, the device leaves") << true << "leaves" << QStringList{} << changed;
        // An answer that meets a busy model is dropped and leaves no error behind, unlike a change
        // of device, which is reported.
        QTest::newRow("one app, another operation runs") << false << "busy" << QStringList{} << "";
        QTest::newRow("batch, another operation runs") << true << "busy" << QStringList{} << "";
        // The export still completes with the page destroyed, so the answer function must not
        // depend on the view being alive.
        QTest::newRow("batch, the page goes") << true << "page" << QStringList{"com.a", "com.b"} << "";
        // With the model gone the answer must do nothing at all. The error column has no effect in
        // this row, because the test returns before it would ask the model for one.
        QTest::newRow("one app, the model goes") << false << "model" << QStringList{} << "";
    }

    void exportFolderWhileOpen()
    {
        QFETCH(bool, batch);
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, exported);
        QFETCH(QString, error);
        QTemporaryDir destination;
        // Both devices hold the same apps: an export from the wrong one would succeed.
        adb->on({"-s", "*", "shell", "pm", "path", "*"}).out("package:/data/app/x/base.apk\n");
        adb->on({"-s", "*", "pull", "**"}).copies(QStringLiteral(NERAV_APK_FIXTURES "/plain.apk"));
        // "Read App List" waits for the test, holding busy.
        adb->on({"-s", serial, "shell", "am", "get-current-user"}).gatedStep("user", "0");
        adb->on({"-s", serial, "shell", "pm", "list", "**"}).out("package:com.a\npackage:com.b\npackage:com.c\n");
        selectDevice();
        fillList();
        // Replaces the four packages of fillList(). The third ID is there for the "picks" row,
        // which adds it to the selection after the question.
        model->setPackages({"com.a", "com.b", "com.c"});
        // Held by pointer so that the "page" row can destroy the view while its chooser is still
        // waiting for an answer.
        auto view = std::make_unique<PackageManagerView>(model.get(), Pages::extractApps);
        holdAnswers = true;
        if (batch) {
            view->act("com.a", Action::Pick);
            view->act("com.b", Action::Pick);
            view->extractSelected();
        } else {
            view->act("com.a", Action::Extract);
        }
        // Exactly one question, even for a batch of two apps; the whole batch goes into the one
        // folder chosen.
        QCOMPARE(held.size(), 1);
        QCOMPARE(asked.last().kind, FileChoosers::Kind::OpenFolder);
        QCOMPARE(asked.last().prompt, "Choose Export Location");

        if (meanwhile == "picks") {
            view->act("com.c", Action::Pick);
        } else if (meanwhile == "other") {
            model->setSelected(other);
        } else if (meanwhile == "leaves") {
            model->setDevices({Device{other, "device", "sdk", "Emulator"}});
        } else if (meanwhile == "busy") {
            model->loadPackages();
            QVERIFY(model->busy());
        } else if (meanwhile == "page") {
            view.reset();
        } else if (meanwhile == "model") {
            model.reset();
        }
        // Takes the reply out of the list and calls it with the chosen folder, which is the moment
        // the user would press OK.
        held.takeFirst()({destination.path()});
        // The gate opens only after the answer was given. Opened earlier, the load could finish
        // first and the answer would meet an idle model, which is a different case.
        if (meanwhile == "busy") {
            adb->openGate("user");
            QVERIFY(idle());
        }
        if (model)
            QVERIFY(idle());

        QStringList written;
        // An export folder's name starts with the package ID, followed by a dash. A folder
        // "com.a-x" counts as "com.a". Package IDs hold no dash, and QDir lists by name, so the
        // result comes out in the order of the expected list.
        for (const QString &name : QDir(destination.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            written << name.section(QLatin1Char('-'), 0, 0);
        QCOMPARE(written, exported);
        // Both devices would answer these commands, so a finished export proves nothing about its
        // source. The serial is the second argument, right after "-s", and is checked on each path
        // and pull call.
        for (const QStringList &call : adb->argumentLists()) {
            if (call.contains("pull") || call.contains("path"))
                QVERIFY2(call.at(1) == serial, qPrintable(call.join(' ')));
        }
        // In the "model" row there is no model left to ask for an error or a report; the missing
        // folders checked above are the whole result.
        if (!model)
            return;
        QCOMPARE(model->error().value_or(QString()), error);
        if (batch && !exported.isEmpty())
            QVERIFY2(model->batchReport().startsWith(
                         QString("Extract APKs: %1 succeeded / 0 failed").arg(exported.size())),
                     qPrintable(model->batchReport()));
    }

    void exportPackageList_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QByteArray>("written");
        // The search matches the IDs of camera and notes. The file holds one ID per line, in list
        // order, and ends with a newline.
        QTest::newRow("shown rows") << "example" << QByteArray("com.example.camera\ncom.example.notes\n");
        // An empty list still writes a file, holding a single newline.
        QTest::newRow("nothing shown") << "no such app" << QByteArray("\n");
    }

    void exportPackageList()
    {
        QFETCH(QString, search);
        QFETCH(QByteArray, written);
        QTemporaryDir folder;
        const QString path = folder.filePath("package-list.txt");
        PackageManagerView view(model.get(), Pages::inspectPackages);
        selectDevice();
        fillList();
        view.setSearch(search);
        answer = {path};
        view.exportPackages();
        QCOMPARE(asked.last().kind, FileChoosers::Kind::SaveFile);
        QCOMPARE(asked.last().proposedName, "package-list.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), written);
        QCOMPARE(model->error(), std::nullopt);
        // A failed write reports the error and leaves no file.
        answer = {folder.filePath("missing/list.txt")};
        view.exportPackages();
        QVERIFY(model->error());
        QVERIFY(!QFile::exists(folder.filePath("missing")));

        // The list written is the one shown when asked.
        model->setError(std::nullopt);
        // Removes the first export, so the content read below can only come from the new one.
        // QFile::remove also closes the file, still open from the read above, so the same object
        // can be opened again.
        QVERIFY(file.remove());
        holdAnswers = true;
        view.exportPackages();
        // After this the page shows com.android.settings alone. Had the list been gathered when
        // the answer came, the file would hold that ID instead of the two expected.
        view.setSearch("settings");
        held.takeFirst()({path});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), written);
    }

    // The list is a local file of text already shown: whatever runs or changes
    // while the chooser is open, the chosen file is written.
    void exportPackageListWhateverRuns_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("a backup holds busy") << "backup";
        QTest::newRow("another device selected") << "other device";
        QTest::newRow("the device went offline") << "offline";
    }

    void exportPackageListWhateverRuns()
    {
        QFETCH(QString, meanwhile);
        QTemporaryDir folder;
        QTemporaryDir destination;
        const QString path = folder.filePath("package-list.txt");
        PackageManagerView view(model.get(), Pages::inspectPackages);
        selectDevice();
        fillList();
        view.setSearch("example");
        holdAnswers = true;
        view.exportPackages();
        BackupManager *backups = model->backups();
        if (meanwhile == QLatin1String("backup")) {
            // Shell calls are held back, so the backup is still running, and the model busy, when
            // the chooser's answer arrives.
            adb->on({"-s", serial, "shell", "*"}).holdMs(-1);
            BackupProfile profile(serial, QStringLiteral("Phone"));
            profile.destination = destination.path();
            profile.folders = {QStringLiteral("/sdcard/DCIM")};
            QVERIFY(backups->save(profile));
            // Starts the profile as the manager has stored it, which is why it has to be saved
            // first.
            backups->start(backups->profiles().first());
            QVERIFY(backups->running());
            QVERIFY(model->busy());
        } else if (meanwhile == QLatin1String("other device")) {
            model->setSelected(other);
        } else {
            // Lists the same serial again, now offline and still selected, so this row changes the
            // state of the device and not the selection.
            selectDevice(QStringLiteral("offline"));
        }
        held.takeFirst()({path});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("com.example.camera\ncom.example.notes\n"));
        QCOMPARE(model->error(), std::nullopt);
        // Ends the held backup before the function returns. Otherwise it would outlive the
        // temporary destination folder and still be running when the fixture is torn down.
        if (backups->running()) {
            backups->cancel();
            QVERIFY(waitUntil([&] { return !backups->running() && idle(); }));
        }
    }

    void apkDetails()
    {
        // With the lookup of localized names off, the label stays an unresolved resource
        // reference, which the checks on "@0x" and the hint below depend on.
        AppSettings::store().setValue(QLatin1String(APKParser::localizedNamesKey), false);
        PackageManagerView view(model.get(), Pages::inspectPackages);
        answer = {QStringLiteral(NERAV_APK_FIXTURES "/labels.apk")};
        auto *details = view.findChild<QGroupBox *>("apkDetails");
        QVERIFY(details->isHidden());
        // The same package ID as in the fixture APK, so the page finds the inspected app among the
        // installed ones and shows its notice.
        model->setPackages({"com.nerav.fixture.labels"});
        view.findChild<QPushButton *>("inspectLocalAPK")->click();
        QCOMPARE(asked.last().kind, FileChoosers::Kind::OpenFile);
        QCOMPARE(asked.last().nameFilter, "APK (*.apk *.APK)");
        // The APK is read after the click returns, so the details can be compared only once the
        // model is idle again.
        QVERIFY(idle());
        QVERIFY(!details->isHidden());
        QCOMPARE(view.findChild<QLabel *>("apkFilename")->text(), "labels.apk");
        QStringList values;
        // The value labels share one object name and are told apart by position: package ID, then
        // version, then label.
        for (QLabel *label : details->findChildren<QLabel *>("detailValue"))
            values << label->text();
        QCOMPARE(values.mid(0, 2), (QStringList{"com.nerav.fixture.labels", "1.2.3 / 42"}));
        QVERIFY(values.at(2).startsWith("@0x"));
        // Each detail reads as its title holding its value.
        const QMultiMap<QString, QStringList> groups = accessibleGroups(details);
        QCOMPARE(groups.values("Package ID"), QList<QStringList>{QStringList({"Package ID", values.at(0)})});
        QCOMPARE(groups.values("Version Name / Code"),
                 QList<QStringList>{QStringList({"Version Name / Code", values.at(1)})});
        // One accessible group for each value, plus one for the surrounding box. A value that
        // lacked its group, or a stray extra group, would change the sum.
        QCOMPARE(groups.size(), values.size() + 1);  // the rows and the box itself
        QVERIFY(!view.findChild<QLabel *>("unresolvedLabel")->isHidden());
        QVERIFY(!view.findChild<QLabel *>("installedOnDevice")->isHidden());
    }

    // Labels and other texts from APKs and devices cannot disguise themselves:
    // their direction controls show as markers in the row, the details and the
    // question, a row stays one line whatever the label, and the exported list
    // keeps the text as it was read.
    void apkTextsShowTheirControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right-to-left override") << QStringLiteral("Safe\u202Eexe.txt") << "Safe<U+202E>exe.txt";
        QTest::newRow("isolates") << QStringLiteral("\u2066a\u2067b\u2068c\u2069")
                                  << "<U+2066>a<U+2067>b<U+2068>c<U+2069>";
        QTest::newRow("embeddings") << QStringLiteral("\u202Aa\u202Bb\u202C\u202D")
                                    << "<U+202A>a<U+202B>b<U+202C><U+202D>";
        // Line breaks are not direction controls, so they stay in the accessible text, the details
        // and the question. Only the painted row has to flatten them.
        QTest::newRow("newlines") << "Two\nLines\n" << "Two\nLines\n";
        // Too long for a 900 pixel row, so it tests eliding, overflow beyond the row and the
        // minimum width of the page.
        QTest::newRow("10,000 characters") << QString(10000, u'W') << QString(10000, u'W');
    }

    void apkTextsShowTheirControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        const QString id = QStringLiteral("com.example.app");
        PackageManagerView view(model.get(), Pages::inspectPackages);
        view.resize(900, 700);
        selectDevice();
        model->setPackages({id});
        model->setPackageUserID(0);
        model->setAppNames({{id, text}});

        // The row, as painted and as read aloud.
        const QModelIndex row = rowOf(view, id);
        // The accessible text carries the whole label, even the one of 10,000 characters;
        // shortening applies to painting alone.
        QCOMPARE(row.data(Qt::AccessibleTextRole).toString(), shown + ", " + id);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 900, view.list()->rowDelegate()->rowHeight(view.list()->font()));
        option.font = view.list()->font();
        option.palette = view.palette();
        option.widget = view.list();
        TextRecorder recorder;
        {
            // The painter lives in its own block so that it has finished before the recorded texts
            // are read.
            QPainter painter(&recorder);
            view.list()->rowDelegate()->paint(&painter, option, row);
        }
        const QString name = recorder.texts.value(0);
        // Joins all painted texts, so a direction control in another part of the row is caught as
        // well as one in the name.
        QVERIFY2(!holdsDirectionControl(recorder.texts.join(u' ')), qPrintable(recorder.texts.join(u'|')));
        QVERIFY2(!name.contains(u'\n'), qPrintable(name));
        // Short labels must be painted in full. Both sides are simplified, so "Two\nLines\n" is
        // compared as "Two Lines". The long label must still begin with its own text but come out
        // shorter than 200 characters.
        if (shown.size() < 100)
            QCOMPARE(name.simplified(), shown.simplified());
        else
            QVERIFY2(name.startsWith(u'W') && name.size() < 200, qPrintable(name));
        QCOMPARE(recorder.texts.value(1), id);
        // Nothing of it lands outside the row.
        QImage image(option.rect.width() + 200, option.rect.height() * 4, QImage::Format_ARGB32);
        // The image is 200 pixels wider than the row and four rows high. A transparent ground
        // makes a painted pixel recognizable by its alpha alone.
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            // Draws the row in the second band, leaving one row height free above it and two
            // below, so overflow shows in either direction.
            painter.translate(0, option.rect.height());
            view.list()->rowDelegate()->paint(&painter, option, row);
        }
        int outside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The row covers y from one row height up to, but not including, two. At a height
                // of 60 that is 60 to 119; a pixel that is not fully transparent elsewhere counts
                // as overflow.
                const bool inRow = x < option.rect.width() && y >= option.rect.height() && y < 2 * option.rect.height();
                if (!inRow && qAlpha(image.pixel(x, y)) != 0)
                    ++outside;
            }
        }
        QCOMPARE(outside, 0);

        // The details of an APK that says the same, the page no wider for it.
        const int pageWidth = view.minimumSizeHint().width();
        // The same text serves as label and version name, since both come from the APK and both
        // are shown in the details.
        APKMetadata apk;
        apk.package = id;
        apk.label = text;
        apk.versionName = text;
        apk.versionCode = QStringLiteral("7");
        model->setApkMetadata(apk);
        QStringList values;
        for (QLabel *label : view.findChild<QGroupBox *>("apkDetails")->findChildren<QLabel *>("detailValue"))
            values << label->text();
        // Version name and code share one value, so the first row of the table reads
        // "Safe<U+202E>exe.txt / 7".
        QCOMPARE(values.value(1), shown + " / 7");
        QCOMPARE(values.value(2), shown);
        // The minimum width was taken before the details were filled. If a value could not wrap or
        // shrink, 10,000 characters would force the page wider.
        QCOMPARE(view.minimumSizeHint().width(), pageWidth);

        // The question and the exported list, for an ID that says the same
        // (read IDs hold only letters, digits, dots and underscores; the page
        // does not count on it).
        const bool cut = text.size() > 40;
        // Only the row of 10,000 letters exceeds 40 characters and is cut. It holds no direction
        // controls, so cutting text and shown at the same place gives the same string; with
        // markers in it, the two cuts would no longer correspond.
        const QString oddID = QStringLiteral("com.x") + (cut ? text.left(40) : text);
        model->setPackages({oddID});
        view.act(oddID, Action::Uninstall);
        QVERIFY(view.uninstallConfirmation());
        const QString question = view.uninstallConfirmation()->text();
        QVERIFY2(question.startsWith("Uninstall com.x" + (cut ? shown.left(40) : shown) + "? "),
                 qPrintable(question));
        QVERIFY2(!holdsDirectionControl(question), qPrintable(question));
        // Declines the uninstall, so the odd ID stays in the list for the export that follows.
        view.uninstallConfirmation()->reject();
        QTRY_VERIFY(!view.uninstallConfirmation());
        QTemporaryDir folder;
        answer = {folder.filePath("package-list.txt")};
        view.exportPackages();
        QFile file(answer.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file holds the ID itself and not its markers: U+202E is written as its UTF-8 bytes
        // E2 80 AE. A tool that reads the list needs the real ID.
        QCOMPARE(file.readAll(), (oddID + u'\n').toUtf8());
    }

    // --- App name options ----------------------------------------------------------

    void nameOptionsEnableRules_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("ready, list loaded") << "ready" << true;
        QTest::newRow("no list") << "no list" << false;
        QTest::newRow("busy") << "busy" << false;
        QTest::newRow("unauthorised") << "unauthorized" << false;
    }

    // Fetching needs an authorized device, a loaded list and a model that is not busy. Each
    // disabled row breaks just one of these, so a failing row names the condition that was lost.
    void nameOptionsEnableRules()
    {
        QFETCH(QString, situation);
        QFETCH(bool, enabled);
        AppNameOptions options(model.get(), true);
        QVERIFY(options.toggle()->isChecked());  // a fresh installation
        QVERIFY(options.showsDeviceList());
        selectDevice(situation == "unauthorized" ? "unauthorized" : "device");
        if (situation != "no list")
            model->setPackages({"com.a"});
        model->setBusy(situation == "busy");
        QCOMPARE(options.fetchButton()->isEnabled(), enabled);
        QVERIFY(options.stopButton()->isHidden());
        // The flag was set by hand, so no operation will finish and clear it; it is taken back
        // here.
        model->setBusy(false);
    }

    void installPageForm()
    {
        // Stored before the options are built, because the toggle's first state is read from the
        // setting.
        AppSettings::store().setValue(QLatin1String(APKParser::localizedNamesKey), false);
        AppNameOptions options;
        QVERIFY(!options.toggle()->isChecked());
        // Built without a model, the form has no device list, and fetchButton() returns null, so
        // callers have to check it.
        QVERIFY(!options.fetchButton() && !options.showsDeviceList());
        options.toggle()->click();
        QCOMPARE(AppSettings::store().value(QLatin1String(APKParser::localizedNamesKey)).toBool(), true);
        QCOMPARE(options.findChildren<QPushButton *>().size(), 0);
    }

    // Switching the setting off hides the controls at once and stops the lookup.
    void switchingOffStopsTheLookup()
    {
        // Holds the lookup at its first path request. The gate is never opened in this test, so
        // the lookup can end only by being stopped.
        adb->on({"-s", serial, "shell", "pm", "path", "*"}).gatedStep("path", "package:/data/app/a/base.apk\n");
        selectDevice();
        model->setPackages({"com.a", "com.b"});
        AppNameOptions options(model.get(), true);
        options.fetchButton()->click();
        QVERIFY(model->fetchingNames());
        QVERIFY(!options.stopButton()->isHidden());
        QVERIFY(!options.fetchButton()->isEnabled());
        // Waits until a command has reached adb. Switching off earlier might stop a lookup that
        // had not yet begun its work on the device.
        QVERIFY(waitUntil([this] { return !adb->argumentLists().isEmpty(); }));
        options.toggle()->click();
        QVERIFY(!options.showsDeviceList());
        // The controls vanish at once, but the running lookup winds down a little later, so its
        // end is polled for.
        QVERIFY(waitUntil([this] { return !model->fetchingNames(); }));
        QCOMPARE(model->nameProgress(), "App name lookup stopped");
        QCOMPARE(AppSettings::store().value(QLatin1String(APKParser::localizedNamesKey)).toBool(), false);
    }

    // --- The list from the keyboard and for assistive technology -------------------

    void rowsFromTheKeyboard()
    {
        statefulDevice();
        selectDevice();
        PackageManagerView view(model.get(), Pages::inspectPackages);
        model->loadPackages();
        QVERIFY(idle());
        auto *list = view.list();
        // The keys act on the current row, so it has to be set before the first key press.
        list->setCurrentIndex(rowOf(view, "com.b"));
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(view.picked(), QSet<QString>{"com.b"});
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), "com.b");
        // Runs a real disable through the fake device, so the model must be idle before its status
        // and its disabled set are compared.
        QTest::keyClick(list, Qt::Key_D, Qt::ControlModifier);
        QVERIFY(idle());
        QCOMPARE(model->status(), "Disable App: done");
        QCOMPARE(model->frozenPackages(), set({"com.b"}));
        QTest::keyClick(list, Qt::Key_Delete);
        QVERIFY(view.uninstallConfirmation());
        // Declining keeps com.b installed; the context menu below is built for that row.
        view.uninstallConfirmation()->reject();
        QTRY_VERIFY(!view.uninstallConfirmation());

        // The same actions in the row's context menu, with the row's state.
        std::unique_ptr<QMenu> menu(list->menuFor(rowOf(view, "com.b"), nullptr));
        QStringList texts;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        // The second entry reads "Enable" because the app was disabled by the shortcut above, and
        // the last entry is checked because Space picked the row.
        QCOMPARE(texts, (QStringList{"Copy", "Enable", "Extract", "Uninstall", "Select for batch operation"}));
        QVERIFY(menu->actions().last()->isChecked());
        // The menu is built anew, since its entries take their state when it is created. While
        // busy, copying an ID still works because it needs no device, but enabling does not.
        model->setBusy(true);
        std::unique_ptr<QMenu> busyMenu(list->menuFor(rowOf(view, "com.b"), nullptr));
        QVERIFY(busyMenu->actions().at(0)->isEnabled());
        QVERIFY(!busyMenu->actions().at(1)->isEnabled());
        model->setBusy(false);
    }

    // Unpicked through an ID of the picked set itself: the set lets go of that
    // string as it takes it out, and its row is still told.
    void unpickWithAPickedID()
    {
        PackageManagerView view(model.get(), Pages::inspectPackages);
        fillList();
        // Built at run time: the picked set alone holds this string.
        view.act(QString::fromLatin1("com.example.camera"), Action::Pick);
        const QModelIndex camera = rowOf(view, "com.example.camera");
        QVERIFY(camera.data(PackageList::PickedRole).toBool());
        // Starts listening after the pick, so the one signal expected below belongs to the unpick.
        QSignalSpy told(view.filterModel(), &QAbstractItemModel::dataChanged);
        // Passes a reference to the string stored inside the set that act() changes. Code that
        // used the ID after removing it from the set would read a destroyed string.
        view.act(*view.picked().cbegin(), Action::Pick);
        QVERIFY(view.picked().isEmpty());
        QVERIFY(!camera.data(PackageList::PickedRole).toBool());
        QCOMPARE(told.size(), 1);
        QCOMPARE(told.first().at(0).value<QModelIndex>(), camera);
    }

    void rowsForAssistiveTechnology()
    {
        PackageManagerView view(model.get(), Pages::inspectPackages);
        fillList();
        const QModelIndex camera = rowOf(view, "com.example.camera");
        QCOMPARE(camera.data(Qt::AccessibleTextRole).toString(), "Snap Cam, com.example.camera");
        // Without a name the ID stands alone; it is not spoken twice.
        QCOMPARE(rowOf(view, "com.example.notes").data(Qt::AccessibleTextRole).toString(), "com.example.notes");
        QCOMPARE(rowOf(view, "org.system.frozen").data(Qt::AccessibleDescriptionRole).toString(), "System App · Disabled");

        // A new name changes its row alone.
        auto *source = view.filterModel()->sourceModel();
        // Watches the source model and not the filter, so the row numbers below are those of the
        // full list. A reset would also refresh the name, but would cost a screen reader its place
        // in the list, so none may occur.
        QSignalSpy changed(source, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(source, &QAbstractItemModel::modelReset);
        StringMap names = model->appNames();
        // A name that contains markup must be read out literally, with its tags as plain
        // characters.
        names.insert("com.example.notes", "Notes <b>x</b>");
        model->setAppNames(names);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(changed.count(), 1);
        // com.example.notes is the third of the four packages, hence row 2. First and last changed
        // row are equal, so a single row was announced.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 2);
        QCOMPARE(rowOf(view, "com.example.notes").data(Qt::AccessibleTextRole).toString(),
                 "Notes <b>x</b>, com.example.notes");
    }
};

// Supplies main() with an application object, which the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(PackagePagesTest)
#include "tst_packagepages.moc"
