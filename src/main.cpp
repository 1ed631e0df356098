#include "AppModel.h"
#include "NeravApplication.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Nerav"));
    QApplication::setApplicationName(QStringLiteral("Nerav"));
    QApplication::setApplicationDisplayName(QStringLiteral("Nerav ADB"));

    AppModel model;
    NeravApplication nerav(&model);
    nerav.showMainWindow();
    return application.exec();
}
