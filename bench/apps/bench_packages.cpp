// The package page with a long app list, offscreen: the time to publish the
// list, and each keystroke of a search typed and erased (key event until the
// event loop is idle, painting included). Figures only; the behaviour is checked
// by tst_packagepages.
//   bench_packages [packages]
#include "BenchFigures.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "PackageManagerView.h"
#include "Pages.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString serial = QStringLiteral("R58M123");

// Until the event loop is idle: the posted layout and update requests run, and
// what they marked dirty is painted (as the window system would have it painted).
void settle(QWidget &)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// `count` packages: half named (one in twenty a camera app), 15 % system, 5 % disabled.
void run(int count)
{
    FakeAdb adb;
    AppModel model(adb.path(), false);
    model.setDevices({Device{serial, QStringLiteral("device"), QStringLiteral("Pixel 7"), QStringLiteral("USB")}});
    model.setSelected(serial);
    QStringList ids;
    StringMap names;
    StringSet system;
    StringSet disabled;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("com.vendor%1.app.module%2").arg(i % 97).arg(i);
        ids << id;
        if (i % 2 == 0)
            names.insert(id, i % 20 == 0 ? QStringLiteral("Camera Tool %1").arg(i) : QStringLiteral("Example App %1").arg(i));
        if (i % 20 >= 1 && i % 20 <= 3)
            system.insert(id);
        if (i % 20 == 7)
            disabled.insert(id);
    }
    ids.sort();

    // The list published to a freshly built page (pages are built afresh on
    // navigation), several times for a steady figure.
    std::vector<double> publishes;
    std::unique_ptr<QScrollArea> window;
    PackageManagerView *view = nullptr;
    QElapsedTimer timer;
    model.setAppNames(names);
    for (int round = 0; round < 7; ++round) {
        model.setPackages({});
        model.setPackageUserID(std::nullopt);
        window = std::make_unique<QScrollArea>();
        window->setWidgetResizable(true);
        view = new PackageManagerView(&model, Pages::inspectPackages);
        window->setWidget(view);
        window->resize(1000, 800);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return;
        settle(*window);
        timer.start();
        model.setPackages(ids);
        model.setSystemPackages(system);
        model.setFrozenPackages(disabled);
        model.setPackageUserID(0);
        settle(*window);
        publishes.push_back(timer.nsecsElapsed() / 1e6);
    }
    const double publish = median(publishes);
    const double slowestPublish = *std::max_element(publishes.begin(), publishes.end());

    auto *search = view->findChild<QLineEdit *>(QStringLiteral("search"));
    search->setFocus();
    std::vector<double> keys;
    const QString query = QStringLiteral("camera");
    for (int round = 0; round < 3; ++round) {
        for (const QChar c : query) {
            timer.start();
            QTest::keyClick(search, c.toLatin1());
            settle(*window);
            keys.push_back(timer.nsecsElapsed() / 1e6);
        }
        for (qsizetype i = 0; i < query.size(); ++i) {
            timer.start();
            QTest::keyClick(search, Qt::Key_Backspace);
            settle(*window);
            keys.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    std::printf("%5d packages (%lld named, %lld system, %lld disabled): publish median %.2f ms, slowest %.2f ms; "
                "keystroke median %.2f ms, slowest %.2f ms over %zu keys\n",
                count, static_cast<long long>(names.size()), static_cast<long long>(system.size()),
                static_cast<long long>(disabled.size()), publish, slowestPublish, median(keys),
                *std::max_element(keys.begin(), keys.end()), keys.size());
}

}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Paint requests are served at once instead of on the next 5 ms tick, so the
    // figures include the painting of what changed.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QApplication app(argc, argv);
    IsolatedSettings settings;
    AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
    AppLanguage::setSetting(QStringLiteral("en"));
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    std::printf("targets: the publish and every keystroke under 16 ms, keystroke median <= 4 ms\n");
    run(20);  // the baseline
    run(count);
    return 0;
}
