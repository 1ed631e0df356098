// Idle cost of the application with a device on the home page: resident memory
// after the window has polled for a while, the longest gap between event-loop
// turns, and the number of child processes left running between polls.
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "MainWindow.h"
#include "ProcessRegistry.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {
// Times every event delivery to name the longest one.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    qint64 longestNs = 0;
    QString longestWhat;
    bool notify(QObject *receiver, QEvent *event) override
    {
        QElapsedTimer clock;
        clock.start();
        const int type = event->type();
        const QString what = QString::fromLatin1(receiver->metaObject()->className()) + QStringLiteral(" event ")
            + QString::number(type);
        const bool result = QApplication::notify(receiver, event);
        if (clock.nsecsElapsed() > longestNs) {
            longestNs = clock.nsecsElapsed();
            longestWhat = what;
        }
        return result;
    }
};

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(6, atoi(argv[1])) : 30;
    IsolatedSettings settings;
    AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);

    FakeAdb adb;
    adb.on({"devices", "-l"}).out(deviceListText({"R58M123 device usb:1-1 product:p model:Pixel_7 device:p"}));
    adb.on({"-s", "R58M123", "shell", "getprop", "ro.build.characteristics"}).out("nosdcard");
    adb.on({"-s", "R58M123", "shell", "dumpsys", "battery"}).out("present: true\nlevel: 85\nscale: 100\nstatus: 2\n");
    adb.on({"-s", "R58M123", "shell", AppModel::informationScript()})
        .out("[ro.product.model]: [Pixel 7]\n\n__NERAV_MEMORY__\nMemTotal: 7800000 kB\nMemAvailable: 3100000 kB\n"
             "\n__NERAV_STORAGE__\nFilesystem 1K-blocks Used Available Use% Mounted on\n/dev/dm 115208748 45000000 70208748 40% /data\n");
    adb.on({"-s", "R58M123", "shell", AppModel::metricsScript()})
        .out("MemTotal: 7800000 kB\nMemAvailable: 3000000 kB\n\n__NERAV_BATTERY__\npresent: true\nlevel: 85\nscale: 100\n"
             "\n__NERAV_CPU__\nLoad: 5.2 / 4.1 / 3.9\n23% TOTAL: 15% user + 8% kernel\n");

    AppModel model(adb.path(), false);
    MainWindow window(&model);
    window.show();

    QElapsedTimer sinceTurn;
    sinceTurn.start();
    qint64 longestGap = 0;
    int childrenBetweenPolls = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTurn.restart());
    });
    heartbeat.start(5);
    // Half-way between two polls nothing should be running.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        childrenBetweenPolls = std::max(childrenBetweenPolls, ProcessRegistry::instance().runningCount());
    });
    qint64 startupGap = 0;
    QTimer::singleShot(2500, [&] {
        probe.start(MainWindow::pollSeconds * 1000);
        // From here on the window is built and painted: what follows is idle polling.
        startupGap = longestGap;
        longestGap = 0;
        std::printf("longest single event while starting: %.1f ms (%s)\n", app.longestNs / 1e6,
                    qPrintable(app.longestWhat));
        app.longestNs = 0;
    });
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();

    std::printf("idle for %d s with a device on the home page\nresident memory: %.1f MB\n"
                "longest gap between event-loop turns: %lld ms while starting, %lld ms while polling\nchildren running between polls: %d\n"
                "adb calls: %lld\n",
                seconds, residentKilobytes() / 1024.0, static_cast<long long>(startupGap), static_cast<long long>(longestGap),
                childrenBetweenPolls,
                static_cast<long long>(adb.calls().size()));
    std::printf("longest single event while polling: %.1f ms (%s)\n", app.longestNs / 1e6, qPrintable(app.longestWhat));
    return 0;
}
