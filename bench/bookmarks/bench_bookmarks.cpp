// How long the GUI thread is held while the saved-devices panel and the shell
// bookmarks panel are built with 200 entries each, and while one change to their
// stores is applied (the store's write, the panels' rebuild, layout and paint).
// Figures only; the behaviour is checked by tst_bookmarkpanels. Target: every
// figure under 50 ms.
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "ShellBookmarksPanel.h"
#include "ShellTools.h"
#include "TestSupport.h"
#include "WirelessBookmarks.h"
#include "WirelessBookmarksPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

namespace {

constexpr int entries = 200;

// Runs `step` and then every event it caused (layout, paint, the settings
// write), and returns the time taken: the longest the GUI thread can have been
// held by it.
double held(const std::function<void()> &step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    QApplication::processEvents();
    QApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

void report(const char *what, double ms)
{
    std::printf("  %-52s %7.2f ms%s\n", what, ms, ms > 50 ? "  (over 50 ms)" : "");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    IsolatedSettings settings;
    AppLanguage::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("en")}; });
    AppLanguage::setSetting(QStringLiteral("en"));
    FakeAdb adb;
    AppModel model(adb.path(), false);

    // The panels as the pages show them: in a scrolling page area.
    QScrollArea area;
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    area.setWidget(page);
    area.setWidgetResizable(true);
    area.resize(900, 700);
    // The window is up with ordinary controls on it, as the main window is when
    // a page is built: the style and the fonts have been used once.
    column->addWidget(new QPushButton(QStringLiteral("Restart")));
    column->addWidget(new QLineEdit(QStringLiteral("getprop ro.product.model")));
    area.show();
    QApplication::processEvents();
    QApplication::processEvents();

    WirelessBookmarksPanel *wireless = nullptr;
    ShellBookmarksPanel *shell = nullptr;
    // The first panels of the process load fonts and fill the style's caches
    // once; measured with empty stores, then the figures below hold 200 entries.
    report("first build of both panels, empty stores (cold)", held([&] {
               column->addWidget(new WirelessBookmarksPanel(&model, model.wireless()));
               column->addWidget(new ShellBookmarksPanel(&model, model.shellTools()));
           }));
    while (column->count() > 2)
        delete column->takeAt(2)->widget();
    QApplication::processEvents();

    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < entries; ++i) {
        const QString address = QStringLiteral("10.0.%1.%2:5555").arg(i / 250).arg(i % 250 + 1);
        model.wireless()->save(address, QStringLiteral("Device %1").arg(i), QStringLiteral("_adb._tcp"));
        if (i % 2)
            model.wireless()->markConnected(address, now.addSecs(-i));
        model.shellTools()->toggle(QStringLiteral("dumpsys package com.example.app%1 | grep version").arg(i), {});
    }
    for (int i = 0; i < 30; ++i)
        model.shellTools()->recordHistory(QStringLiteral("getprop ro.build.id.%1").arg(i));
    AppSettings::store().sync();
    std::printf("%d saved wireless devices, %d shell bookmarks, 30 recent commands\n", entries, entries);

    report("read the saved devices from the store", held([] { WirelessBookmarks store; }));
    report("read the bookmarks and history from the store", held([] { ShellTools tools; }));

    report("build and show the saved-devices panel", held([&] {
               wireless = new WirelessBookmarksPanel(&model, model.wireless());
               column->addWidget(wireless);
           }));
    report("build and show the shell bookmarks panel", held([&] {
               shell = new ShellBookmarksPanel(&model, model.shellTools());
               column->addWidget(shell);
           }));

    double worst = 0;
    const auto change = [&](const char *what, const std::function<void()> &step) {
        const double ms = held(step);
        worst = std::max(worst, ms);
        report(what, ms);
    };
    change("connect: move an entry to the top", [&] {
        model.wireless()->markConnected(model.wireless()->devices().last().address, QDateTime::currentDateTime());
    });
    change("save a new device", [&] { model.saveWirelessDevice(QStringLiteral("10.9.9.9:5555"), {}, {}); });
    change("rename a device", [&] {
        model.renameWirelessDevice(model.wireless()->devices().at(100), QStringLiteral("Renamed"));
    });
    change("remove a device", [&] { model.removeWirelessDevice(model.wireless()->devices().at(50)); });
    change("add a bookmark", [&] { model.shellTools()->toggle(QStringLiteral("uptime"), {}); });
    change("remove a bookmark", [&] { model.shellTools()->remove(model.shellTools()->bookmarks().at(100)); });
    change("record a recent command", [&] { model.shellTools()->recordHistory(QStringLiteral("uptime")); });
    change("discovery results arrive", [&] {
        model.setDiscoveredWireless({DiscoveredService{"adb-A", "10.0.0.2", "37123", "_adb-tls-connect._tcp"},
                                     DiscoveredService{"adb-B", "10.0.0.3", "37123", "_adb._tcp"}});
    });
    change("device list changes (run buttons redrawn)", [&] {
        model.setDevices({Device{QStringLiteral("R58M"), QStringLiteral("device"), QStringLiteral("Pixel"),
                                 QStringLiteral("USB")}});
    });
    std::printf("  longest change: %.2f ms (target under 50 ms)\n", worst);
    return 0;
}
