/*
 * Tests the application shell and the operation output panel with real widgets, a model rebuilt
 * for each test and a scripted adb process. The quitting test starts a log stream, ends the event
 * loop in one of four ways and then checks that the child process is gone. The other tests change
 * the model or the language and read the result back from the widgets. Child widgets are found by
 * object name, so renaming one in the interface breaks these tests.
 */
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "LogStream.h"
#include "MainWindow.h"
#include "NeravApplication.h"
#include "OperationOutput.h"
#include "ProcessRegistry.h"
#include "RiskSheet.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include <csignal>

namespace {

const QString serial = QStringLiteral("R58M");

// Signal 0 delivers nothing and only asks whether the process exists. The check for a positive pid
// matters because kill treats 0 and negative values as process groups, so an unset pid of 0 would
// look alive. A child that has exited still counts as alive until it is reaped.
bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Searches one level below the menu bar for an exact text match and returns the first hit, or
// null; submenus are not entered.
QAction *menuAction(QMenuBar *bar, const QString &text)
{
    for (QAction *top : bar->actions()) {
        if (!top->menu())
            continue;
        for (QAction *action : top->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

} // namespace

class ShellTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:

private Q_SLOTS:
    void init()
    {
        setUpFixture();
        // Starts with the risk acknowledged; tests that need the locked state call makeModel
        // again, before they build anything on the model.
        makeModel(true);
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    // However the application ends, the shut-down stops the log stream and no
    // child outlives it, even one that ignores SIGTERM.
    void quittingStopsTheLogStream_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("acknowledged");
        QTest::newRow("Quit in the menu") << "menu" << true;
        QTest::newRow("last window closed") << "close" << true;
        QTest::newRow("Quit on the risk sheet") << "risk" << false;
        QTest::newRow("Quit in the menu, risk sheet open") << "menu" << false;
    }

    void quittingStopsTheLogStream()
    {
        QFETCH(QString, how);
        QFETCH(bool, acknowledged);
        makeModel(acknowledged);
        // After its one line the fake logcat stays running, so the stream is still live when the
        // application quits.
        adb->on({"-s", serial, "logcat", "-v", "threadtime"}).ignoreTerm().step("line\n").holdMs(-1);
        adb->fallback().exit(1);  // the window's device polling
        NeravApplication application(model.get());
        application.showMainWindow();
        MainWindow *window = application.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        model->logs()->start(adb->path(), serial, QString());
        // The received line proves that the child is running before its pid is looked up.
        QVERIFY(waitUntil([&] { return model->logs()->text() == QStringLiteral("line\n"); }));
        // Stays 0 if no logcat call was recorded, and processAlive(0) is false, so the check below
        // then fails.
        qint64 pid = 0;
        for (const FakeAdb::Call &call : adb->calls()) {
            if (call.args.contains(QStringLiteral("logcat")))
                pid = call.pid;
        }
        QVERIFY(processAlive(pid));

        // The quit has to happen inside exec(), since an exit requested before the loop runs has
        // no effect. A failed QVERIFY in here leaves only the lambda; the safety timer then ends
        // the loop.
        QTimer::singleShot(0, window, [&] {
            if (how == QLatin1String("menu")) {
                QAction *quit = menuAction(window->menuBar(), QStringLiteral("Quit"));
                QVERIFY(quit);
                quit->trigger();
            } else if (how == QLatin1String("close")) {
                window->close();
            } else {
                auto *sheet = window->findChild<RiskSheet *>(QStringLiteral("riskSheet"));
                QVERIFY(sheet && sheet->isVisible());
                sheet->quitButton()->click();
            }
        });
        QTimer safety;
        safety.setSingleShot(true);
        // Exit code 7 tells a timeout from a regular quit, which must return 0.
        connect(&safety, &QTimer::timeout, this, [] { QCoreApplication::exit(7); });
        safety.start(5000);
        const int code = QApplication::exec();
        safety.stop();
        QCOMPARE(code, 0);
        QVERIFY(!model->logs()->running());
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 400));
        // Asks the system itself, independently of the registry's own count.
        QVERIFY(waitUntil([&] { return !processAlive(pid); }, 400));
    }

    void settingsWindowFollowsTheRiskLock()
    {
        makeModel(false);
        NeravApplication application(model.get());
        QVERIFY(!application.settingsWindow()->isEnabled());
        model->confirmRisk(QStringLiteral("I understand the risks"));
        QVERIFY(application.settingsWindow()->isEnabled());
    }

    void outputPanel()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *panel = new OperationOutput(model.get());
        layout->addWidget(panel);
        page.show();
        // isVisible() is false while a parent is hidden, so without a shown page the next check
        // would pass for any panel.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *toggle = panel->findChild<QToolButton *>(QStringLiteral("operationOutputToggle"));
        auto *text = panel->findChild<QPlainTextEdit *>(QStringLiteral("operationOutputText"));

        // Empty output: no panel at all.
        QVERIFY(!panel->isVisible());

        // The tags and the blank line must survive unchanged, which shows that output is treated
        // as plain text, not HTML.
        const QString output = QStringLiteral("line one\n<b>two</b>\n\nfour");
        model->setOutput(output);
        QVERIFY(panel->isVisible());
        QCOMPARE(toggle->text(), QStringLiteral("Output"));
        QVERIFY(!panel->expanded());
        QVERIFY(!text->isVisible());
        toggle->click();
        QVERIFY(panel->expanded());
        QVERIFY(text->isVisible());
        QCOMPARE(text->toPlainText(), output);

        // Replaced as a whole; stays unfolded while there is output.
        model->setOutput(QStringLiteral("Stopped"));
        QCOMPARE(text->toPlainText(), QStringLiteral("Stopped"));
        QVERIFY(panel->expanded());

        // Cleared: gone; when output comes back the section starts folded again.
        model->setOutput(QString());
        QVERIFY(!panel->isVisible());
        model->setOutput(QStringLiteral("again"));
        QVERIFY(panel->isVisible());
        QVERIFY(!panel->expanded());
    }

    void outputPanelTranslatesOnlyExactKeys_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an interface text") << "Stopped" << "已停止";
        QTest::newRow("device output") << "model: Pixel 7" << "model: Pixel 7";
        // Begins with a translatable text but is not equal to it, so it must stay as it is.
        QTest::newRow("not by the status ending") << "Stopped: done" << "Stopped: done";
    }

    void outputPanelTranslatesOnlyExactKeys()
    {
        QFETCH(QString, output);
        QFETCH(QString, shown);
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *panel = new OperationOutput(model.get());
        layout->addWidget(panel);
        model->setOutput(output);
        // Switching after the output is set checks that text already on display is translated
        // again.
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QCOMPARE(panel->findChild<QPlainTextEdit *>(QStringLiteral("operationOutputText"))->toPlainText(), shown);
        QCOMPARE(panel->findChild<QToolButton *>(QStringLiteral("operationOutputToggle"))->text(), QStringLiteral("输出"));
        // Going back must restore the source text, so the panel cannot keep only the translation.
        AppLanguage::setSetting(QStringLiteral("en"));
        QCOMPARE(panel->findChild<QPlainTextEdit *>(QStringLiteral("operationOutputText"))->toPlainText(), output);
    }

    // Made before it has a parent (as pages build their blocks), the panel never
    // opens as a window of its own and shows with its page once there is output.
    void outputPanelBuiltWithoutParent()
    {
        auto *panel = new OperationOutput(model.get());
        model->setOutput(QStringLiteral("early"));
        QVERIFY(!panel->isVisible());
        // Clearing first makes the next output a fresh change from empty to filled, again without
        // a parent.
        model->setOutput(QString());
        model->setOutput(QStringLiteral("later"));
        QVERIFY(!panel->isVisible());
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        // The layout hands the panel to the page, which deletes it at the end of the test.
        layout->addWidget(panel);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // A layout may show a newly added child only once events are processed, hence the wait.
        QVERIFY(waitUntil([&] { return panel->isVisible(); }));
        QVERIFY(!panel->isWindow());
    }
};

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
