/*
 * Drives the audit log panel, the ADB server panel and the diagnostics button as real widgets and
 * reads back what they show. The fixture gives each test a new model and a scripted adb. Log tests
 * fill the model's auditor with made-up commands, while button tests click and then check the adb
 * calls, the output or the files written. A panel is built after any selection, environment or
 * language it has to start with, and several tests then change the model to see the panel follow.
 */
#include "ADBServerPanel.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "AuditLogPanel.h"
#include "CommandAuditor.h"
#include "CompanionFormat.h"
#include "DiagnosticsExportButton.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {
const QString serial = QStringLiteral("R58M123");
}

class PanelsTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:

    // 25 commands, oldest first: three installs, the rest shell commands; every
    // other one names the device, every fifth failed.
    void fillLog(int count = 25)
    {
        // Starting 1000 seconds back keeps every entry in the past, even for the 500 that the
        // fullest test asks for at one second apart.
        const QDateTime start = QDateTime::currentDateTime().addSecs(-1000);
        for (int i = 0; i < count; ++i) {
            QStringList arguments;
            if (i < 3)
                arguments << "install" << QString("app%1.apk").arg(i);
            else
                arguments << "shell" << QString("getprop prop%1").arg(i);
            const QDateTime begun = start.addSecs(i);
            // Odd numbers name the device and multiples of 5 exit with 1. Among 0 to 24 that is 12
            // entries with a device and 5 failures; entry 5 has both, entry 4 neither. Changing
            // this pattern changes the counts expected in the tests below. The 250 ms duration is
            // what the rows show as 0.25 s.
            model->auditor()->record(arguments, i % 2 ? serial : QString(), i % 5 == 0 ? 1 : 0, begun,
                                     begun.addMSecs(250));
        }
    }

    QStringList shownCommands(AuditLogPanel &panel)
    {
        QStringList commands;
        for (int row = 0; row < panel.listModel()->rowCount(); ++row)
            commands << panel.listModel()->index(row).data().toString();
        return commands;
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

    // --- Audit log panel --------------------------------------------------------

    void auditFilter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("selectedOnly");
        QTest::addColumn<bool>("select");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("more");

        // The list stops at 20 rows while the count covers all 25 hits; the difference is what the
        // "more" caption announces.
        QTest::newRow("everything") << "" << false << false << 20 << "25 / 25 recorded commands" << true;
        QTest::newRow("query by command") << "INSTALL" << false << false << 3 << "3 / 25 recorded commands" << false;
        // No recorded command contains the word "package", so these three hits come from the
        // category given to the install commands.
        QTest::newRow("query by category") << "package" << false << false << 3 << "3 / 25 recorded commands"
                                           << false;
        QTest::newRow("query by device") << serial.toLower() << false << false << 12 << "12 / 25 recorded commands"
                                         << false;
        QTest::newRow("no hits") << "nothing like this" << false << false << 0 << "0 / 25 recorded commands"
                                 << false;
        // With no device selected the switch has nothing to compare with, so the whole log stays
        // visible.
        QTest::newRow("device only without a selection is no filter")
            << "" << true << false << 20 << "25 / 25 recorded commands" << true;
        QTest::newRow("device only hides commands without a device")
            << "" << true << true << 12 << "12 / 25 recorded commands" << false;
        // The two filters are combined: of the installs 0, 1 and 2 only number 1 names the device.
        QTest::newRow("device and query") << "install" << true << true << 1 << "1 / 25 recorded commands" << false;
    }

    void auditFilter()
    {
        QFETCH(QString, query);
        QFETCH(bool, selectedOnly);
        QFETCH(bool, select);
        fillLog();
        if (select) {
            model->setDevices({Device{serial, "device", "Pixel 7", "USB"}});
            model->setSelected(serial);
        }
        AuditLogPanel panel(model.get(), model->auditor());
        panel.selectedOnlySwitch()->setChecked(selectedOnly);
        QTest::keyClicks(panel.queryField(), query);

        QTEST(panel.listModel()->rowCount(), "rows");
        QTEST(panel.countText(), "count");
        QTEST(panel.showsMoreCaption(), "more");
        // The empty caption is about the log itself: a query without hits shows no rows but must
        // not claim that nothing was recorded.
        QVERIFY(!panel.showsEmptyCaption());
        // Export and clear depend on the whole log, not on the hits.
        QVERIFY(panel.exportButton()->isEnabled());
        QVERIFY(panel.clearButton()->isEnabled());

        const QStringList commands = shownCommands(panel);
        if (!commands.isEmpty() && query.isEmpty() && !select)
            QCOMPARE(commands.first(), QStringLiteral("shell \"getprop prop24\""));
        if (select) {
            // Every data row that selects a device also turns the switch on, so no entry of
            // another device or of none may be listed.
            for (int row = 0; row < panel.listModel()->rowCount(); ++row)
                QCOMPARE(panel.listModel()->entry(row).device, serial);
        }
    }

    void auditRows()
    {
        fillLog(6);
        AuditLogPanel panel(model.get(), model->auditor());
        AuditListModel *rows = panel.listModel();
        // Newest first: command 5 failed and names the device, command 4 succeeded without one.
        const QModelIndex failed = rows->index(0);
        QCOMPARE(failed.data().toString(), QStringLiteral("shell \"getprop prop5\""));
        QCOMPARE(failed.data(AuditListModel::ResultRole).toString(), QStringLiteral("1"));
        QCOMPARE(failed.data(AuditListModel::SucceededRole).toBool(), false);
        const AuditEntry &withDevice = rows->entry(0);
        QCOMPARE(failed.data(AuditListModel::DetailsRole).toString(),
                 CompanionFormat::timestamp(withDevice.date) + " · shell · 0.25 s · " + serial);

        const QModelIndex succeeded = rows->index(1);
        QCOMPARE(succeeded.data(AuditListModel::ResultRole).toString(), QStringLiteral("OK"));
        QCOMPARE(succeeded.data(AuditListModel::SucceededRole).toBool(), true);
        QCOMPARE(succeeded.data(AuditListModel::DetailsRole).toString(),
                 CompanionFormat::timestamp(rows->entry(1).date) + " · shell · 0.25 s");
    }

    void emptyLogRecordingAndClearing()
    {
        // The panel is built on an empty log and kept for the whole test, so each later check
        // shows that it follows the auditor's changes by itself.
        AuditLogPanel panel(model.get(), model->auditor());
        QVERIFY(panel.showsEmptyCaption());
        QVERIFY(!panel.exportButton()->isEnabled());
        QVERIFY(!panel.clearButton()->isEnabled());
        QCOMPARE(panel.countText(), QStringLiteral("0 / 0 recorded commands"));

        fillLog(2);
        QVERIFY(!panel.showsEmptyCaption());
        QCOMPARE(shownCommands(panel), (QStringList{"install app1.apk", "install app0.apk"}));
        const QDateTime now = QDateTime::currentDateTime();
        model->auditor()->record({"devices", "-l"}, QString(), 0, now, now);
        QCOMPARE(shownCommands(panel).first(), QStringLiteral("devices -l"));
        QVERIFY(panel.listView()->sizeHint().height() > 0);

        panel.clearButton()->click();
        QVERIFY(model->auditor()->entries().isEmpty());
        QVERIFY(panel.showsEmptyCaption());
        QCOMPARE(panel.listModel()->rowCount(), 0);
        QVERIFY(!panel.clearButton()->isEnabled());
        // Clearing must also hold beyond this object. The sync writes out pending settings first,
        // then a second auditor is constructed and must find no entries.
        AppSettings::store().sync();
        CommandAuditor reread;
        QVERIFY(reread.entries().isEmpty());
    }

    void auditPanelInChinese()
    {
        fillLog(1);
        AuditLogPanel panel(model.get(), model->auditor());
        // The language changes after the panel was built, so the count must not stay as first
        // composed. The exit code 1 of entry 0 is a number and needs no translation.
        AppLanguage::setSetting("zh-Hans");
        QCOMPARE(panel.countText(), "1 / 1 " + L("recorded commands"));
        QCOMPARE(panel.listModel()->index(0).data(AuditListModel::ResultRole).toString(), QStringLiteral("1"));
    }

    // A query typed over a full log replaces the rows of one list; no widgets are
    // made per keystroke. (The time per keystroke is measured by bench_ui.)
    void typingOverAFullLogReusesOneList()
    {
        fillLog(int(CommandAuditor::limit));
        QCOMPARE(model->auditor()->entries().size(), CommandAuditor::limit);
        QWidget window;
        auto *panel = new AuditLogPanel(model.get(), model->auditor(), &window);
        window.resize(900, 1400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Counted only once the window is exposed, so widgets created by showing it are not
        // mistaken for ones made by typing.
        const qsizetype widgets = panel->findChildren<QWidget *>().size();

        for (const QChar c : QStringLiteral("getprop prop49")) {
            QTest::keyClick(panel->queryField(), c.toLatin1());
            QCoreApplication::processEvents();
        }
        // Of prop3 to prop499, the text matches prop49 itself and prop490 to prop499, which makes
        // 11.
        QCOMPARE(panel->countText(), QStringLiteral("11 / 500 recorded commands"));
        QCOMPARE(panel->findChildren<QWidget *>().size(), widgets);
    }

    // Needs the model's audit export.
    void exportCallsTheModel()
    {
        fillLog(1);
        QTemporaryDir folder;
        const QString target = folder.filePath("audit.csv");
        // Answers the save request at once with the target path, so the file can be read right
        // after the click. The lambda holds the target by reference, so that string has to outlive
        // the export.
        model->setSavePanel([&](const QString &, const QString &, const AppModel::SaveAnswer &answer) { answer(target); });
        AuditLogPanel panel(model.get(), model->auditor());
        // This query hides the only entry, yet the export must still contain it: the whole log is
        // written, not the hits.
        panel.queryField()->setText("no hits at all");
        panel.exportButton()->click();
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.first(), QByteArray(AuditLog::csvHeader));
        // The header and one entry, with no line break at the end, which would add an empty third
        // part.
        QCOMPARE(lines.size(), 2);
        QVERIFY(model->output().startsWith("Exported 1 audit entry to "));
    }

    // --- ADB server panel and the diagnostics button -------------------------------

    void serverPanelState()
    {
        ADBServerPanel panel(model.get());
        model->setConnectionMessage(QString());
        QCOMPARE(panel.report(), QStringLiteral("No server information yet."));
        AppLanguage::setSetting("zh-Hans");
        QCOMPARE(panel.report(), L("No server information yet."));
        // Guards the check before it: if the translation were missing, both sides there would be
        // the same English text.
        QVERIFY(panel.report() != QStringLiteral("No server information yet."));

        // A report is shown as the model composed it.
        model->setConnectionMessage("ADB 1.0.41\nPort 5037 listeners: adb (pid 42)");
        QCOMPARE(panel.report(), QStringLiteral("ADB 1.0.41\nPort 5037 listeners: adb (pid 42)"));

        QVERIFY(panel.startButton()->isEnabled());
        // Busy blocks all three buttons, and the end of it frees them again without a new panel.
        // Withdrawing the risk acceptance is a separate condition that disables Stop although the
        // model is idle.
        model->setBusy(true);
        QVERIFY(!panel.startButton()->isEnabled());
        QVERIFY(!panel.stopButton()->isEnabled());
        QVERIFY(!panel.restartButton()->isEnabled());
        model->setBusy(false);
        QVERIFY(panel.restartButton()->isEnabled());
        model->setRiskAccepted(false);
        QVERIFY(!panel.stopButton()->isEnabled());
    }

    // The caption names the port adb's server uses, as the port report does.
    void serverCaptionNamesThePort_data()
    {
        QTest::addColumn<QString>("variable");  // null: unset
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("caption");
        const QString english = QStringLiteral("Stopping the server releases port %1 for other tools. Start or restart "
                                               "it before running further commands. Every server command is written "
                                               "to the audit log.");
        QTest::newRow("default port") << QString() << "en" << english.arg(5037);
        QTest::newRow("ANDROID_ADB_SERVER_PORT") << "6000" << "en" << english.arg(6000);
        // A value that is not a number falls back to 5037, as if the variable were unset.
        QTest::newRow("not a port") << "none" << "en" << english.arg(5037);
        QTest::newRow("Chinese")
            << "6000" << "zh-Hans"
            << QStringLiteral("停止服务会释放 6000 端口供其他工具使用。运行后续命令前，请先启动或重启服务。每条服务命令都会写入审计日志。");
    }

    void serverCaptionNamesThePort()
    {
        QFETCH(QString, variable);
        QFETCH(QString, language);
        QFETCH(QString, caption);
        // A null string from the data row becomes nullopt, which stands for an unset variable. The
        // object is named so that it lasts until the end of the test, and it comes before the
        // panel, whose caption depends on it.
        const ScopedEnvironment port("ANDROID_ADB_SERVER_PORT",
                                     variable.isNull() ? std::nullopt : std::optional<QString>(variable));
        AppLanguage::setSetting(language);
        ADBServerPanel panel(model.get());
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("caption"))->text(), caption);
    }

    void diagnosticsButtonState()
    {
        DiagnosticsExportButton button(model.get());
        QVERIFY(button.isEnabled());
        model->setBusy(true);
        QVERIFY(!button.isEnabled());
        model->setBusy(false);
        model->setRiskAccepted(false);
        QVERIFY(!button.isEnabled());
        makeModel(false);
        // The button has to start out disabled, not just become so after a change in the model.
        DiagnosticsExportButton locked(model.get());
        QVERIFY(!locked.isEnabled());
    }

    // Needs the model's server actions.
    void serverButtonsCallTheModel_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<QStringList>>("commands");
        QTest::newRow("start") << "start" << QList<QStringList>{{"start-server"}, {"version"}};
        QTest::newRow("stop") << "stop" << QList<QStringList>{{"kill-server"}};
        QTest::newRow("restart") << "restart" << QList<QStringList>{{"kill-server"}, {"start-server"}, {"version"}};
    }

    void serverButtonsCallTheModel()
    {
        QFETCH(QString, button);
        QFETCH(QList<QStringList>, commands);
        // Scripted replies: the version text supplies the 1.0.41 checked at the end, the device
        // list is empty, and everything else, such as start-server and kill-server, gets no
        // output.
        adb->on({"version"}).out("Android Debug Bridge version 1.0.41\nInstalled as /opt/adb\n");
        adb->on({"devices", "-l"}).out(deviceListText({}));
        adb->fallback().out("");
        ADBServerPanel panel(model.get());
        QPushButton *pressed = button == "start"  ? panel.startButton()
                               : button == "stop" ? panel.stopButton()
                                                  : panel.restartButton();
        pressed->click();
        // The click only begins the work. Waiting for both flags covers the commands and a device
        // refresh that may follow them.
        QVERIFY(waitUntil([&] { return !model->busy() && !model->refreshing(); }, 10000));
        // Only as many calls as the row lists are compared, so later ones, such as a device
        // listing, do not matter.
        QCOMPARE(adb->argumentLists().mid(0, commands.size()), commands);
        QVERIFY(model->output().contains(button == "stop" ? "ADB Unavailable" : "ADB 1.0.41"));
    }

    // Needs the model's diagnostics export.
    void diagnosticsButtonCallsTheModel()
    {
        adb->fallback().out("");
        QTemporaryDir downloads;
        model->setDownloadsFolder(downloads.path());
        DiagnosticsExportButton button(model.get());
        button.click();
        QVERIFY(waitUntil([&] { return !model->busy(); }, 10000));
        // The end of the folder's name is not fixed, so it is found by pattern; one click must
        // leave exactly one match.
        const QStringList folders = QDir(downloads.path()).entryList({"Nerav-Diagnostics-*"}, QDir::Dirs);
        QCOMPARE(folders.size(), 1);
        QVERIFY(QFile::exists(downloads.filePath(folders.first() + "/diagnostics.txt")));
    }
};

QTEST_MAIN(PanelsTest)
#include "tst_panels.moc"
