// The application as the shut-down tests start it: the real model and shell on
// the stand-in adb, ended the way the application ends (QuitSignals, the
// orderly shut-down).
//     app_host <settings file> <serial>           starts a log stream and a
//                                                 transfer and prints "ready"
//                                                 once both children run
//     app_host <settings file> <serial> command   runs the titled command
//                                                 "-s <serial> hold" through
//                                                 the command runner
//     app_host <settings file> <serial> <folder>  backs up /sdcard/DCIM into
//                                                 <folder> and prints "ready"
//                                                 once its first copy has
//                                                 written something
// On its standard input it takes "quit" (the Quit action, Ctrl+Q) and "close"
// (the main window closes), one a line.
#include "AppModel.h"
#include "AppSettings.h"
#include "BackupCopying.h"
#include "BackupManager.h"
#include "FakeAdb.h"
#include "LogStream.h"
#include "MainWindow.h"
#include "NeravApplication.h"
#include "ProcessLimits.h"
#include "QuitSignals.h"
#include "TransferJob.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

QAction *quitAction(MainWindow *window)
{
    for (QAction *top : window->menuBar()->actions()) {
        if (!top->menu())
            continue;
        for (QAction *action : top->menu()->actions()) {
            if (action->menuRole() == QAction::QuitRole)
                return action;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    ProcessLimits::applyAtStart();
    QApplication application(argc, argv);
    QuitSignals quitSignals;
    QStandardPaths::setTestModeEnabled(true);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3 && arguments.size() != 4)
        return 2;
    AppSettings::useFile(arguments.at(1));
    AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
    const QString serial = arguments.at(2);
    const QString destination = arguments.value(3);

    AppModel model(FakeAdb::executable(), false);
    NeravApplication nerav(&model);
    nerav.showMainWindow();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray received;
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&] {
        char bytes[256];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        received.append(bytes, got);
        for (qsizetype end = received.indexOf('\n'); end >= 0; end = received.indexOf('\n')) {
            const QByteArray line = received.left(end).trimmed();
            received.remove(0, end + 1);
            if (line == "quit")
                quitAction(nerav.mainWindow())->trigger();
            else if (line == "close")
                nerav.mainWindow()->close();
        }
    });

    if (destination == QLatin1String("command")) {
        // Offline: the window does not read its information, which would hold the gate.
        model.setDevices({Device{serial, QStringLiteral("offline"), serial, QStringLiteral("USB")}});
        model.setSelected(serial);
        model.command(QStringLiteral("Held"), {QStringLiteral("hold")});
        return application.exec();
    }

    if (destination.isEmpty()) {
        model.logs()->start(FakeAdb::executable(), serial, QString());
        model.transfer()->start(FakeAdb::executable(), {"-s", serial, "push", "/tmp/a", "/sdcard/a"}, "a", "Upload",
                                [](const TransferOutcome &) {});
    } else {
        model.setDevices({Device{serial, "device", "Pixel 7", "USB"}});
        BackupProfile profile(serial, QStringLiteral("Phone"));
        profile.destination = destination;
        profile.folders = {QStringLiteral("/sdcard/DCIM")};
        if (!model.backups()->save(profile))
            return 3;
        model.backups()->start(model.backups()->profiles().first());
        if (!model.backups()->running())
            return 4;
    }

    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, &ready, [&] {
        const bool running = destination.isEmpty()
                               ? !model.logs()->text().isEmpty() && model.transfer()->percent() != 0
                               : backupCopying(destination);
        if (!running)
            return;
        ready.stop();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    ready.start(10);
    return application.exec();
}
