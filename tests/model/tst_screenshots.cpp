/*
 * Runs an AppModel against a fake adb that replies to scripted argument lists, and checks how
 * screenshots reach the shelf, a file or the clipboard. A capture test scripts adb, selects a
 * device, starts the operation and waits until the model is idle before it reads the results. Save
 * panel, clipboard and reveal action are lambdas, so a test decides what the user answers and
 * when. The fixture and the model are rebuilt before each row, so no state passes from one row to
 * the next.
 */
#include "ADBError.h"
#include "AppModel.h"
#include "CommandAuditor.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "PNGBytes.h"
#include "ScreenshotShelf.h"
#include "ScreenshotTools.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QTimeZone>

#include <ctime>

namespace {

// Used both for the listed device and in the scripted arguments; the two must agree or the fake
// adb has no matching rule.
const QString serial = QStringLiteral("R58M123");

// Different sizes give different bytes, which lets a test tell one screenshot from another.
QByteArray realPNG(int width = 40, int height = 80)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// PNGs that begin with the signature and do not decode: cut, forged (a
// valid header, garbage for image data), with a wrong CRC, or declaring more
// pixels than are ever decoded.
QList<std::pair<const char *, QByteArray>> damagedPNGs()
{
    using namespace PNGBytes;
    // The closing IEND chunk takes 12 bytes, so cutting 20 removes it and also the checksum and
    // last data bytes of the chunk before it.
    const QByteArray whole = realPNG();
    // Shared by the last two entries: one spoils only the checksum, the other only the declared
    // size, which comes to 400 million pixels.
    const QByteArray data = zlib(rows(4, 24));
    return {
        {"cut PNG", whole.left(whole.size() - 20)},
        {"forged PNG", image(header(8, 4), QByteArray("x\x9c not deflate at all"))},
        {"PNG with a wrong CRC", signature() + header(8, 4) + chunk("IDAT", data, 1) + chunk("IEND", {})},
        {"PNG declaring 20000×20000", image(header(20000, 20000), data)},
    };
}

// An unreadable file gives empty bytes, the same as an empty file. Callers compare with content
// that is not empty, so both make the test fail.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The one command expected for a capture, used to script the fake adb and to check what was
// called. exec-out passes the bytes through unchanged, which binary PNG data needs.
QStringList captureArguments()
{
    return {"-s", serial, "exec-out", "screencap", "-p"};
}

} // namespace

// Screenshots: the capture onto the shelf, the direct save, and saving or
// copying a shelf item.
class ScreenshotsTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // The list is set before the selection, so that the serial names a device the model already
    // knows.
    void selectDevice(const QString &state = QStringLiteral("device"))
    {
        model->setDevices({Device{serial, state, QStringLiteral("Pixel"), QStringLiteral("USB")}});
        model->setSelected(serial);
    }

    // This also holds when nothing was ever started. A test that must prove an operation ran has
    // to check busy() first or look at the results.
    bool waitIdle() { return waitUntil([&] { return !model->busy(); }, 20000); }

private Q_SLOTS:
    // Runs once, before the first init(), so the zone is set before any model exists. tzset makes
    // the C library read the changed TZ.
    void initTestCase()
    {
        // File names follow the local time: a fixed zone makes them known.
        qputenv("TZ", "Asia/Shanghai");
        ::tzset();
    }

    void init()
    {
        setUpFixture();
        makeModel();
    }

    // The check sits here so that a failed teardown counts against the test that caused it.
    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    // Only a whole PNG becomes a shelf item, as sent; everything else is the PNG
    // message and leaves the shelf and the output as they were.
    void capture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<qint64>("flood");
        QTest::addColumn<QString>("error");
        // Written out here, while later tests call ScreenshotTools::invalidMessage(), so a change
        // of the wording shows up in this test.
        const QString invalid = QStringLiteral("The device did not return a valid PNG screenshot.");
        QTest::newRow("real PNG") << realPNG() << 0 << qint64(0) << QString();
        for (const auto &[name, bytes] : damagedPNGs())
            QTest::newRow(name) << bytes << 0 << qint64(0) << invalid;
        QTest::newRow("error text with exit 0") << QByteArray("screencap: Capturing failed.\n") << 0 << qint64(0)
                                                << invalid;
        QTest::newRow("empty") << QByteArray() << 0 << qint64(0) << invalid;
        // The PNG signature has eight bytes, so this is one short of it.
        QTest::newRow("7 bytes of the signature") << QByteArray("\x89PNG\r\n\x1a", 7) << 0 << qint64(0) << invalid;
        // With a failing exit status the error is the text the command sent, line break included,
        // and not the PNG message.
        QTest::newRow("exit 1") << QByteArray("error: device offline\n") << 1 << qint64(0)
                                << "error: device offline\n";
        // A device that streams without end is stopped at the cap.
        QTest::newRow("over the cap") << realPNG() << 0 << qint64(257) << invalid;
    }

    void capture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, exitStatus);
        QFETCH(qint64, flood);
        QFETCH(QString, error);
        QTemporaryDir folder;
        const QString head = folder.filePath(QStringLiteral("head"));
        QFile file(head);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what QFile still buffers; otherwise the fake adb could stream an
        // incomplete file.
        file.close();
        auto rule = adb->on(captureArguments()).streamFile(head).exit(exitStatus);
        // The row with 257 sends that many blocks of 1024 * 1024 characters; in the other rows the
        // count is 0 and no flood is set.
        if (flood > 0)
            rule.flood(QString(1024 * 1024, QLatin1Char('x')), flood);
        selectDevice();
        // A marker: finding it again after a failure proves that the output was left alone.
        model->setOutput(QStringLiteral("before"));

        model->captureScreenshotToShelf();
        // The capture runs asynchronously, but busy is already set when the call returns. Without
        // that, the wait below could end before the capture began.
        QVERIFY(model->busy());
        QVERIFY(waitIdle());
        const ScreenshotList items = model->screenshots()->items();
        if (error.isEmpty()) {
            QCOMPARE(model->status(), QStringLiteral("Capture Screenshot: done"));
            QCOMPARE(items.size(), 1);
            // The shelf holds the very bytes the device sent, not a newly encoded image.
            QCOMPARE(items.first().data, bytes);
            QVERIFY(qAbs(items.first().date.secsTo(QDateTime::currentDateTime())) < 60);
            QCOMPARE(model->output(), QStringLiteral("Screenshot captured. Save or copy it from the preview below."));
        } else {
            QCOMPARE(model->status(), QStringLiteral("Capture Screenshot: failed"));
            QCOMPARE(model->error(), OptionalString(error));
            QVERIFY(items.isEmpty());
            QCOMPARE(model->output(), QStringLiteral("before"));
        }
        QVERIFY(model->auditor()->entries().isEmpty());  // raw reads are not audited
    }

    // Takes seven captures with widths 10 to 16, one more than the shelf holds, so the first must
    // drop out.
    void shelfKeepsTheSixNewest()
    {
        QTemporaryDir folder;
        selectDevice();
        QList<QByteArray> sent;
        for (int i = 0; i < 7; ++i) {
            sent.append(realPNG(10 + i, 10));
            // The arguments are the same in each round, so the old rule is cleared first and only
            // the new image can be the reply.
            adb->reset();
            adb->on(captureArguments()).outBytes(sent.last());
            model->captureScreenshotToShelf();
            QVERIFY(waitIdle());
            QCOMPARE(model->status(), QStringLiteral("Capture Screenshot: done"));
        }
        const ScreenshotList items = model->screenshots()->items();
        // Items are ordered newest first: index 0 holds sent[6] and index 5 holds sent[1], while
        // sent[0] is gone. The figures 7 and 6 in this test have to follow the limit if it
        // changes.
        QCOMPARE(items.size(), ScreenshotShelf::limit);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(items.at(i).data, sent.at(6 - i));

        // Removing keeps the others in order; an item already gone changes nothing.
        const ScreenshotItem removed = items.at(2);
        model->screenshots()->remove(removed);
        QCOMPARE(model->screenshots()->items().size(), 5);
        // Index 2 held sent[4]; with that removed, sent[3] moves up into its place.
        QCOMPARE(model->screenshots()->items().at(2).data, sent.at(3));
        int changes = 0;
        // Connected only after the successful removal, so the count covers just the two calls that
        // must not signal: removing an absent item and adding bytes that are no PNG.
        connect(model->screenshots(), &ScreenshotShelf::itemsChanged, this, [&] { ++changes; });
        model->screenshots()->remove(removed);
        QCOMPARE(changes, 0);
        QVERIFY(!model->screenshots()->add(QByteArray("not a png"), QDateTime::currentDateTime()));
        QCOMPARE(changes, 0);
        model->screenshots()->clear();
        QVERIFY(model->screenshots()->items().isEmpty());
    }

    // A capture taken from the device selected at its start lands on the shelf
    // even when the selection has moved on (the shelf belongs to no device).
    void captureEndingAfterASelectionChangeLands()
    {
        const QByteArray png = realPNG();
        // The delay keeps the capture running while the selection changes.
        adb->on(captureArguments()).outBytes(png).delayMs(300);
        model->setDevices({Device{serial, "device", "Pixel", "USB"}, Device{"EMU", "device", "sdk", "Emulator"}});
        model->setSelected(serial);
        model->captureScreenshotToShelf();
        // Waiting for the recorded call makes sure that adb was started for the first device
        // before the selection moves; otherwise the test could pass or fail by timing.
        QVERIFY(waitUntil([&] { return !adb->calls().isEmpty(); }));
        model->setSelected(QStringLiteral("EMU"));
        QVERIFY(waitIdle());
        QCOMPARE(model->screenshots()->items().size(), 1);
        QCOMPARE(model->screenshots()->items().first().data, png);
        // Exactly one call, so the change of selection did not start a capture on the other
        // device.
        QCOMPARE(adb->argumentLists(), QList<QStringList>{captureArguments()});
    }

    // The direct save asks for a file only when it can run at all.
    void directSaveGuardsComeBeforeThePanel_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<bool>("asked");
        // This row meets all conditions. Each row below breaks just one of them, so a guard that
        // stops working is caught by its own row.
        QTest::newRow("ready") << "device" << false << true << true;
        QTest::newRow("busy") << "device" << true << true << false;
        QTest::newRow("not ready") << "unauthorized" << false << true << false;
        QTest::newRow("no device") << "" << false << true << false;
        QTest::newRow("risks not acknowledged") << "device" << false << false << false;
    }

    void directSaveGuardsComeBeforeThePanel()
    {
        QFETCH(QString, state);
        QFETCH(bool, busy);
        QFETCH(bool, acknowledged);
        QFETCH(bool, asked);
        // Replaces the model from init(), because the acknowledgement is passed in when a model is
        // made.
        makeModel(acknowledged);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("shot.png"));
        const QByteArray png = realPNG();
        adb->on(captureArguments()).outBytes(png);
        // An empty state means that no device is listed or selected at all.
        if (!state.isEmpty())
            selectDevice(state);
        model->setBusy(busy);
        QString proposed;
        int panels = 0;
        // This panel answers inside the call, so the save goes on at once. The counter shows
        // whether it was opened and that it was opened only once.
        model->setSavePanel([&](const QString &, const QString &name, const AppModel::SaveAnswer &answer) {
            ++panels;
            proposed = name;
            answer(target);
        });
        model->screenshot();
        // The test set busy itself, so it has to clear it too, or waitIdle() would run into its
        // limit.
        if (busy)
            model->setBusy(false);
        QVERIFY(waitIdle());
        QCOMPARE(panels, asked ? 1 : 0);
        QCOMPARE(QFile::exists(target), asked);
        if (asked) {
            QVERIFY(QRegularExpression(QStringLiteral("^Nerav-\\d+\\.png$")).match(proposed).hasMatch());
            QCOMPARE(readFile(target), png);
            QCOMPARE(model->status(), QStringLiteral("Save Screenshot: done"));
        } else {
            // A refused save must stop before adb as well, not just before the panel.
            QVERIFY(adb->calls().isEmpty());
        }
    }

    // A direct save of what is no whole PNG writes nothing and leaves any
    // existing file as it was.
    void directSaveOfNoPNGKeepsTheFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("error text") << QByteArray("screencap: no display\n");
        for (const auto &[name, bytes] : damagedPNGs())
            QTest::newRow(name) << bytes;
    }

    void directSaveOfNoPNGKeepsTheFile()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("shot.png"));
        QFile existing(target);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // Known content, so that a truncated or replaced file can be told from an untouched one.
        existing.write("earlier");
        existing.close();
        adb->on(captureArguments()).outBytes(bytes);
        selectDevice();
        model->setSavePanel([&](const QString &, const QString &, const AppModel::SaveAnswer &answer) { answer(target); });
        model->screenshot();
        QVERIFY(waitIdle());
        QCOMPARE(model->status(), QStringLiteral("Save Screenshot: failed"));
        QCOMPARE(model->error(), OptionalString(ScreenshotTools::invalidMessage()));
        QCOMPARE(readFile(target), QByteArray("earlier"));
        // Hidden files are listed too, so a temporary file left beside the target would make this
        // fail.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"shot.png"});
    }

    // Both save panels answer later. Whatever happens while one is open, the
    // direct save captures only the device the user saw when asked, and the shelf
    // save writes the bytes the user saw; a model gone by the answer is not touched.
    void answersComeLater_data()
    {
        QTest::addColumn<QString>("panel");   // "direct" or "shelf"
        QTest::addColumn<QString>("change");  // what happens while the panel is open
        QTest::addColumn<bool>("written");    // the file holds what the user saw
        QTest::addColumn<bool>("refused");    // with the device-changed text
        QTest::newRow("direct, nothing changed") << "direct" << "none" << true << false;
        QTest::newRow("direct, selection moved") << "direct" << "moved" << false << true;
        QTest::newRow("direct, device left") << "direct" << "left" << false << true;
        QTest::newRow("direct, device went offline") << "direct" << "offline" << false << true;
        QTest::newRow("direct, another operation started") << "direct" << "busy" << false << false;
        QTest::newRow("direct, model destroyed") << "direct" << "destroyed" << false << false;
        QTest::newRow("shelf, shelf changed") << "shelf" << "shelf" << true << false;
        QTest::newRow("shelf, device left") << "shelf" << "left" << true << false;
        QTest::newRow("shelf, model destroyed") << "shelf" << "destroyed" << false << false;
    }

    // Splits the save in two: the panel only stores the answer function, the test then changes
    // something, and calling the function resumes the save.
    void answersComeLater()
    {
        QFETCH(QString, panel);
        QFETCH(QString, change);
        QFETCH(bool, written);
        QFETCH(bool, refused);
        const QString other = QStringLiteral("EMU5554");
        const QByteArray seen = realPNG(40, 80);
        adb->on(captureArguments()).outBytes(seen);
        // The other device has a working reply with an image of another size. A capture from the
        // wrong device would therefore succeed and be noticed, not fail by chance.
        adb->on({"-s", other, "exec-out", "screencap", "-p"}).outBytes(realPNG(50, 50));
        model->setDevices({Device{serial, "device", "Pixel", "USB"}, Device{other, "device", "sdk", "Emulator"}});
        model->setSelected(serial);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("shot.png"));
        AppModel::SaveAnswer answer;
        // The answer function is taken by value because it has to outlive the panel call.
        model->setSavePanel([&](const QString &, const QString &, AppModel::SaveAnswer later) { answer = later; });

        if (panel == QLatin1String("direct")) {
            model->screenshot();
        } else {
            QVERIFY(model->screenshots()->add(seen, QDateTime::currentDateTime()));
            model->saveShelfScreenshot(model->screenshots()->items().first());
        }
        QVERIFY(answer);
        // Nothing is captured before the user has chosen a file, so an answer that never comes
        // costs no adb call.
        QVERIFY(adb->calls().isEmpty());

        if (change == QLatin1String("moved")) {
            model->setSelected(other);
        } else if (change == QLatin1String("left")) {
            model->setDevices({Device{other, "device", "sdk", "Emulator"}});
        } else if (change == QLatin1String("offline")) {
            // The serial is still listed and only its state differs, so finding the device in the
            // list is not enough to go on.
            model->setDevices({Device{serial, "offline", "Pixel", "USB"}, Device{other, "device", "sdk", "Emulator"}});
        } else if (change == QLatin1String("busy")) {
            model->setBusy(true);
        } else if (change == QLatin1String("shelf")) {
            // Adding as many items as the shelf holds pushes out the one being saved. The save
            // must use the item it was given and not look it up again.
            for (int i = 0; i < ScreenshotShelf::limit; ++i)
                QVERIFY(model->screenshots()->add(realPNG(10 + i, 10), QDateTime::currentDateTime()));
            QCOMPARE(model->screenshots()->items().size(), ScreenshotShelf::limit);
        } else if (change == QLatin1String("destroyed")) {
            // The stored answer function outlives the model, and calling it now must neither crash
            // nor write. The model pointer is null from here on, hence the checks below.
            model.reset();
        }
        answer(target);

        // Cleared only after the answer, so the answer meets a busy model; it must be cleared
        // before the wait, which would otherwise never see an idle one.
        if (change == QLatin1String("busy"))
            model->setBusy(false);
        if (model)
            QVERIFY(waitIdle());
        QCOMPARE(QFile::exists(target), written);
        if (written)
            QCOMPARE(readFile(target), seen);
        // Nothing was ever read from another device.
        for (const QStringList &call : adb->argumentLists())
            QCOMPARE(call.value(1), serial);
        if (!written && panel == QLatin1String("direct"))
            QVERIFY(adb->calls().isEmpty());
        // The message appears only when the device changed. The row where another operation
        // started ends without a file and without an error.
        if (model)
            QCOMPARE(model->error(), refused ? OptionalString(ScreenshotTools::deviceChangedMessage()) : std::nullopt);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), written ? QStringList{"shot.png"} : QStringList{});
    }

    void saveShelfItem_data()
    {
        QTest::addColumn<QString>("where");  // the panel's answer, relative to a temporary folder
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("written");
        QTest::newRow("no device") << "shot.png" << false << true;
        QTest::newRow("existing file, replace accepted") << "shot.png" << true << true;
        // A plain file where the folder should be: unwritable, also for root.
        QTest::newRow("unwritable folder") << "locked/shot.png" << false << false;
        QTest::newRow("cancelled") << "" << false << false;
    }

    // Saving a shelf item needs no device and no idle model; a failure sets the
    // error and nothing else.
    void saveShelfItem()
    {
        QFETCH(QString, where);
        QFETCH(bool, existing);
        QFETCH(bool, written);
        QTemporaryDir folder;
        // Created for every row, so the folder listing further down can expect it whenever nothing
        // was saved.
        QFile locked(folder.filePath(QStringLiteral("locked")));
        QVERIFY(locked.open(QIODevice::WriteOnly));
        locked.close();
        // The empty answer is kept empty, because filePath() would turn it into the path of the
        // folder itself.
        const QString target = where.isEmpty() ? QString() : folder.filePath(where);
        if (existing) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier");
        }
        const QByteArray png = realPNG();
        // 07:05:03 UTC is 15:05:03 at UTC+8, which gives 150503 in the proposed name. A fixed time
        // makes the whole name predictable.
        QVERIFY(model->screenshots()->add(png, QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3), Qt::UTC)));
        const ScreenshotItem item = model->screenshots()->items().first();
        QString proposed;
        model->setSavePanel([&](const QString &, const QString &name, const AppModel::SaveAnswer &answer) {
            proposed = name;
            // An empty optional is how the panel reports that the user cancelled.
            if (target.isEmpty())
                answer(std::nullopt);
            else
                answer(target);
        });
        QStringList revealed;
        model->setReveal([&](const QString &path) { revealed << path; });
        model->setBusy(true);  // no gate
        // The status and output markers show what the save touches: the status stays in every row,
        // and the output changes only on success.
        model->setStatus(QStringLiteral("Other: done"));
        model->setOutput(QStringLiteral("before"));

        model->saveShelfScreenshot(item);
        // From the capture time, in the local time zone (UTC+8 here).
        QCOMPARE(proposed, QStringLiteral("Nerav-20240309-150503.png"));
        QCOMPARE(model->status(), QStringLiteral("Other: done"));
        if (written) {
            QCOMPARE(readFile(target), png);
            QCOMPARE(model->output(), QStringLiteral("Saved screenshot to ") + target);
            QVERIFY(!model->error());
        } else {
            QCOMPARE(model->output(), QStringLiteral("before"));
            // Cancelling is not an error. Of the two rows that write nothing, only the unwritable
            // folder has a target, and only that one sets the error.
            QCOMPARE(model->error().has_value(), !target.isEmpty());
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"locked"});
        }
        QVERIFY(revealed.isEmpty());  // revealExports is off in this model
        model->setBusy(false);
    }

    void copyShelfItem()
    {
        const QByteArray png = realPNG();
        model->screenshots()->add(png, QDateTime::currentDateTime());
        QList<QByteArray> copied;
        model->setClipboard([&](const QByteArray &bytes) { copied << bytes; });
        model->copyShelfScreenshot(model->screenshots()->items().first());
        // Comparing with a list of one proves that the clipboard was set exactly once, with the
        // original PNG bytes.
        QCOMPARE(copied, QList<QByteArray>{png});
        QCOMPARE(model->output(), QStringLiteral("Screenshot copied to the clipboard."));
    }
};

// QImage can encode and decode PNGs without a GUI application, so these tests also run without a
// display.
QTEST_GUILESS_MAIN(ScreenshotsTest)
#include "tst_screenshots.moc"
