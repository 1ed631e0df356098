// Screenshot timings: a capture onto the shelf against a bare run of the same
// stand-in command, the time to a shelf thumbnail, the longest stall of the
// event loop meanwhile, and the memory of a full shelf. Figures only; the
// behaviour is checked by tst_screenshots and tst_screentools.
#include "BenchFigures.h"
#include "TimedApplication.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "PNGCheck.h"
#include "ScreenshotShelf.h"
#include "ShelfThumbnails.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <time.h>

namespace {

const QString serial = QStringLiteral("R58M");
constexpr int runs = 40;

// A phone-sized screen: smooth areas, text-like stripes and some noise, so the
// PNG comes to a few megabytes as real screenshots do.
QByteArray makeScreenshot(const QString &path)
{
    QImage image(1440, 3200, QImage::Format_RGB32);
    QRandomGenerator generator(42);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(generator.bounded(24));
            const bool stripe = (y / 40) % 3 == 0 && (x / 9) % 5 != 0;
            const int base = stripe ? 40 : 200 - y / 32;
            line[x] = qRgb(std::clamp(base + noise, 0, 255), std::clamp(base / 2 + x / 12 + noise, 0, 255),
                           std::clamp(120 + noise, 0, 255));
        }
    }
    image.save(path, "PNG");
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}



} // namespace

int main(int argc, char *argv[])
{
    TimedApplication<QApplication> application(argc, argv);
    application.timing = false;
    IsolatedSettings settings;
    AppSettings::store().setValue(QStringLiteral("riskAcknowledged"), true);
    QTemporaryDir folder;
    const QString pngPath = folder.filePath(QStringLiteral("screen.png"));
    const QByteArray png = makeScreenshot(pngPath);
    FakeAdb adb;
    const QStringList arguments{"-s", serial, "exec-out", "screencap", "-p"};
    adb.on(arguments).streamFile(pngPath);
    std::printf("screenshot: 1440x3200 PNG of %.2f MB, %d runs each\n", png.size() / 1048576.0, runs);

    // (a) The stand-in alone, its output to a new file, as the engine does.
    const auto bareRun = [&](int i) {
        const QString outPath = folder.filePath(QStringLiteral("out-%1.png").arg(i));
        QProcess process;
        process.setProgram(adb.path());
        process.setArguments(arguments);
        process.setStandardOutputFile(outPath, QIODevice::Truncate);
        QElapsedTimer clock;
        clock.start();
        process.start();
        process.waitForFinished(30000);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        QFile::remove(outPath);
        return elapsed;
    };
    QList<double> bare;

    // (b) The capture onto the shelf, while the event loop is watched.
    AppModel model(adb.path(), false);
    model.setDevices({Device{serial, QStringLiteral("device"), QStringLiteral("Pixel"), QStringLiteral("USB")}});
    model.setSelected(serial);
    ScreenshotShelf *shelf = model.screenshots();
    ShelfThumbnails *thumbnails = ShelfThumbnails::of(shelf);
    const qint64 before = residentKiB();


    QList<double> captures;
    QList<double> toThumbnail;
    bool failed = false;
    // The two alternate, so the load of the machine weighs on both alike; one
    // of each first to warm the caches.
    bareRun(-1);
    for (int i = -1; i < runs && !failed; ++i) {
        if (i >= 0)
            bare << bareRun(i);
        const QUuid previous = shelf->items().isEmpty() ? QUuid() : shelf->items().first().id;
        QElapsedTimer clock;
        application.timing = i >= 0;
        clock.start();
        // The event loop runs as it does in the application (a polling wait
        // would add its own delay to every step).
        QEventLoop loop;
        const auto landed = [&] { return !shelf->items().isEmpty() && shelf->items().first().id != previous; };
        QObject::connect(shelf, &ScreenshotShelf::itemsChanged, &loop, [&] {
            if (landed())
                loop.quit();
        });
        QObject::connect(&model, &AppModel::busyChanged, &loop, [&] {
            if (!model.busy())
                loop.quit();
        });
        model.captureScreenshotToShelf();
        loop.exec();
        failed = !landed();
        const double captured = clock.nsecsElapsed() / 1e6;
        if (failed)
            break;
        if (i >= 0)
            captures << captured;
        const ScreenshotItem item = shelf->items().first();
        QElapsedTimer decode;
        decode.start();
        QEventLoop decoding;
        QObject::connect(thumbnails, &ShelfThumbnails::decoded, &decoding, &QEventLoop::quit);
        thumbnails->request(item);
        if (thumbnails->state(item.id) == ShelfThumbnails::State::Decoding)
            decoding.exec();
        if (i >= 0)
            toThumbnail << decode.nsecsElapsed() / 1e6;
        application.timing = false;
        waitUntil([&] { return !model.busy(); });
    }
    const qint64 after = residentKiB();
    // (c) The check that the capture decodes whole, alone (it runs on a worker
    // inside (b)).
    QList<double> checks;
    bool decodes = true;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        decodes = PNGCheck::decodes(png) && decodes;
        checks << clock.nsecsElapsed() / 1e6;
    }
    if (failed) {
        std::printf("  capture did not reach the shelf: %s\n", qPrintable(model.error().value_or(QString())));
        return 1;
    }

    const double a = median(bare);
    const double b = median(captures);
    std::printf("  (a) bare stand-in run, output to a file: median %.1f ms\n"
                "  (b) captureScreenshotToShelf until on the shelf: median %.1f ms\n"
                "  (b)/(a): %.2f (target at most 1.2)\n"
                "  (c) of (b), the check that the PNG decodes (a worker thread): median %.1f ms%s\n"
                "  capture to thumbnail (%dx%d at most): median %.1f ms\n"
                "  longest GUI-thread event: %.1f ms, %.1f ms of it the thread's own processor time (target under 50 ms)\n"
                "  resident memory: %.1f MB before the captures, %.1f MB with six on the shelf and their thumbnails\n",
                a, b, a > 0 ? b / a : 0.0, median(checks), decodes ? "" : " (REFUSED)",
                ShelfThumbnails::boxHeight * 3, ShelfThumbnails::boxHeight,
                median(toThumbnail), application.longestNs / 1e6, application.longestCpuNs / 1e6, before / 1024.0, after / 1024.0);
    return 0;
}
