#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Nerav"));
    QApplication::setApplicationName(QStringLiteral("Nerav"));
    QMainWindow window;
    window.setObjectName(QStringLiteral("main"));
    window.setWindowTitle(QStringLiteral("Nerav"));
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
