#include "AppLanguage.h"
#include "AppModel.h"
#include "NeravApplication.h"
#include "ProcessLimits.h"
#include "QuitSignals.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    ProcessLimits::applyAtStart();
    NeravApplication::returnLargeBuffers();
    QApplication application(argc, argv);
    // SIGTERM, SIGINT and SIGHUP quit through the orderly shut-down.
    QuitSignals quitSignals;
    QApplication::setOrganizationName(QStringLiteral("Nerav"));
    QApplication::setApplicationName(QStringLiteral("Nerav"));
    // No application display name: window titles are shown exactly as written.
    AppVersion::publish(&application);

    AppModel model;
    NeravApplication nerav(&model);
    nerav.showMainWindow();
    return application.exec();
}
