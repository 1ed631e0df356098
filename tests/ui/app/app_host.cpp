// The application as the shut-down tests start it: the real model and shell on
// the stand-in adb, ended the way the application ends (QuitSignals, the
// orderly shut-down). It starts a log stream and a transfer and prints "ready"
// once both children run.
//     app_host <settings file> <serial>
#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "LogStream.h"
#include "NeravApplication.h"
#include "QuitSignals.h"
#include "TransferJob.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QuitSignals quitSignals;
    QStandardPaths::setTestModeEnabled(true);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    AppSettings::useFile(arguments.at(1));
    AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
    const QString serial = arguments.at(2);

    AppModel model(FakeAdb::executable(), false);
    NeravApplication nerav(&model);
    nerav.showMainWindow();
    model.logs()->start(FakeAdb::executable(), serial, QString());
    model.transfer()->start(FakeAdb::executable(), {"-s", serial, "push", "/tmp/a", "/sdcard/a"}, "a", "Upload",
                            [](const TransferOutcome &) {});

    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, &ready, [&] {
        if (model.logs()->text().isEmpty() || model.transfer()->percent() == 0)
            return;
        ready.stop();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    ready.start(10);
    return application.exec();
}
