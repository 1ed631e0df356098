// The application as the shut-down tests start it: the real model and shell on
// the stand-in adb, ended the way the application ends (QuitSignals, the
// orderly shut-down). It starts a log stream and a transfer, or with a backup
// destination a backup of /sdcard/DCIM, and prints "ready" once they run (the
// backup: once its first copy has written something).
//     app_host <settings file> <serial> [<backup destination>]
#include "AppModel.h"
#include "AppSettings.h"
#include "BackupFiles.h"
#include "BackupManager.h"
#include "FakeAdb.h"
#include "LogStream.h"
#include "NeravApplication.h"
#include "QuitSignals.h"
#include "TransferJob.h"

#include <QApplication>
#include <QDirIterator>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {

// Some file inside a backup's working folder under `destination` has bytes.
bool copying(const QString &destination)
{
    QDirIterator files(destination, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        if (file.filePath().contains(BackupFiles::workingPrefix) && file.size() > 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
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
                               : copying(destination);
        if (!running)
            return;
        ready.stop();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    ready.start(10);
    return application.exec();
}
