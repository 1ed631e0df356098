/*
 * Exercises ToolSettings and what depends on it: an edit is written to AppSettings at once, and
 * other open views, the main window and AppModel have to follow. init gives each test its own
 * settings and temporary folder, where tool() puts small scripts in place of adb and fastboot, and
 * fixes the preferred language to English. The language applies to the whole process, so tests
 * that switch it return to English or to the system choice before they end.
 */
#include "ADBError.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "BackupTray.h"
#include "FakeAdb.h"
#include "FileChoosers.h"
#include "MainWindow.h"
#include "NeravApplication.h"
#include "QtTranslations.h"
#include "TestSupport.h"
#include "ToolPaths.h"
#include "ToolSettings.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Builds the message expected for a tool that was not found. Both placeholders take the same name,
// so notFound("adb") mentions adb as the missing executable and again as the one to select.
QString notFound(const QString &name)
{
    return QStringLiteral("Could not find an executable %1 . In Settings, select the Android SDK platform-tools "
                          "executable for %2.")
        .arg(name, name);
}

} // namespace

class SettingsTest : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init can build both afresh for each test and cleanup can release
    // them before the next one.
    std::unique_ptr<IsolatedSettings> settings;
    std::unique_ptr<QTemporaryDir> folder;

    // Reads the store on each call, so a test compares what was written and not what a widget
    // shows. A key that is not set gives an empty string, the same as a cleared one.
    static QString stored(const char *key) { return AppSettings::store().value(QLatin1String(key)).toString(); }

    // Ends the whole run when the name is unknown, so callers can use the result without a null
    // check. QVERIFY would not do here: it returns without a value, which a function with a result
    // cannot.
    template<typename T>
    static T *child(QWidget *widget, const char *name)
    {
        T *found = widget->findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    // Writes a script that just exits with 0 and returns its path. The parent folders are made
    // first, so "tools/adb" works in an empty temporary folder.
    QString tool(const QString &relative)
    {
        const QString path = folder->filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return writeScript(QFileInfo(path).absolutePath(), QFileInfo(path).fileName(), QStringLiteral("exit 0\n"));
    }

private Q_SLOTS:
    void init()
    {
        settings = std::make_unique<IsolatedSettings>();
        folder = std::make_unique<QTemporaryDir>();
        // The "system" choice depends on this list; without it the expected texts would vary with
        // the language of the machine.
        AppLanguage::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("en")}; });
    }

    void cleanup()
    {
        folder.reset();
        settings.reset();
    }

    void languagePickerRedrawsEveryWindow()
    {
        // Stored before the model is built, so that the window does not come up behind the risk
        // sheet.
        AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
        FakeAdb adb;
        AppModel model(adb.path(), false);
        MainWindow window(&model);
        ToolSettings page;
        // A second view of the same settings, to see that a choice made in one reaches the other.
        ToolSettings other;
        auto *picker = child<QComboBox>(&page, "languagePicker");
        QCOMPARE(picker->currentData().toString(), QStringLiteral("system"));
        QCOMPARE(picker->itemText(0), QStringLiteral("System Default"));

        // The entry is found by its language code, so this step does not depend on the order of
        // the list.
        picker->setCurrentIndex(picker->findData(QStringLiteral("zh-Hans")));
        QCOMPARE(stored("appLanguage"), QStringLiteral("zh-Hans"));
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("pageTitle"))->text(), L(QStringLiteral("Home")));
        // The comparison above would also hold if the lookup returned its English key, so this one
        // makes sure the title really changed.
        QVERIFY(window.findChild<QLabel *>(QStringLiteral("pageTitle"))->text() != QStringLiteral("Home"));
        QCOMPARE(window.findChild<QListWidget *>(QStringLiteral("pages"))->item(6)->text(), QStringLiteral("设置"));
        QCOMPARE(child<QPushButton>(&page, "checkPaths")->text(), QStringLiteral("检查路径"));
        QCOMPARE(picker->itemText(0), QStringLiteral("跟随系统"));
        // The language names stay as written.
        QCOMPARE(picker->itemText(1), QStringLiteral("简体中文"));
        QCOMPARE(picker->itemText(2), QStringLiteral("English"));
        // Another open settings view shows the same choice.
        QCOMPARE(child<QComboBox>(&other, "languagePicker")->currentData().toString(), QStringLiteral("zh-Hans"));

        // Index 2 is English, as the item texts above have shown. The change now runs the other
        // way, from the second view to the first.
        child<QComboBox>(&other, "languagePicker")->setCurrentIndex(2);
        QCOMPARE(stored("appLanguage"), QStringLiteral("en"));
        QCOMPARE(picker->currentData().toString(), QStringLiteral("en"));
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Home"));
        QCOMPARE(child<QPushButton>(&page, "checkPaths")->text(), QStringLiteral("Check Paths"));

        // The system choice resolves to English through the provider set in init, so the interface
        // is left in English.
        picker->setCurrentIndex(0);
        QCOMPARE(stored("appLanguage"), QStringLiteral("system"));
    }

    // Qt's own file chooser, opened as the application opens it, speaks the
    // interface language and follows it when it changes.
    void qtDialogsFollowTheLanguage()
    {
        const QString catalogue = QtTranslations::catalogue(QStringLiteral("zh-Hans"));
        if (!QFileInfo::exists(catalogue))
            QSKIP(qPrintable(QStringLiteral("Qt's Chinese catalogue %1 is not installed (Debian: "
                                            "qt6-translations-l10n, which scripts/install-deps installs)")
                                 .arg(catalogue)));
        // What the chooser shows: labels, buttons, tool tips and menu entries,
        // without their mnemonics.
        const auto shown = [](QFileDialog *dialog) {
            QStringList texts{dialog->windowTitle()};
            for (const QLabel *label : dialog->findChildren<QLabel *>())
                texts << label->text();
            for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
                texts << button->text() << button->toolTip();
            for (const QAction *action : dialog->findChildren<QAction *>())
                texts << action->text();
            // A button's "&Open" becomes "Open", so it can be matched as a whole text.
            texts.replaceInStrings(QStringLiteral("&"), QString());
            // Sets let the checks below ask for common, missing and contained texts directly.
            return QSet<QString>(texts.cbegin(), texts.cend());
        };
        // Matched as whole texts: in Chinese none of them may appear, in English all of them must.
        const QSet<QString> english{"Look in:", "File name:", "Files of type:", "Open", "Cancel",
                                    "Detail View", "List View", "Back", "Create New Folder"};
        AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        // This flag belongs to the whole process, so it is saved here and put back once the
        // application object is gone.
        const bool quitOnClose = QApplication::quitOnLastWindowClosed();
        {
            // The order of these declarations matters: locals are destroyed in reverse, so the
            // application goes before the model it points to, and the model before the adb it was
            // given.
            const BackupTray::Decided noTray(false);
            FakeAdb adb;
            AppModel model(adb.path(), false);
            NeravApplication application(&model);
            FileChoosers::Request request;
            request.folder = folder->path();
            bool answered = false;
            // The call returns while the chooser is still open; the answer comes later through the
            // callback, which leaves time to inspect the dialog.
            FileChoosers::standard()(request, application.mainWindow(),
                                     [&answered](const QStringList &) { answered = true; });
            auto *dialog = application.mainWindow()->findChild<QFileDialog *>();
            QVERIFY(dialog);
            // The dialog was created while Chinese was set, so it must not contain any of the
            // English texts from the start.
            QCOMPARE(shown(dialog) & english, QSet<QString>());

            AppLanguage::setSetting(QStringLiteral("en"));
            // The open dialog may need the event loop to take up new texts, hence the wait. On
            // failure the message lists the English texts still missing.
            QVERIFY2(waitUntil([&] { return shown(dialog).contains(english); }),
                     qPrintable((english - shown(dialog)).values().join(QStringLiteral(", "))));
            AppLanguage::setSetting(QStringLiteral("zh-Hans"));
            QVERIFY(waitUntil([&] { return (shown(dialog) & english).isEmpty(); }));
            dialog->reject();
            // Cancelling has to answer as well, and before reject() returns, since nothing waits
            // here.
            QVERIFY(answered);
        }
        QApplication::setQuitOnLastWindowClosed(quitOnClose);
        AppLanguage::setSetting(QStringLiteral("en"));
    }

    // A configured path is the only candidate, even with an adb on PATH.
    void checkReport_data()
    {
        QTest::addColumn<QString>("adbSetting");
        QTest::addColumn<QString>("fastbootSetting");
        QTest::addColumn<QString>("report");  // "@" stands for the temporary folder
        QTest::newRow("files") << "@/tools/adb" << "@/tools/fastboot" << "adb: @/tools/adb\nfastboot: @/tools/fastboot";
        // A trailing slash makes no difference: "@/tools/" gives "@/tools/fastboot", without a
        // doubled slash.
        QTest::newRow("folder gets the name added") << "@/tools" << "@/tools/" << "adb: @/tools/adb\nfastboot: @/tools/fastboot";
        QTest::newRow("blanks trimmed") << " \t@/tools/adb  " << "\n@/tools\n" << "adb: @/tools/adb\nfastboot: @/tools/fastboot";
        // HOME is pointed at the temporary folder during the check, so "~/tools/adb" comes out as
        // "@/tools/adb".
        QTest::newRow("tilde is the home folder") << "~/tools/adb" << "~/tools" << "adb: @/tools/adb\nfastboot: @/tools/fastboot";
        // "@/path/adb" could be found through PATH but must not replace the configured file. The
        // empty fastboot setting does search PATH, where there is no fastboot.
        QTest::newRow("missing file, adb on PATH") << "@/elsewhere/adb" << "" << notFound("adb") + '\n' + notFound("fastboot");
        QTest::newRow("folder without the tool") << "@/empty" << "@/empty" << notFound("adb") + '\n' + notFound("fastboot");
        // The PATH folder holds adb alone, so one search succeeds and the other gives the message.
        QTest::newRow("empty: PATH is searched") << "" << "" << "adb: @/path/adb\n" + notFound("fastboot");
    }

    void checkReport()
    {
        QFETCH(QString, adbSetting);
        QFETCH(QString, fastbootSetting);
        QFETCH(QString, report);
        // This folder is absolute, so unlike HOME and PATH it cannot be redirected; a tool in it
        // would change the expected report.
        if (QFileInfo(QStringLiteral("/usr/local/bin/adb")).exists() || QFileInfo(QStringLiteral("/usr/local/bin/fastboot")).exists())
            QSKIP("a platform tool in /usr/local/bin comes before PATH");
        tool(QStringLiteral("tools/adb"));
        tool(QStringLiteral("tools/fastboot"));
        tool(QStringLiteral("path/adb"));
        QDir().mkpath(folder->filePath(QStringLiteral("empty")));
        // Resolves symbolic links, so settings, environment and expected report all spell the
        // folder the same way.
        const QString root = QDir(folder->path()).canonicalPath();
        const ScopedEnvironment home("HOME", root);
        // PATH is this one folder during the test, which keeps tools installed on the machine out
        // of the search.
        const ScopedEnvironment path("PATH", root + QStringLiteral("/path"));

        // replace() changes the fetched string itself, so the comparison with the field below uses
        // the filled-in path.
        AppSettings::store().setValue(QStringLiteral("adbPath"), adbSetting.replace(u'@', root));
        AppSettings::store().setValue(QStringLiteral("fastbootPath"), fastbootSetting.replace(u'@', root));
        ToolSettings view;
        // Opening the page does not check anything; the report stays empty until the button is
        // pressed.
        QVERIFY(child<QLabel>(&view, "pathReport")->text().isEmpty());
        // The field shows the setting as stored, with its blanks and tilde; those are dealt with
        // only when the tool is looked up.
        QCOMPARE(child<QLineEdit>(&view, "adbPath")->text(), adbSetting);
        child<QPushButton>(&view, "checkPaths")->click();
        report.replace(u'@', root);
        QCOMPARE(child<QLabel>(&view, "pathReport")->text(), report);
        // As plain text, a path containing markup characters is shown literally and not rendered.
        QCOMPARE(child<QLabel>(&view, "pathReport")->textFormat(), Qt::PlainText);
    }

    void reportFollowsTheLanguage()
    {
        const QString adb = tool(QStringLiteral("tools/adb"));
        AppSettings::store().setValue(QStringLiteral("adbPath"), adb);
        // One tool is found and the other is not, so the report has a line of each kind: a path
        // and a message.
        AppSettings::store().setValue(QStringLiteral("fastbootPath"), folder->filePath(QStringLiteral("missing")));
        AppLanguage::setSetting(QStringLiteral("en"));
        ToolSettings view;
        // Checked once, in English. There is no second check after the switch, so the existing
        // report itself has to be shown in the new language.
        view.checkPaths();
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        // The path line is shown as found; the message is translated.
        QCOMPARE(view.report(), QStringLiteral("adb: ") + adb + u'\n'
                                    + QStringLiteral("找不到可执行的 fastboot。请在设置中选择 Android SDK platform-tools 内的 fastboot。"));
        AppLanguage::setSetting(QStringLiteral("en"));
    }

    // The texts name a bundled copy only where the installation carries one;
    // otherwise they say where the tools are looked for.
    void textsFollowWhatIsBundled_data()
    {
        // The two flags act separately: platformTools decides the body and scrcpy decides the
        // note. The rows with just one flag set catch a mix-up between them.
        QTest::addColumn<bool>("platformTools");
        QTest::addColumn<bool>("scrcpy");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("note");
        const QString bundledBody = QStringLiteral("ADB is bundled. Leave the path blank to use it, or select another adb "
                                                   "executable. Changes take effect on the next operation.");
        const QString fastboot =
            QStringLiteral("Fastboot path configuration is available; firmware flashing is not supported. ");
        // Every folder looked in, in order.
#if defined(Q_OS_MACOS)
        const QString macOS = QStringLiteral(" Requires macOS 13 or later.");
        const QString macOSChinese = QStringLiteral("需要 macOS 13 或更高版本。");
        const QString folders = QStringLiteral("in the Android SDK folder, then the folders of PATH");
        // The tool's name stands inside the Chinese phrase, so it needs a placeholder; in English
        // the name comes before the phrase and is joined on outside.
        const QString foldersChinese = QStringLiteral("先在 Android SDK 文件夹中查找 %1，再在 PATH 的各个文件夹中查找");
#else
        // Empty here, so the same concatenations below serve every platform.
        const QString macOS;
        const QString macOSChinese;
        const QString folders = QStringLiteral("in the Android SDK folder, then /usr/local/bin, then the folders of PATH");
        const QString foldersChinese =
            QStringLiteral("先在 Android SDK 文件夹中查找 %1，再在 /usr/local/bin 中查找，然后在 PATH 的各个文件夹中查找");
#endif
        const QString searchedBody = QStringLiteral("Leave the path blank to look for adb ") + folders
            + QStringLiteral(", or select an adb executable. Changes take effect on the next operation.");
        const QString bundledNote = fastboot + QStringLiteral("Screen mirroring uses bundled scrcpy by default.") + macOS;
        const QString searchedNote =
            fastboot + QStringLiteral("Screen mirroring looks for scrcpy ") + folders + QStringLiteral(".") + macOS;
        QTest::newRow("both bundled") << true << true << "en" << bundledBody << bundledNote;
        QTest::newRow("nothing bundled") << false << false << "en" << searchedBody << searchedNote;
        QTest::newRow("only platform tools") << true << false << "en" << bundledBody << searchedNote;
        QTest::newRow("only scrcpy") << false << true << "en" << searchedBody << bundledNote;
        QTest::newRow("nothing bundled, Chinese")
            << false << false << "zh-Hans"
            << QStringLiteral("路径留空时，") + foldersChinese.arg(QStringLiteral("adb"))
                   + QStringLiteral("；也可选择一个 adb 可执行文件。更改将在下一次操作时生效。")
            << QStringLiteral("可配置 Fastboot 路径，但不支持刷写固件。投屏时") + foldersChinese.arg(QStringLiteral("scrcpy"))
                   + QStringLiteral("。") + macOSChinese;
    }

    void textsFollowWhatIsBundled()
    {
        QFETCH(bool, platformTools);
        QFETCH(bool, scrcpy);
        QFETCH(QString, language);
        QFETCH(QString, body);
        QFETCH(QString, note);
        AppLanguage::setSetting(language);
        // The flags are passed in, so the result does not depend on what lies beside the test
        // program.
        ToolSettings view(ToolPaths::Bundled{platformTools, scrcpy});
        QCOMPARE(child<QLabel>(&view, "toolsBody")->text(), body);
        QCOMPARE(child<QLabel>(&view, "toolsNote")->text(), note);
        AppLanguage::setSetting(QStringLiteral("en"));
    }

    // The installation's own folders decide: the test programs carry neither,
    // until a platform-tools folder appears beside them.
    void bundledCopiesAreTheApplicationsFolders()
    {
        const QString tools = QCoreApplication::applicationDirPath() + QStringLiteral("/platform-tools");
        // A folder left from before would make the checks that follow meaningless, and mkdir would
        // fail on it.
        QVERIFY(!QFileInfo::exists(tools));
        QCOMPARE(ToolPaths::bundled().platformTools, false);
        QCOMPARE(ToolPaths::bundled().scrcpy, false);
        if (!QDir().mkdir(tools))
            QSKIP("the test program's folder cannot be written");
        // Kept in a variable and checked only after the folder is removed: a failing QVERIFY
        // returns at once and would leave the folder behind for the next run.
        const bool seen = ToolPaths::bundled().platformTools;
        QVERIFY(QDir().rmdir(tools));
        QVERIFY(seen);
        // The answer follows the folder's removal, so it has to be looked up on each call and not
        // remembered.
        QVERIFY(!ToolPaths::bundled().platformTools);
    }

    void typingAndChoosingStoreAtOnce()
    {
        ToolSettings view;
        ToolSettings other;
        auto *adbField = child<QLineEdit>(&view, "adbPath");
        // Sent key by key with no Return and no change of focus, so the edit alone has to store
        // the path.
        QTest::keyClicks(adbField, QStringLiteral("/opt/sdk/adb"));
        QCOMPARE(stored("adbPath"), QStringLiteral("/opt/sdk/adb"));
        // The other open view shows it, so it never writes back a stale path.
        QCOMPARE(child<QLineEdit>(&other, "adbPath")->text(), QStringLiteral("/opt/sdk/adb"));

        QList<FileChoosers::Request> asked;
        FileChoosers::Answer pending;
        // Replaces the chooser while this object lives. The request is recorded and the answer
        // kept uncalled, so the test decides when the user replies and with what.
        const FileChoosers::Installed chooser(
            [&](const FileChoosers::Request &request, QWidget *, FileChoosers::Answer answer) {
                asked << request;
                pending = std::move(answer);
            });
        child<QPushButton>(&view, "chooseAdb")->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().kind, FileChoosers::Kind::OpenFile);
        QCOMPARE(asked.first().title, QStringLiteral("ADB path (optional)"));
        QCOMPARE(asked.first().folder, QStringLiteral("/opt/sdk"));  // where the current setting is
        // An empty list means cancelled; it must leave both the setting and the field as they
        // were, not clear them.
        pending({});  // cancelled
        QCOMPARE(stored("adbPath"), QStringLiteral("/opt/sdk/adb"));
        QCOMPARE(adbField->text(), QStringLiteral("/opt/sdk/adb"));

        child<QPushButton>(&view, "chooseFastboot")->click();
        QCOMPARE(asked.last().title, QStringLiteral("Fastboot path (optional)"));
        QVERIFY(asked.last().folder.isEmpty());  // nothing set yet
        pending({QStringLiteral("/chosen/fastboot")});
        QCOMPARE(stored("fastbootPath"), QStringLiteral("/chosen/fastboot"));
        QCOMPARE(child<QLineEdit>(&view, "fastbootPath")->text(), QStringLiteral("/chosen/fastboot"));
        QCOMPARE(child<QLineEdit>(&other, "fastbootPath")->text(), QStringLiteral("/chosen/fastboot"));
        // Choosing fastboot must not touch the adb path.
        QCOMPARE(stored("adbPath"), QStringLiteral("/opt/sdk/adb"));

        // Clearing the field is stored too, which brings back the search for adb.
        adbField->clear();
        QCOMPARE(stored("adbPath"), QString());

        // Answered after its view has gone, the choice still becomes the setting,
        // and the views still open show it.
        {
            ToolSettings gone;
            // The view is destroyed at the closing brace with its request still open, so the
            // answer below must not rely on it.
            child<QPushButton>(&gone, "chooseAdb")->click();
        }
        pending({QStringLiteral("/later/adb")});
        QCOMPARE(stored("adbPath"), QStringLiteral("/later/adb"));
        QCOMPARE(adbField->text(), QStringLiteral("/later/adb"));
    }

    // The model takes the adb path from the setting at each use.
    void modelUsesTheSettingAtOnce()
    {
        const QString adb = tool(QStringLiteral("tools/adb"));
        // Without a path of its own the model has to use the setting; the tests above pass the
        // fake adb's path instead.
        AppModel model(std::nullopt, false);
        ToolSettings view;
        // A folder is enough here as well: "tools" has to resolve to the script "tools/adb" inside
        // it.
        child<QLineEdit>(&view, "adbPath")->setText(folder->filePath(QStringLiteral("tools")));
        QCOMPARE(model.adbPath(), adb);
        child<QLineEdit>(&view, "adbPath")->setText(folder->filePath(QStringLiteral("nothing")));
        // The setting now names something that does not exist. The model has to throw, not keep
        // the path it found a moment ago.
        QVERIFY_THROWS_EXCEPTION(ADBError, model.adbPath());
    }
};

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
