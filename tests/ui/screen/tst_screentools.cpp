/*
 * Tests the widget pages of the screen tools against a model that talks to a fake adb program
 * instead of a real device. Each test builds a page on the fixture's model, changes the model or
 * clicks the page's buttons, and then checks the widgets, the model and the commands the fake
 * recorded. Pages react to the model through its selection, device list and busy state, so many
 * tests change these while a page or a question is open. Work that ends in a worker or a child
 * process is awaited with waitUntil, while effects inside a click are checked right after it.
 */
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "FileChoosers.h"
#include "MirrorSession.h"
#include "MirrorView.h"
#include "ModelFixture.h"
#include "NeravApplication.h"
#include "ProcessRegistry.h"
#include "ScreenParametersView.h"
#include "ScreenshotShelf.h"
#include "ScreenshotShelfPanel.h"
#include "ShelfThumbnails.h"
#include "SystemBarSnapshot.h"
#include "SystemBarsView.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QtEndian>

namespace {

const QString serial = QStringLiteral("R58M");
const QString other = QStringLiteral("EMU5554");

// Encodes a one-colour image in memory. Varying the size gives captures with different bytes, and
// the result decodes, unlike that of hugeHeader.
QByteArray realPNG(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Bitwise form of the CRC that PNG chunks carry: the register starts with all bits set, each byte
// goes in from the low end, and the result is inverted. hugeHeader needs it so that its header
// passes as intact.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte of 0x80 or more would be extended with
        // ones and disturb the upper 24 bits.
        crc ^= quint8(byte);
        // The subtraction builds a mask without a branch: a low bit of 1 gives 0xFFFFFFFF and
        // applies the polynomial, a low bit of 0 gives 0 and leaves only the shift.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG signature and a valid header that claims 100000 x 100000 pixels, and nothing more.
QByteArray hugeHeader()
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    // The chunk type is part of this array because a PNG checksum covers type and data, but not
    // the length that stands before them.
    QByteArray header("IHDR");
    char size[4];
    qToBigEndian<quint32>(100000, size);
    // The lengths are passed explicitly since these bytes contain zeros, at which a plain C string
    // would end. 100000 is 0x000186A0, so even the size starts with one.
    header.append(size, 4).append(size, 4).append("\x08\x02\x00\x00\x00", 5);
    char length[4];
    // 13 counts the data alone: 4 bytes of width, 4 of height and 5 for depth, colour type,
    // compression, filter and interlacing. The four letters of the type are left out.
    qToBigEndian<quint32>(13, length);
    char check[4];
    qToBigEndian<quint32>(crc32(header), check);
    bytes.append(length, 4).append(header).append(check, 4);
    // The start of the image data, cut short.
    qToBigEndian<quint32>(1000, length);
    // The chunk announces 1000 bytes but holds only the two that open a zlib stream, so a decoder
    // that gets past the header runs out of data.
    bytes.append(length, 4).append("IDAT\x78\x9c", 6);
    return bytes;
}

// Finds a widget by object name anywhere below the parent. The result is null when the name or the
// type does not match, and most callers use it unchecked, so renaming a widget in a page makes its
// test crash rather than fail.
template<typename T>
T *child(QWidget *parent, const QString &name)
{
    return parent->findChild<T *>(name);
}

} // namespace

// The pages of the screen tools: the screenshot shelf panel, the display
// settings page with its system bar options, and the mirroring page.
class ScreenToolsTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // The state applies to the first device only; the second is always ready. That lets a test
    // move the selection to a usable device with setSelected(other).
    void selectDevice(const QString &state = QStringLiteral("device"))
    {
        model->setDevices({Device{serial, state, "Pixel 7", "USB"}, Device{other, "device", "sdk", "Emulator"}});
        model->setSelected(serial);
    }

    // Returns false when the model is still busy at the time limit, so callers wrap it in QVERIFY
    // to stop there instead of checking half-finished results.
    bool waitIdle() { return waitUntil([&] { return !model->busy(); }, 10000); }

private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the model of the row before.
    void init()
    {
        setUpFixture();
        makeModel();
    }

    void cleanup()
    {
        // Several tests leave the language on Chinese, and a failed check returns from a test
        // early. Resetting it here covers both cases, because cleanup runs after failures too.
        AppLanguage::setSetting(QStringLiteral("en"));
        QVERIFY(tearDownFixture());
    }

    // --- Screenshot shelf ------------------------------------------------------------

    void shelfPanel()
    {
        ScreenshotShelf *shelf = model->screenshots();
        ScreenshotShelfPanel panel(model.get(), shelf);
        panel.resize(800, 600);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.counterText(), QStringLiteral("0 / 6"));
        QVERIFY(!panel.clearButton()->isEnabled());
        QVERIFY(child<QLabel>(&panel, "shelfEmpty")->isVisible());
        QVERIFY(panel.cards().isEmpty());
        QVERIFY(!panel.captureButton()->isEnabled());
        selectDevice();
        QVERIFY(panel.captureButton()->isEnabled());
        // Capturing needs a ready device and an idle model, so busy alone must disable the button
        // while the device stays selected.
        model->setBusy(true);
        QVERIFY(!panel.captureButton()->isEnabled());
        model->setBusy(false);

        const QDateTime start(QDate(2024, 5, 1), QTime(10, 0, 0));
        // Seven captures, one second apart, go into a shelf for six. Each add succeeds, also the
        // seventh, which pushes out the oldest one, taken at 10:00:00.
        for (int i = 0; i < 7; ++i)
            QVERIFY(shelf->add(realPNG(1440 / 8, 3200 / 8 + i), start.addSecs(i)));
        QCOMPARE(panel.counterText(), QStringLiteral("6 / 6"));
        QVERIFY(!child<QLabel>(&panel, "shelfEmpty")->isVisible());
        const QList<QWidget *> cards = panel.cards();
        QCOMPARE(cards.size(), 6);
        for (int i = 0; i < 6; ++i) {
            // Newest first: card 0 shows 10:00:06 and card 5 shows 10:00:01, so the capture of
            // 10:00:00 is the one that went.
            QCOMPARE(child<QLabel>(cards.at(i), "shotTime")->text(),
                     start.addSecs(6 - i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        }
        // Previews come from a worker, about 130 pixels high.
        auto *preview = child<QLabel>(cards.first(), "shotPreview");
        QVERIFY(waitUntil([&] { return !preview->pixmap().isNull(); }));
        QVERIFY(preview->pixmap().height() <= ShelfThumbnails::boxHeight);
        // One pixel of slack is allowed below the box height; anything lower would mean that the
        // preview does not fill it.
        QVERIFY(preview->pixmap().height() >= ShelfThumbnails::boxHeight - 1);

        // Remove takes its card only; a new panel shows the decoded previews at once.
        const ScreenshotItem third = shelf->items().at(2);
        // The item was copied before this click because removing it changes the list, and its id
        // is still needed to ask for the thumbnail state.
        child<QPushButton>(cards.at(2), "removeShot")->click();
        QCOMPARE(panel.cards().size(), 5);
        QVERIFY(!shelf->items().contains(third));
        // The thumbnail goes with the item: its state is Missing, not a leftover Ready.
        QCOMPARE(ShelfThumbnails::of(shelf)->state(third.id), ShelfThumbnails::State::Missing);
        // All remaining previews must be ready before the second panel is built. Otherwise the
        // check on that panel, which does not wait, would depend on how fast the worker is.
        QVERIFY(waitUntil([&] {
            for (const ScreenshotItem &item : shelf->items()) {
                if (ShelfThumbnails::of(shelf)->state(item.id) != ShelfThumbnails::State::Ready)
                    return false;
            }
            return true;
        }));
        // Thumbnails are looked up by shelf and not by panel, so a panel built later has its
        // pixmaps from the start, even without being shown.
        ScreenshotShelfPanel again(model.get(), shelf);
        QVERIFY(!child<QLabel>(again.cards().first(), "shotPreview")->pixmap().isNull());

        panel.clearButton()->click();
        QVERIFY(shelf->items().isEmpty());
        QVERIFY(panel.cards().isEmpty());
        QVERIFY(child<QLabel>(&panel, "shelfEmpty")->isVisible());
        QCOMPARE(panel.counterText(), QStringLiteral("0 / 6"));
    }

    // A capture that cannot be decoded has no preview, and its buttons still work.
    void undecodableCard()
    {
        ScreenshotShelf *shelf = model->screenshots();
        ScreenshotShelfPanel panel(model.get(), shelf);
        // The shelf accepts these bytes although they cannot be decoded; the failure appears only
        // later, in the thumbnail state.
        QVERIFY(shelf->add(hugeHeader(), QDateTime::currentDateTime()));
        const ScreenshotItem item = shelf->items().first();
        // A preview that is still pending has a null pixmap as well, so the test waits for Failed
        // before it reads anything from the empty label.
        QVERIFY(waitUntil([&] { return ShelfThumbnails::of(shelf)->state(item.id) == ShelfThumbnails::State::Failed; }));
        QWidget *card = panel.cards().first();
        QVERIFY(child<QLabel>(card, "shotPreview")->pixmap().isNull());
        QList<QByteArray> copied;
        // Replaces the model's clipboard function with a recorder, so the system clipboard stays
        // out of this test. The comparison below shows that the stored bytes are copied once and
        // unchanged.
        model->setClipboard([&](const QByteArray &bytes) { copied << bytes; });
        auto *copy = child<QPushButton>(card, "copyShot");
        QVERIFY(copy->isEnabled());
        copy->click();
        QCOMPARE(copied, QList<QByteArray>{item.data});
        QVERIFY(child<QPushButton>(card, "saveShot")->isEnabled());
    }

    // The windows put one item of the one type "image/png" on the clipboard.
    void clipboardHoldsOnlyThePNG()
    {
        NeravApplication application(model.get());
        // Puts other content on the clipboard first, so that the check of the formats also proves
        // that the copy replaces it.
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        const QByteArray png = realPNG(20, 30);
        model->screenshots()->add(png, QDateTime::currentDateTime());
        model->copyShelfScreenshot(model->screenshots()->items().first());
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        // The whole list is compared, so a second format beside the PNG fails the test, as would
        // handing over a decoded image instead of the bytes.
        QCOMPARE(data->formats(), QStringList{"image/png"});
        QCOMPARE(data->data(QStringLiteral("image/png")), png);
        QCOMPARE(model->output(), QStringLiteral("Screenshot copied to the clipboard."));
    }

    // --- Display settings ---------------------------------------------------------------

    void displayLines_data()
    {
        // The override rows give an override for the size but none for the density. The current
        // line then shows 720x1600 and the original 1080x2400, while 420 serves as both the
        // current and the original DPI.
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("not read") << "en" << false
                                  << QStringList{"Resolution: Not read", "DPI: Not read", "Original: — · — DPI"};
        QTest::newRow("not read, Chinese") << "zh-Hans" << false
                                           << QStringList{"分辨率：未读取", "DPI：未读取", "原始值：— · — DPI"};
        QTest::newRow("override") << "en" << true
                                  << QStringList{"Resolution: 720x1600", "DPI: 420", "Original: 1080x2400 · 420 DPI"};
        QTest::newRow("override, Chinese") << "zh-Hans" << true
                                           << QStringList{"分辨率：720x1600", "DPI：420", "原始值：1080x2400 · 420 DPI"};
    }

    void displayLines()
    {
        QFETCH(QString, language);
        QFETCH(bool, read);
        QFETCH(QStringList, lines);
        AppLanguage::setSetting(language);
        // The page is built before the screen values are set, so the lines must follow the model
        // and not just show what was there at construction.
        ScreenParametersView page(model.get());
        if (read)
            model->setScreen(ScreenParameters(QStringLiteral("Physical size: 1080x2400\nOverride size: 720x1600"),
                                              QStringLiteral("Physical density: 420")));
        // The extra parentheses keep the commas of the braced list from being read as separate
        // macro arguments.
        QCOMPARE((QStringList{page.resolutionLine()->text(), page.dpiLine()->text(), page.originalLine()->text()}),
                 lines);
        // The text comes partly from the device. With the default format a QLabel would guess, and
        // could render markup in it.
        QCOMPARE(page.resolutionLine()->textFormat(), Qt::PlainText);
    }

    // Shown with a ready device, the page reads the display; busy disables the
    // buttons and leaves the fields editable; a blank DPI is refused in the alert.
    void displayPage()
    {
        // The rule answers shell commands for this serial only, from the values set below, and
        // changes made by the page are kept there for later reads.
        adb->on({"-s", serial, "shell", "**"}).deviceSettings();
        adb->setDeviceValue("physical_size", "1080x2400");
        adb->setDeviceValue("physical_density", "420");
        selectDevice();
        ScreenParametersView page(model.get());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Showing the page has started a read by itself; the checks below need its result.
        QVERIFY(waitIdle());
        QCOMPARE(model->status(), QStringLiteral("Read Display Settings: done"));
        QCOMPARE(page.resolutionLine()->text(), QStringLiteral("Resolution: 1080x2400"));

        auto *change = child<QPushButton>(&page, "changeDPI");
        QVERIFY(!change->isEnabled());
        // Blanks are enough to enable the button, as it only looks for text in the field. Whether
        // the text is a valid DPI is decided on the click.
        page.dpiField()->setText(QStringLiteral("   "));
        QVERIFY(change->isEnabled());
        // The number of calls is kept to prove that a refused value never reaches adb. The status
        // must also stay that of the earlier read.
        const int calls = int(adb->calls().size());
        change->click();
        QCOMPARE(model->error(), OptionalString("Enter a whole-number DPI from 72 to 1000."));
        QCOMPARE(model->status(), QStringLiteral("Read Display Settings: done"));
        QVERIFY(!model->busy());
        QCOMPARE(adb->calls().size(), calls);

        auto *size = child<QPushButton>(&page, "changeResolution");
        page.widthField()->setText(QStringLiteral("720"));
        // A resolution needs both sides, so one filled field does not enable the button.
        QVERIFY(!size->isEnabled());
        page.heightField()->setText(QStringLiteral("1600"));
        QVERIFY(size->isEnabled());

        // Busy is set by hand here, which holds the state still while every button and field is
        // checked.
        model->setBusy(true);
        for (QPushButton *button : page.buttons())
            QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
        for (QLineEdit *field : {page.dpiField(), page.widthField(), page.heightField()})
            QVERIFY(field->isEnabled() && !field->isReadOnly());
        model->setBusy(false);

        size->click();
        QVERIFY(waitIdle());
        QCOMPARE(model->status(), QStringLiteral("Change Display Settings: done"));
        QCOMPARE(page.resolutionLine()->text(), QStringLiteral("Resolution: 720x1600"));
        // The typed values stay.
        QCOMPARE(page.widthField()->text(), QStringLiteral("720"));

        // Another device that is not ready: its values are gone and nothing is read.
        model->setDevices({Device{serial, "device", "Pixel 7", "USB"}, Device{other, "offline", "sdk", "Emulator"}});
        // Counted after the device list was replaced, so that only calls caused by the new
        // selection would show up.
        const int before = int(adb->calls().size());
        model->setSelected(other);
        QCOMPARE(page.resolutionLine()->text(), QStringLiteral("Resolution: Not read"));
        QVERIFY(!model->busy());
        QCOMPARE(adb->calls().size(), before);
    }

    // --- System bars --------------------------------------------------------------------

    // The confirmation closes when the selection changes, and a confirmation for
    // another device than the one asked about sends nothing.
    void systemBarsConfirmation()
    {
        // The pattern covers both devices, because the test asks about one and in the end applies
        // to the other.
        adb->on({"-s", "**"}).deviceSettings();
        selectDevice();
        SystemBarsView box(model.get());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // These switches are turned on so that the change of selection has something to reset:
        // choices made for one device must not carry over to the next.
        box.statusSwitch()->setChecked(true);
        box.iconSwitch(QStringLiteral("wifi"))->setChecked(true);
        box.applyButton()->click();
        QVERIFY(box.confirmation());
        model->setSelected(other);
        QVERIFY(!box.confirmation());
        QVERIFY(!box.statusSwitch()->isChecked());
        QVERIFY(!box.iconSwitch(QStringLiteral("wifi"))->isChecked());
        box.statusSwitch()->setChecked(true);
        // The question was asked for the first device and the second is now selected, so
        // confirming must end in an error without starting any operation.
        box.confirm();  // as if "Apply" came late
        QVERIFY(!model->busy());
        QCOMPARE(model->error(), OptionalString(SystemBarsView::deviceChangedMessage()));
        model->setError(std::nullopt);

        // Confirmed on the device it was asked for: applied with the options of that moment.
        box.applyButton()->click();
        QVERIFY(box.confirmation());
        // Turned on while the question is already open. The value "immersive.full=*" covers both
        // bars, which shows that the options are read on confirming and not when the question
        // opened.
        box.navigationSwitch()->setChecked(true);
        auto *apply = box.confirmation()->findChild<QPushButton *>(QStringLiteral("confirm"));
        QVERIFY(apply);
        apply->click();
        QVERIFY(waitIdle());
        QCOMPARE(model->status(), QStringLiteral("Apply System Bars: done"));
        // Without this check the loop below would pass on an empty list. The list spans the whole
        // test, so it also shows that nothing was ever sent to the first device.
        QVERIFY(adb->calls().size() > 0);
        for (const FakeAdb::Call &call : adb->calls())
            QCOMPARE(call.args.at(1), other);
        QCOMPARE(adb->deviceValue("settings/global/policy_control"), std::optional<QString>("immersive.full=*"));
        QVERIFY(!box.confirmation());
    }

    void systemBarIconLabels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("labels");
        // The labels stand in the order of SystemBars::managedIcons(); a change of that order or
        // an added icon has to be repeated in both rows.
        QTest::newRow("English") << "en" << QStringList{"clock", "battery", "wifi", "mobile", "bluetooth", "alarm_clock"};
        QTest::newRow("Chinese") << "zh-Hans" << QStringList{"时钟", "电池", "Wi-Fi", "移动网络", "蓝牙", "闹钟"};
    }

    void systemBarIconLabels()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, labels);
        // The box is built before the language changes, so the labels must be renewed in an
        // existing view.
        SystemBarsView box(model.get());
        AppLanguage::setSetting(language);
        QStringList shown;
        for (const QString &icon : SystemBars::managedIcons())
            shown << box.iconSwitch(icon)->text();
        QCOMPARE(shown, labels);
        // No device has been selected in this test, so there is nothing to apply to or restore.
        QVERIFY(!box.applyButton()->isEnabled());
        QVERIFY(!box.restoreButton()->isEnabled());
    }

    // --- Mirroring ----------------------------------------------------------------------

    void mirroringEnabled_data()
    {
        QTest::addColumn<bool>("acknowledged");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("start");
        // Each further row spoils one condition of this one, so a failure names the condition that
        // is ignored. An empty state means that no device is selected at all.
        QTest::newRow("ready") << true << "device" << false << true;
        QTest::newRow("risks not acknowledged") << false << "device" << false << false;
        QTest::newRow("not ready") << true << "unauthorized" << false << false;
        QTest::newRow("no device") << true << "" << false << false;
        QTest::newRow("busy") << true << "device" << true << false;
    }

    void mirroringEnabled()
    {
        QFETCH(bool, acknowledged);
        QFETCH(QString, state);
        QFETCH(bool, busy);
        // Replaces the model that init made, since the acknowledgement is given when the model is
        // built. The page must therefore be created after this line.
        makeModel(acknowledged);
        MirrorView page(model.get(), model->mirror());
        if (!state.isEmpty())
            selectDevice(state);
        model->setBusy(busy);
        QTEST(page.startButton()->isEnabled(), "start");
        QVERIFY(!page.stopButton()->isEnabled());
        // Only starting depends on the row. The options stay usable in all cases, with control on
        // and recording off as the defaults.
        QVERIFY(page.components()->isEnabled());
        QVERIFY(page.controlSwitch()->isEnabled() && page.controlSwitch()->isChecked());
        QVERIFY(page.recordSwitch()->isEnabled() && !page.recordSwitch()->isChecked());
        model->setBusy(false);
    }

    // The guide link and the path hint follow the language; the hint names a
    // bundled scrcpy only where the installation carries one.
    void mirroringTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("bundled");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("link");
        const QString guide = QStringLiteral("Official scrcpy project and installation guide");
        // Every folder looked in, in order.
#if defined(Q_OS_MACOS)
        const QString searched = QStringLiteral("Leave blank to look for scrcpy in the Android SDK folder, then the "
                                                "folders of PATH, or enter an executable path");
        const QString searchedChinese =
            QStringLiteral("留空时先在 Android SDK 文件夹中查找 scrcpy，再在 PATH 的各个文件夹中查找，或输入可执行文件路径");
#else
        // The hint lists the folders in search order, so it differs by platform: here
        // /usr/local/bin stands between the SDK folder and PATH.
        const QString searched = QStringLiteral("Leave blank to look for scrcpy in the Android SDK folder, then "
                                                "/usr/local/bin, then the folders of PATH, or enter an executable path");
        const QString searchedChinese = QStringLiteral("留空时先在 Android SDK 文件夹中查找 scrcpy，再在 /usr/local/bin "
                                                       "中查找，然后在 PATH 的各个文件夹中查找，或输入可执行文件路径");
#endif
        QTest::newRow("bundled") << "en" << true << "Leave blank for bundled scrcpy, or enter an executable path"
                                 << guide;
        QTest::newRow("not bundled")
            << "en" << false
            << searched << guide;
        QTest::newRow("bundled, Chinese") << "zh-Hans" << true << "留空以使用内置 scrcpy，或输入可执行文件路径"
                                          << "scrcpy 官方项目与安装指南";
        QTest::newRow("not bundled, Chinese")
            << "zh-Hans" << false
            << searchedChinese << "scrcpy 官方项目与安装指南";
    }

    void mirroringTexts()
    {
        QFETCH(QString, language);
        QFETCH(bool, bundled);
        QFETCH(QString, hint);
        QFETCH(QString, link);
        // Whether scrcpy is bundled is passed in, so both cases run on any machine whatever its
        // installation carries.
        MirrorView page(model.get(), model->mirror(), bundled);
        AppLanguage::setSetting(language);
        QCOMPARE(page.pathField()->placeholderText(), hint);
        QCOMPARE(page.pathField()->accessibleName(), hint);
        auto *guide = page.findChild<QLabel *>(QStringLiteral("scrcpyGuide"));
        // Both values go into one arg() call, which fills the two places in a single pass; a
        // percent sign in the address cannot be mistaken for a place marker.
        QCOMPARE(guide->text(), QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(MirrorView::guideAddress), link));
        useEnglish();
    }

    void mirroringRuns()
    {
        QTemporaryDir tools;
        // The fake adb program is linked under the name scrcpy, so starting the mirror runs the
        // fake, and its arguments appear in adb->calls().
        QVERIFY(QFile::link(adb->path(), tools.filePath(QStringLiteral("scrcpy"))));
        // The fake must keep running after it has recorded its arguments, as the checks below look
        // at a mirror that is still active.
        adb->on({"--serial", "**"}).holdMs(-1);
        model->mirror()->setLogFolder(tools.filePath(QStringLiteral("logs")));
        selectDevice();
        MirrorView page(model.get(), model->mirror());
        std::optional<QString> answer = tools.filePath(QStringLiteral("scrcpy"));
        QList<FileChoosers::Request> asked;
        // This chooser replies inside the click, so the result can be checked on the next line. It
        // reads the answer by reference: an empty optional gives an empty list, which stands for a
        // cancelled chooser.
        const FileChoosers::Installed chooser([&](const FileChoosers::Request &request, QWidget *,
                                                  const FileChoosers::Answer &reply) {
            asked << request;
            reply(answer ? QStringList{*answer} : QStringList{});
        });
        page.chooseButton()->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().kind, FileChoosers::Kind::OpenFile);
        QCOMPARE(AppSettings::store().value(QStringLiteral("scrcpyPath")).toString(), tools.filePath("scrcpy"));

        // Recording, the chooser cancelled: nothing starts and the message stays.
        const QString message = model->mirror()->message();
        page.recordSwitch()->setChecked(true);
        answer.reset();
        page.startButton()->click();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.last().kind, FileChoosers::Kind::SaveFile);
        QCOMPARE(asked.last().proposedName, QStringLiteral("Nerav-recording.mp4"));
        QVERIFY(!model->mirror()->running());
        QCOMPARE(model->mirror()->message(), message);

        answer = tools.filePath(QStringLiteral("clip.mp4"));
        // Control is on by default and then adds no argument; switching it off is what brings
        // "--no-control" into the list below.
        page.controlSwitch()->setChecked(false);
        page.startButton()->click();
        QVERIFY(model->mirror()->running());
        // The mirror counts as running as soon as it is started, but the call is recorded only
        // once the child itself has come up.
        QVERIFY(waitUntil([&] { return !adb->calls().isEmpty(); }));
        // The first five arguments are skipped, which leaves those that the page's options add.
        QCOMPARE(adb->calls().first().args.mid(5),
                 (QStringList{"--no-control", "--record", tools.filePath(QStringLiteral("clip.mp4"))}));
        QCOMPARE(page.messageLabel()->text(), QStringLiteral("Mirroring: R58M"));
        QVERIFY(!page.startButton()->isEnabled());
        QVERIFY(page.stopButton()->isEnabled());
        QVERIFY(!page.components()->isEnabled());
        QVERIFY(!page.controlSwitch()->isEnabled());
        QVERIFY(!page.recordSwitch()->isEnabled());
        // Our template follows the language; the serial stays as it is.
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QCOMPARE(page.messageLabel()->text(), QStringLiteral("正在投屏：R58M"));
        useEnglish();

        // A change of device stops mirroring.
        model->setSelected(other);
        QVERIFY(!model->mirror()->running());
        QCOMPARE(page.messageLabel()->text(), QStringLiteral("Mirroring stopped."));
        QVERIFY(page.stopButton()->isEnabled() == false);
        // Mirroring counts as stopped at once, while the child may need a moment to exit. The test
        // waits for that before its temporary folder goes away.
        QVERIFY(waitUntil([&] { return !model->mirror()->childAlive(); }));

        // Clearing the field empties the setting.
        page.pathField()->clear();
        QCOMPARE(AppSettings::store().value(QStringLiteral("scrcpyPath")).toString(), QString());
    }

    // A name the page completes with ".mp4" that exists is asked about: "Cancel"
    // opens the chooser again on that name, "Replace" records there. A name the
    // chooser showed as it is was asked about by the chooser itself.
    void recordingOverAnExistingFile()
    {
        QTemporaryDir tools;
        QVERIFY(QFile::link(adb->path(), tools.filePath(QStringLiteral("scrcpy"))));
        // The path is stored before the page is built, which spares this test the detour through
        // the button that chooses it.
        AppSettings::store().setValue(QStringLiteral("scrcpyPath"), tools.filePath(QStringLiteral("scrcpy")));
        adb->on({"--serial", "**"}).holdMs(-1);
        model->mirror()->setLogFolder(tools.filePath(QStringLiteral("logs")));
        QFile existing(tools.filePath(QStringLiteral("clip.mp4")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        selectDevice();
        MirrorView page(model.get(), model->mirror());
        page.recordSwitch()->setChecked(true);
        QList<FileChoosers::Request> asked;
        const FileChoosers::Installed chooser([&](const FileChoosers::Request &request, QWidget *,
                                                  const FileChoosers::Answer &reply) {
            asked << request;
            // The answer is the same each time and has no suffix. The page turns "clip" into
            // "clip.mp4", a name the chooser never showed, so the page has to ask about the
            // existing file itself.
            reply({tools.filePath(QStringLiteral("clip"))});
        });
        page.startButton()->click();
        QMessageBox *question = page.replaceQuestion();
        QVERIFY(question);
        QCOMPARE(question->text(), QStringLiteral("“clip.mp4” already exists. Do you want to replace it?"));
        QVERIFY(!model->mirror()->running());

        // Rejecting reopens the chooser within this call, and its immediate answer raises a new
        // question. That is why two requests are counted and the question is fetched again below
        // instead of reusing the old pointer.
        question->reject();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.last().proposedName, QStringLiteral("clip.mp4"));
        // Compared as QDir and not as text, so a different spelling of the same folder, such as a
        // trailing slash, does not fail the test.
        QCOMPARE(QDir(asked.last().folder), QDir(tools.path()));
        QVERIFY(!model->mirror()->running());

        question = page.replaceQuestion();
        QVERIFY(question);
        auto *replace = question->findChild<QPushButton *>(QStringLiteral("confirm"));
        QVERIFY(replace);
        replace->click();
        QVERIFY(model->mirror()->running());
        QVERIFY(waitUntil([&] { return !adb->calls().isEmpty(); }));
        QCOMPARE(adb->calls().first().args.mid(5), (QStringList{"--record", tools.filePath(QStringLiteral("clip.mp4"))}));
        model->mirror()->stop();
        QVERIFY(waitUntil([&] { return !model->mirror()->childAlive(); }));
    }

    // The recording chooser and the replace question answer later: whatever
    // happened meanwhile, mirroring starts only on the device the user saw when
    // starting, and a model gone by then is not touched.
    void recordingAnswersComeLater_data()
    {
        QTest::addColumn<QString>("open");    // "chooser" or "question"
        QTest::addColumn<QString>("change");  // what happens while it is open
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("refused");    // with the device-changed text
        QTest::newRow("chooser, nothing changed") << "chooser" << "none" << true << false;
        QTest::newRow("chooser, selection moved") << "chooser" << "moved" << false << true;
        QTest::newRow("chooser, device left") << "chooser" << "left" << false << true;
        // A model that became busy refuses the start without the device-changed text, because the
        // device is still the right one.
        QTest::newRow("chooser, another operation started") << "chooser" << "busy" << false << false;
        QTest::newRow("chooser, model destroyed") << "chooser" << "destroyed" << false << false;
        QTest::newRow("question, selection moved") << "question" << "moved" << false << true;
        QTest::newRow("question, model destroyed") << "question" << "destroyed" << false << false;
    }

    void recordingAnswersComeLater()
    {
        QFETCH(QString, open);
        QFETCH(QString, change);
        QFETCH(bool, starts);
        QFETCH(bool, refused);
        QTemporaryDir tools;
        QVERIFY(QFile::link(adb->path(), tools.filePath(QStringLiteral("scrcpy"))));
        AppSettings::store().setValue(QStringLiteral("scrcpyPath"), tools.filePath(QStringLiteral("scrcpy")));
        adb->on({"--serial", "**"}).holdMs(-1);
        model->mirror()->setLogFolder(tools.filePath(QStringLiteral("logs")));
        // Only the question rows need the file, and it must exist before the reply is given. The
        // inner scope closes it at once.
        if (open == QLatin1String("question")) {
            QFile existing(tools.filePath(QStringLiteral("clip.mp4")));
            QVERIFY(existing.open(QIODevice::WriteOnly));
        }
        selectDevice();
        MirrorView page(model.get(), model->mirror());
        page.recordSwitch()->setChecked(true);
        FileChoosers::Answer reply;
        // Here the chooser only stores the reply, which leaves it open from the page's point of
        // view until the test answers further down.
        const FileChoosers::Installed chooser(
            [&](const FileChoosers::Request &, QWidget *, const FileChoosers::Answer &later) { reply = later; });
        page.startButton()->click();
        QVERIFY(reply);
        if (open == QLatin1String("question")) {
            reply({tools.filePath(QStringLiteral("clip"))});
            QVERIFY(page.replaceQuestion());
        }

        // Each change happens between the user's click on start and the answer. The row "none"
        // matches no branch and is the control case.
        if (change == QLatin1String("moved"))
            model->setSelected(other);
        else if (change == QLatin1String("left"))
            model->setDevices({Device{other, "device", "sdk", "Emulator"}});
        else if (change == QLatin1String("busy"))
            model->setBusy(true);
        else if (change == QLatin1String("destroyed"))
            model.reset();

        // In the chooser rows the name already ends in ".mp4", so no question follows and this
        // reply alone decides. In the question rows the button does.
        if (open == QLatin1String("chooser"))
            reply({tools.filePath(QStringLiteral("clip.mp4"))});
        else
            page.replaceQuestion()->findChild<QPushButton *>(QStringLiteral("confirm"))->click();

        // A start is at once: the child is in the registry before the answer returns.
        QCOMPARE(ProcessRegistry::instance().runningCount() > 0, starts);
        // In the destroyed rows the process registry, which does not belong to the model, is all
        // that can still be asked; the lines below would use a null model.
        if (!model)
            return;
        QCOMPARE(model->mirror()->running(), starts);
        // The busy row expects no error at all, so the comparison with an empty optional is as
        // much a check as the one with the text.
        QCOMPARE(model->error(), refused ? OptionalString(MirrorView::deviceChangedMessage()) : std::nullopt);
        if (starts) {
            QVERIFY(waitUntil([&] { return !adb->calls().isEmpty(); }));
            // The child must get the serial that was selected when the user clicked start.
            QCOMPARE(adb->calls().first().args.mid(0, 2), (QStringList{"--serial", serial}));
            model->mirror()->stop();
        }
        model->setBusy(false);
    }

    void mirroringWithoutAdb()
    {
        makeModel(true, QStringLiteral("/nonexistent/adb"));
        selectDevice();
        MirrorView page(model.get(), model->mirror());
        // Kept to show that a missing adb is reported as an error of the model, while the mirror's
        // own message stays as it was.
        const QString message = model->mirror()->message();
        page.startButton()->click();
        // Checked by itself first, because the next line reads the optional's content.
        QVERIFY(model->error());
        QVERIFY(model->error()->startsWith(QStringLiteral("Could not find an executable adb")));
        QCOMPARE(model->mirror()->message(), message);
        QVERIFY(!model->mirror()->running());
    }

    void recordingPath_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("path");
        QTest::newRow("ends in .mp4") << "/a/clip.mp4" << "/a/clip.mp4";
        QTest::newRow("upper case") << "/a/clip.MP4" << "/a/clip.MP4";
        QTest::newRow("no suffix") << "/a/clip" << "/a/clip.mp4";
        // Any suffix other than .mp4 is kept and extended, not replaced. The comparison ignores
        // case, so "clip.MP4" above passes unchanged.
        QTest::newRow("another suffix") << "/a/clip.mov" << "/a/clip.mov.mp4";
    }

    void recordingPath()
    {
        QFETCH(QString, chosen);
        QTEST(MirrorView::recordingPath(chosen), "path");
    }
};

// Provides main with the application object that the widgets need. The include after it is
// required because a class with Q_OBJECT is defined in a source file, where the generated code has
// to be pulled in by hand.
QTEST_MAIN(ScreenToolsTest)
#include "tst_screentools.moc"
