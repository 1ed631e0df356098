#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "BackupCopying.h"
#include "BackupManager.h"
#include "BackupMenu.h"
#include "CommandAuditor.h"
#include "DamagedStoreFiles.h"
#include "FakeAdb.h"
#include "FullDisk.h"
#include "LogStream.h"
#include "MainWindow.h"
#include "MirrorSession.h"
#include "NeravApplication.h"
#include "OperationOutput.h"
#include "OutputBox.h"
#include "OutputText.h"
#include "ProcessRegistry.h"
#include "QuitSignals.h"
#include "RiskSheet.h"
#include "SettingsNotices.h"
#include "StoredJson.h"
#include "ModelFixture.h"
#include "TestSupport.h"

#include <QApplication>
#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTextDocument>
#include <QThreadPool>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include <csignal>
#include <unistd.h>

namespace {

const QString serial = QStringLiteral("R58M");

QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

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
    // Starts the application in a process of its own, with a home folder of its
    // own and its settings in `home`; true once it has said "ready".
    static bool startHost(QProcess &application, const QTemporaryDir &home, const QStringList &more = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            environment.remove(QString::fromLatin1(name));
        application.setProcessEnvironment(environment);
        application.setProgram(QStringLiteral(NERAV_APP_HOST_PATH));
        application.setArguments(QStringList{home.filePath(QStringLiteral("settings.ini")), serial} + more);
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application.start();
        QByteArray said;
        return waitUntil([&] { return (said += application.readAllStandardOutput()).contains("ready"); }, 20000);
    }

    // Ended through the normal quit path, not by the signal's default end.
    static bool endedNormally(QProcess &application)
    {
        return waitUntil([&] { return application.state() == QProcess::NotRunning; }, 10000)
            && application.exitStatus() == QProcess::NormalExit && application.exitCode() == 0;
    }

    // A backup's working folders and snapshots under `destination`.
    static QStringList backupFolders(const QString &destination)
    {
        QStringList found;
        QDirIterator profiles(destination + QStringLiteral("/Nerav-Backups"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (profiles.hasNext()) {
            const QDir profile(profiles.next());
            found += profile.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        }
        return found;
    }

private Q_SLOTS:
    void init()
    {
        setUpFixture();
        makeModel(true);
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    // However the application ends, the shut-down stops the log stream and no
    // child outlives it, even one that ignores SIGTERM.
    // With "mirroring", a recording mirroring child runs too: it gets SIGTERM and
    // the time to finish its file before the shut-down kills what is left.
    void quittingStopsTheLogStream_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("mirroring");
        QTest::newRow("Quit in the menu") << "menu" << true << 0 << false;
        QTest::newRow("last window closed") << "close" << true << 0 << false;
        QTest::newRow("Quit on the risk sheet") << "risk" << false << 0 << false;
        QTest::newRow("Quit in the menu, risk sheet open") << "menu" << false << 0 << false;
        QTest::newRow("SIGTERM") << "signal" << true << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << "signal" << true << int(SIGINT) << false;
        QTest::newRow("SIGHUP, risk sheet open") << "signal" << false << int(SIGHUP) << false;
        QTest::newRow("mirroring: Quit in the menu") << "menu" << true << 0 << true;
        QTest::newRow("mirroring: last window closed") << "close" << true << 0 << true;
        QTest::newRow("mirroring: tray Quit") << "tray" << true << 0 << true;
        QTest::newRow("mirroring: SIGTERM") << "signal" << true << int(SIGTERM) << true;
        QTest::newRow("mirroring: device gone, then Quit") << "gone" << true << 0 << true;
    }

    void quittingStopsTheLogStream()
    {
        QFETCH(QString, how);
        QFETCH(bool, acknowledged);
        QFETCH(int, signalNumber);
        QFETCH(bool, mirroring);
        QuitSignals quitSignals;
        QVERIFY(quitSignals.installed());
        makeModel(acknowledged);
        adb->on({"-s", serial, "logcat", "-v", "threadtime"}).ignoreTerm().step("line\n").holdMs(-1);
        adb->on({"--serial", "**"}).finishOnTerm(300).holdMs(-1);  // the stand-in scrcpy
        if (mirroring)
            adb->on({"devices", "-l"}).out(deviceListText({serial + QStringLiteral("\tdevice usb:1 model:Pixel_7")}));
        adb->fallback().exit(1);  // the window's device polling
        QTemporaryDir tools;
        QVERIFY(QFile::link(adb->path(), tools.filePath(QStringLiteral("scrcpy"))));
        model->mirror()->setLogFolder(tools.filePath(QStringLiteral("logs")));
        if (mirroring) {
            // Selected before the window's polling lists it, which then keeps it.
            model->setDevices({Device{serial, "device", "Pixel 7", "USB"}});
            model->setSelected(serial);
        }
        NeravApplication application(model.get());
        application.showMainWindow();
        MainWindow *window = application.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        model->logs()->start(adb->path(), serial, QString());
        QVERIFY(waitUntil([&] { return model->logs()->text() == QStringLiteral("line\n"); }));
        qint64 pid = 0;
        for (const FakeAdb::Call &call : adb->calls()) {
            if (call.args.contains(QStringLiteral("logcat")))
                pid = call.pid;
        }
        QVERIFY(processAlive(pid));
        qint64 mirrorPid = 0;
        if (mirroring) {
            model->mirror()->start(serial, adb->path(), tools.filePath(QStringLiteral("scrcpy")), true,
                                   tools.filePath(QStringLiteral("clip.mp4")));
            QVERIFY(model->mirror()->running());
            QVERIFY(waitUntil([&] {
                for (const FakeAdb::Call &call : adb->calls()) {
                    if (call.args.startsWith(QStringLiteral("--serial")))
                        mirrorPid = call.pid;
                }
                return mirrorPid != 0;
            }));
        }
        if (how == QLatin1String("gone")) {
            // The next device list no longer has it: mirroring stops with the selection.
            adb->reset();
            adb->on({"devices", "-l"}).out(deviceListText({}));
            adb->fallback().exit(1);
            QVERIFY(waitUntil([&] { return !model->refreshing() && !model->busy(); }));
            // Not run in a nested event loop: an earlier row's quit may still stop those.
            auto refreshing = model->refresh(false);
            QVERIFY(waitUntil([&] { return !model->refreshing(); }));
            QVERIFY(!model->selected());
            QVERIFY(!model->mirror()->running());
            QCOMPARE(model->mirror()->message(), QStringLiteral("Mirroring stopped."));
        }

        QTimer::singleShot(0, window, [&] {
            if (how == QLatin1String("menu") || how == QLatin1String("gone")) {
                QAction *quit = menuAction(window->menuBar(), QStringLiteral("Quit"));
                QVERIFY(quit);
                quit->trigger();
            } else if (how == QLatin1String("close")) {
                window->close();
            } else if (how == QLatin1String("tray")) {
                // Without a tray (offscreen) the tray's menu lives in the menu bar.
                QAction *quit = nullptr;
                for (QAction *top : window->menuBar()->actions()) {
                    if (qobject_cast<BackupMenu *>(top->menu()))
                        quit = menuAction(top->menu(), QStringLiteral("Quit"));
                }
                QVERIFY(quit);
                quit->trigger();
            } else if (how == QLatin1String("signal")) {
                ::kill(::getpid(), signalNumber);
            } else {
                auto *sheet = window->findChild<RiskSheet *>(QStringLiteral("riskSheet"));
                QVERIFY(sheet && sheet->isVisible());
                sheet->quitButton()->click();
            }
        });
        QTimer safety;
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, this, [] { QCoreApplication::exit(7); });
        safety.start(5000);
        const int code = QApplication::exec();
        safety.stop();
        QCOMPARE(code, 0);
        QVERIFY(!model->logs()->running());
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 5000));
        QVERIFY(waitUntil([&] { return !processAlive(pid); }, 5000));
        if (mirroring) {
            QVERIFY(!model->mirror()->running());
            QVERIFY(!processAlive(mirrorPid));
            QVERIFY(adb->receivedTerm(mirrorPid));
            QVERIFY(adb->finished(mirrorPid));  // no SIGKILL before it was done
            QVERIFY(QDir(tools.filePath(QStringLiteral("logs"))).isEmpty());
        }
    }

    // However the application ends, no child outlives it: a signal it can
    // handle goes through the orderly shut-down (which also ends children that
    // ignore SIGTERM); after SIGKILL the children get their death signal.
    void childrenEndWithTheApplication_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("childrenIgnoreTerm");
        QTest::newRow("SIGTERM") << int(SIGTERM) << true;
        QTest::newRow("SIGHUP") << int(SIGHUP) << true;
#if defined(Q_OS_LINUX)
        QTest::newRow("SIGKILL") << int(SIGKILL) << false;
#endif
    }

    void childrenEndWithTheApplication()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, childrenIgnoreTerm);
        auto logcat = adb->on({"-s", serial, "logcat", "-v", "threadtime"}).step("line\n").holdMs(-1);
        auto push = adb->on({"-s", serial, "push", "**"}).step("[  5%] a\n", 0, true).holdMs(-1);
        if (childrenIgnoreTerm) {
            logcat.ignoreTerm();
            push.ignoreTerm();
        }
        adb->fallback().exit(1);  // the window's device polling

        QTemporaryDir home;
        QProcess application;
        QVERIFY(startHost(application, home));

        qint64 logcatPid = 0;
        qint64 pushPid = 0;
        for (const FakeAdb::Call &call : adb->calls()) {
            if (call.args.contains(QStringLiteral("logcat")))
                logcatPid = call.pid;
            if (call.args.contains(QStringLiteral("push")))
                pushPid = call.pid;
        }
        QVERIFY(processAlive(logcatPid));
        QVERIFY(processAlive(pushPid));

        ::kill(pid_t(application.processId()), signalNumber);
        if (signalNumber == SIGKILL) {
            QVERIFY(waitUntil([&] { return application.state() == QProcess::NotRunning; }, 10000));
            QCOMPARE(application.exitStatus(), QProcess::CrashExit);
        } else {
            QVERIFY(endedNormally(application));
        }
        QVERIFY(waitUntil([&] { return !processAlive(logcatPid) && !processAlive(pushPid); }, 5000));
    }

    // A quit during a backup, at each stage of the run and by each way of
    // quitting inside the application, records exactly one entry, written to
    // the settings file before the event loop has ended, and leaves no working
    // folder. While finishing, the manifest and the rename wait in the thread
    // pool until after the quit: the quit comes first.
    void quitDuringABackup_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("stage");
        for (const char *how : {"menu", "close"}) {
            for (const char *stage : {"before the first copy", "mid-copy", "while finishing"})
                QTest::addRow("%s, %s", how == QByteArray("menu") ? "Quit in the menu" : "last window closed", stage)
                    << QString::fromLatin1(how) << QString::fromLatin1(stage);
        }
    }

    void quitDuringABackup()
    {
        QFETCH(QString, how);
        QFETCH(QString, stage);
        QTemporaryDir device;
        QTemporaryDir destination;
        const QString sdcard = device.filePath(QStringLiteral("sdcard"));
        adb->deviceTree().sdcard(sdcard);
        if (stage == QLatin1String("mid-copy"))
            adb->deviceTree().rate(256 * 1024);
        adb->on({"devices", "-l"}).out(deviceListText({serial + QStringLiteral("\tdevice usb:1 model:Pixel_7")}));
        for (const QString &name : {QStringLiteral("DCIM/a.jpg"), QStringLiteral("Music/b.mp3")}) {
            QVERIFY(QDir().mkpath(QFileInfo(sdcard + '/' + name).absolutePath()));
            QFile file(sdcard + '/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(QByteArray(1024 * 1024, 'x')) > 0);
        }
        model->setDevices({Device{serial, "device", "Pixel 7", "USB"}});
        BackupManager *manager = model->backups();
        BackupProfile profile(serial, QStringLiteral("Phone"));
        profile.destination = destination.path();
        profile.folders = {QStringLiteral("/sdcard/DCIM"), QStringLiteral("/sdcard/Music")};
        QVERIFY(manager->save(profile));

        NeravApplication application(model.get());
        application.showMainWindow();
        MainWindow *window = application.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const auto quit = [&] {
            if (how == QLatin1String("menu"))
                menuAction(window->menuBar(), QStringLiteral("Quit"))->trigger();
            else
                window->close();
        };
        // The last copy has ended; the run goes on to the manifest and the rename.
        std::unique_ptr<GlobalPoolHold> finishing;
        if (stage == QLatin1String("while finishing")) {
            connect(manager, &BackupManager::completedChanged, window, [&] {
                if (manager->completed() != manager->total())
                    return;
                finishing = std::make_unique<GlobalPoolHold>();
                quit();
            });
        }
        QTimer copying;
        connect(&copying, &QTimer::timeout, window, [&] {
            if (backupCopying(destination.path())) {
                copying.stop();
                quit();
            }
        });
        QTimer::singleShot(0, window, [&] {
            manager->start(manager->profiles().first());
            QVERIFY(manager->running());
            if (stage == QLatin1String("before the first copy"))
                quit();
            else if (stage == QLatin1String("mid-copy"))
                copying.start(5);
        });
        QTimer safety;
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, this, [] { QCoreApplication::exit(7); });
        safety.start(10000);
        const int code = QApplication::exec();
        safety.stop();
        QCOMPARE(code, 0);
        if (finishing) {
            finishing.reset();
            QVERIFY(QThreadPool::globalInstance()->waitForDone(10000));
        }

        // Recorded and written out as the event loop ended.
        QCOMPARE(manager->history().size(), 1);
        const BackupRecord entry = manager->history().first();
        QFile stored(settings->path());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QVERIFY(stored.readAll().contains(StoredJson::uuid(entry.id).toLatin1()));
        QVERIFY(!manager->running());
        QVERIFY(!model->busy());
        QCOMPARE(entry.result, QStringLiteral("Backup cancelled"));
        QCOMPARE(entry.details, BackupManager::quitDetails());
        QVERIFY(!entry.path);
        const QList<FakeAdb::Call> calls = adb->calls();
        const bool pulled = std::any_of(calls.cbegin(), calls.cend(), [](const FakeAdb::Call &call) {
            return call.args.contains(QStringLiteral("pull"));
        });
        QCOMPARE(pulled, stage != QLatin1String("before the first copy"));
        // No working folder and no snapshot, also once the finishing step that
        // was waiting has run.
        QVERIFY(waitUntil([&] { return backupFolders(destination.path()).isEmpty(); }));
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }));
        // The run, resumed or not, records nothing more.
        QCOMPARE(manager->history().size(), 1);
    }

    // The same by a termination signal, to the application in a process of its
    // own: the entry is in its settings file once it has ended.
    void quitSignalDuringABackup_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void quitSignalDuringABackup()
    {
        QFETCH(int, signalNumber);
        QTemporaryDir device;
        QTemporaryDir destination;
        const QString sdcard = device.filePath(QStringLiteral("sdcard"));
        adb->deviceTree().sdcard(sdcard).rate(256 * 1024);
        adb->on({"devices", "-l"}).out(deviceListText({serial + QStringLiteral("\tdevice usb:1 model:Pixel_7")}));
        QVERIFY(QDir().mkpath(sdcard + QStringLiteral("/DCIM")));
        QFile photo(sdcard + QStringLiteral("/DCIM/a.jpg"));
        QVERIFY(photo.open(QIODevice::WriteOnly));
        QVERIFY(photo.write(QByteArray(4 * 1024 * 1024, 'x')) > 0);
        photo.close();

        QTemporaryDir home;
        QProcess application;
        QVERIFY(startHost(application, home, {destination.path()}));
        QCOMPARE(backupFolders(destination.path()).size(), 1);
        ::kill(pid_t(application.processId()), signalNumber);
        QVERIFY(endedNormally(application));

        QSettings stored(home.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        const QJsonArray history = QJsonDocument::fromJson(stored.value(BackupManager::historyKey).toByteArray()).array();
        QCOMPARE(history.size(), 1);
        const std::optional<BackupRecord> entry = BackupRecord::fromJson(history.first());
        QVERIFY(entry);
        QCOMPARE(entry->result, QStringLiteral("Backup cancelled"));
        QCOMPARE(entry->details, BackupManager::quitDetails());
        QVERIFY(!entry->path);
        QCOMPARE(backupFolders(destination.path()), QStringList());
    }

    // However the application is quit while an adb command runs, the command's
    // working folder goes with it and the command is in the stored audit log,
    // failed.
    void quittingEndsARunningCommand_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("Ctrl+Q") << "quit" << 0;
        QTest::newRow("last window closed") << "close" << 0;
        QTest::newRow("SIGTERM") << "signal" << int(SIGTERM);
        QTest::newRow("SIGHUP") << "signal" << int(SIGHUP);
    }

    void quittingEndsARunningCommand()
    {
        QFETCH(QString, how);
        QFETCH(int, signalNumber);
        adb->on({"-s", serial, "hold"}).step("partial output\n").holdMs(-1);
        adb->fallback().exit(1);  // the window's device polling

        QTemporaryDir home;
        QTemporaryDir temporary;  // the application's temporary folder
        QProcess application;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            environment.remove(QString::fromLatin1(name));
        application.setProcessEnvironment(environment);
        application.setProgram(QStringLiteral(NERAV_APP_HOST_PATH));
        const QString settingsPath = home.filePath(QStringLiteral("settings.ini"));
        application.setArguments({settingsPath, serial, QStringLiteral("command")});
        application.setProcessChannelMode(QProcess::ForwardedChannels);
        application.start();
        const auto runFolders = [&] {
            return QDir(temporary.path()).entryList({QStringLiteral("nerav-run-*")}, QDir::Dirs | QDir::Hidden);
        };
        qint64 heldPid = 0;
        QVERIFY(waitUntil([&] {
            for (const FakeAdb::Call &call : adb->calls()) {
                if (call.args.contains(QStringLiteral("hold")))
                    heldPid = call.pid;
            }
            return heldPid != 0 && runFolders().size() == 1;
        }, 20000));
        QVERIFY(processAlive(heldPid));

        if (how == QLatin1String("signal"))
            ::kill(pid_t(application.processId()), signalNumber);
        else
            application.write(how.toLatin1() + '\n');
        QVERIFY(waitUntil([&] { return application.state() == QProcess::NotRunning; }, 20000));
        QCOMPARE(application.exitStatus(), QProcess::NormalExit);
        QCOMPARE(application.exitCode(), 0);

        QCOMPARE(runFolders(), QStringList());
        QVERIFY(waitUntil([&] { return !processAlive(heldPid); }));
        QSettings stored(settingsPath, QSettings::IniFormat);
        const QList<AuditEntry> entries = AuditLog::fromJson(stored.value(CommandAuditor::key).toByteArray(),
                                                             CommandAuditor::limit);
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().command, QStringLiteral("hold"));
        QCOMPARE(entries.first().device, serial);
        QCOMPARE(entries.first().exitCode, 1);
    }

    // The model's notice about a damaged settings store, made before any window,
    // is in an information alert of its own once the main window shows. An
    // error arriving meanwhile opens the error alert and leaves the notice as
    // it is; notices come one at a time, each until it is answered.
    void settingsNoticesAreInformationNotFailures()
    {
        model.reset();
        const QString file = QFileInfo(settings->path()).dir().filePath(QStringLiteral("damaged.ini"));
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("[General]\nriskAcknowledged=true\nbroken");
        damaged.close();
        AppSettings::useFile(file);
        makeModel(true);
        QCOMPARE(model->notices().size(), 1);
        QVERIFY(!model->error());
        NeravApplication application(model.get());
        application.showMainWindow();
        MainWindow *window = application.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const auto shown = [window](const char *name) {
            QMessageBox *box = window->findChild<QMessageBox *>(QLatin1String(name));
            return box && box->isVisible() ? box : nullptr;
        };
        QPointer<QMessageBox> notice;
        QVERIFY(waitUntil([&] { notice = shown("noticeAlert"); return !notice.isNull(); }));
        QCOMPARE(notice->icon(), QMessageBox::Information);
        QCOMPARE(notice->windowTitle(), QStringLiteral("Settings"));
        const QString copyNotice = notice->text();
        QVERIFY(copyNotice.startsWith(QStringLiteral("The settings file was damaged; a copy was kept: ") + file
                                      + QStringLiteral(".damaged-")));

        SettingsNotices::instance()->add(AppSettings::unsaved(file));
        model->setError(QStringLiteral("adb: device offline"), TextOrigin::Outside);
        QPointer<QMessageBox> error;
        QVERIFY(waitUntil([&] { error = shown("errorAlert"); return !error.isNull(); }));
        QCOMPARE(error->icon(), QMessageBox::Warning);
        QCOMPARE(error->text(), QStringLiteral("adb: device offline"));
        QCOMPARE(shown("noticeAlert"), notice.data());
        QCOMPARE(notice->text(), copyNotice);
        QCOMPARE(model->notices().size(), 2);

        notice->buttons().first()->click();
        QVERIFY(waitUntil([&] { return !notice; }));
        QVERIFY(waitUntil([&] { notice = shown("noticeAlert"); return !notice.isNull(); }));
        QCOMPARE(notice->text(), QStringLiteral("The settings could not be saved: ") + file);
        QCOMPARE(model->notices().size(), 1);
        notice->buttons().first()->click();
        QVERIFY(waitUntil([&] { return !notice; }));
        QVERIFY(model->notices().isEmpty());
        QCOMPARE(shown("errorAlert"), error.data());  // the error waits for its own answer
        error->buttons().first()->click();
        QVERIFY(waitUntil([&] { return !error; }));
        QVERIFY(!model->error());
    }

    // Quitting writes the settings store out while the application still
    // runs: a damaged file whose copy could not be made before is copied then.
    void quittingWritesTheSettingsOut()
    {
        model.reset();
        const ScopedEnvironment limit("NERAV_FULL_DISK", QStringLiteral("limit"));
        const QDir folder = QFileInfo(settings->path()).dir();
        const QString file = folder.filePath(QStringLiteral("damaged.ini"));
        const QByteArray contents = "[General]\nriskAcknowledged=true\nbroken";
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        QCOMPARE(damaged.write(contents), contents.size());
        damaged.close();
        FullDisk full;
        QVERIFY(full.whileFull([&] { AppSettings::useFile(file); }));
        makeModel(true);
        {
            NeravApplication application(model.get());
            QVERIFY(DamagedStoreFiles::instance().copyMissing(file));
            QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
            QVERIFY(!DamagedStoreFiles::instance().copyMissing(file));
        }
        const QStringList copies = folder.entryList({QStringLiteral("damaged.ini.damaged-*")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(fileBytes(folder.filePath(copies.first())), contents);
        const QByteArray written = fileBytes(file);
        QVERIFY2(written.contains("riskAcknowledged=true") && !written.contains("broken"), written.constData());
        QVERIFY(full.release());
    }

    void settingsWindowFollowsTheRiskLock()
    {
        makeModel(false);
        NeravApplication application(model.get());
        QVERIFY(!application.settingsWindow()->isEnabled());
        model->confirmRisk(QStringLiteral("I understand the risks"));
        QVERIFY(application.settingsWindow()->isEnabled());
    }

    // About opens a window-modal box and returns at once (a blocking box would
    // never return here); asking again brings the same box forward.
    void aboutOpensWithoutWaiting()
    {
        NeravApplication application(model.get());
        application.showMainWindow();
        MainWindow *window = application.mainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QAction *about = menuAction(window->menuBar(), QStringLiteral("About Nerav ADB"));
        QVERIFY(about);
        about->trigger();
        QPointer<QMessageBox> box = application.aboutBox();
        QVERIFY(box);
        QVERIFY(waitUntil([&] { return box->isVisible(); }));
        QCOMPARE(box->objectName(), QStringLiteral("aboutBox"));
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->windowTitle(), QStringLiteral("About Nerav ADB"));
        QCOMPARE(box->text(), QStringLiteral("Nerav ADB\n") + AppVersion::display());

        about->trigger();
        QCOMPARE(application.aboutBox(), box.data());
        QCOMPARE(window->findChildren<QMessageBox *>().size(), 1);

        box->buttons().first()->click();
        QVERIFY(waitUntil([&] { return !box; }));
        QVERIFY(!application.aboutBox());
    }

    void outputPanel()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        auto *panel = new OperationOutput(model.get());
        layout->addWidget(panel);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *toggle = panel->findChild<QToolButton *>(QStringLiteral("operationOutputToggle"));
        auto *text = panel->findChild<QPlainTextEdit *>(QStringLiteral("operationOutputText"));

        // Empty output: no panel at all.
        QVERIFY(!panel->isVisible());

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
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QCOMPARE(panel->findChild<QPlainTextEdit *>(QStringLiteral("operationOutputText"))->toPlainText(), shown);
        QCOMPARE(panel->findChild<QToolButton *>(QStringLiteral("operationOutputToggle"))->text(), QStringLiteral("输出"));
        AppLanguage::setSetting(QStringLiteral("en"));
        QCOMPARE(panel->findChild<QPlainTextEdit *>(QStringLiteral("operationOutputText"))->toPlainText(), output);
    }

    // A shell command that prints past the shown ceiling is stopped there. The
    // output box takes the text in pieces (the window answers meanwhile) and ends
    // it with our note, which follows the interface language while the output
    // stays as it came; the run is recorded as failed.
    void stoppedShellOutput()
    {
        adb->on({"-s", serial, "shell", "yes"}).flood(QStringLiteral("y\n"), ADBEngine::shownCeiling).holdMs(-1);
        model->setDevices({Device{serial, QStringLiteral("device"), QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
        model->setSelected(serial);
        model->requestShell(QStringLiteral("yes"));
        QVERIFY(waitUntil([&] { return !model->busy(); }, 30000));
        QCOMPARE(model->status(), QStringLiteral("Shell: done"));
        const QString output = QStringLiteral("y\n").repeated(ADBEngine::shownCeiling / 2).trimmed();
        QCOMPARE(model->output(), output);
        QCOMPARE(model->outputNote(), ADBEngine::stoppedMessage(ADBEngine::shownCeiling));
        QCOMPARE(model->auditor()->entries().last().exitCode, 1);

        // Several MiB are never taken in one event.
        OutputBox box(model.get());
        auto *text = box.findChild<OutputText *>();
        QVERIFY(text && !text->complete());
        box.resize(800, 400);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const auto shownWith = [&](const QString &note) {
            if (!waitUntil([&] { return text->complete(); }, 30000))
                return false;
            const QString shown = text->toPlainText();
            return shown.size() == output.size() + 2 + note.size() && shown.startsWith(output)
                && shown.endsWith(QStringLiteral("\n\n") + note);
        };
        const QString mib = QString::number(ADBEngine::shownCeiling / (1024 * 1024));
        QVERIFY(shownWith(QStringLiteral("Output stopped after %1 MiB.").arg(mib)));
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QVERIFY(!text->complete());
        QVERIFY(shownWith(QStringLiteral("输出超过 %1 MiB，已停止。").arg(mib)));
        AppLanguage::setSetting(QStringLiteral("en"));

        // Any other output comes without the note.
        model->setOutput(QStringLiteral("next"));
        QCOMPARE(text->toPlainText(), QStringLiteral("next"));
    }

    // The text is shown as it came, except that a line longer than the limit is
    // broken into lines of the limit (one line's layout costs more than its
    // length); short lines share blocks (a block per line costs time and memory).
    void outputTextShape()
    {
        OutputText text;
        const qsizetype limit = OutputText::lineLimit;
        const QString shortLines = QStringLiteral("y\n").repeated(10000);
        text.setText(QString(2 * limit + 10, u'a') + QStringLiteral("\r\nshort\r\n") + shortLines
                     + QString(limit, u'b'));
        QVERIFY(waitUntil([&] { return text.complete(); }));
        QCOMPARE(text.toPlainText(), QString(limit, u'a') + u'\n' + QString(limit, u'a') + u'\n' + QString(10, u'a')
                                         + QStringLiteral("\nshort\n") + shortLines + QString(limit, u'b'));
        QVERIFY2(text.document()->blockCount() < 100, qPrintable(QString::number(text.document()->blockCount())));
    }

    // The breaks the view makes in a long line are its own: a copy gives the
    // text as it came, a real line feed stays one, and a character of two
    // UTF-16 units is never split between two lines.
    void outputTextCopiesAsItCame_data()
    {
        const qsizetype limit = OutputText::lineLimit;
        const QString face = QStringLiteral("\U0001F600");
        QTest::addColumn<QString>("output");
        QTest::newRow("pair across the limit") << QString(limit - 1, u'a') + face + QString(10000 - limit - 1, u'b');
        QTest::newRow("pair ending at the limit") << QString(limit - 2, u'a') + face + QString(10000 - limit, u'b');
        QTest::newRow("pair across the second break")
            << QString(2 * limit - 1, u'a') + face + QString(10000 - 2 * limit - 1, u'b');
        QTest::newRow("line of the limit") << QString(limit, u'a') + QStringLiteral("\nb\n");
        QTest::newRow("real line feeds and a long line")
            << QStringLiteral("one\ntwo\n\nthree\n") + QStringLiteral("y\n").repeated(500)
                   + QString(3 * limit + 5, u'c') + QStringLiteral("\nlast");
    }

    void outputTextCopiesAsItCame()
    {
        QFETCH(QString, output);
        OutputText text;
        text.setText(output);
        QVERIFY(waitUntil([&] { return text.complete(); }));
        const QString shown = text.toPlainText();
        QVERIFY(shown.isValidUtf16());
        for (const QString &line : shown.split(u'\n'))
            QVERIFY(line.size() <= OutputText::lineLimit);

        QClipboard *clipboard = QGuiApplication::clipboard();
        text.selectAll();
        text.copy();
        QCOMPARE(clipboard->text(), output);
        // A selection that starts and ends inside the text, across the breaks.
        QTextCursor cursor(text.document());
        cursor.setPosition(1);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        text.setTextCursor(cursor);
        text.copy();
        QCOMPARE(clipboard->text(), output.mid(1, output.size() - 2));
        clipboard->clear();
    }

    // Made before it has a parent (as pages build their blocks), the panel never
    // opens as a window of its own and shows with its page once there is output.
    void outputPanelBuiltWithoutParent()
    {
        auto *panel = new OperationOutput(model.get());
        model->setOutput(QStringLiteral("early"));
        QVERIFY(!panel->isVisible());
        model->setOutput(QString());
        model->setOutput(QStringLiteral("later"));
        QVERIFY(!panel->isVisible());
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        layout->addWidget(panel);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(waitUntil([&] { return panel->isVisible(); }));
        QVERIFY(!panel->isWindow());
    }
};

QTEST_MAIN(ShellTest)
#include "tst_shell.moc"
