/*
 * Checks the application's icons by rendering them to images and comparing pixels: each known
 * symbol has a distinct bundled drawing, and the main window uses those drawings when the icon
 * theme offers nothing. The theme tests point QIcon at a temporary theme folder before they build
 * a window or ask for an icon. QIcon's theme name and search paths are shared by the whole
 * process, so they are saved once at the start and put back after every test.
 */
#include "AppIcons.h"
#include "HomeShortcuts.h"
#include "MainWindow.h"
#include "ModelFixture.h"
#include "Pages.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

QImage render(const QIcon &icon, int size = 24)
{
    // One fixed format makes the images comparable, since QImage treats two with different formats
    // as unequal even when they look the same.
    return icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
}

int inkedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return count;
}

// Every symbol the windows ask for: the sidebar, the home shortcuts and the
// fixed ones of the header, cards, guides and sheets.
QStringList usedSymbols()
{
    QStringList symbols{"cable.connector", "wifi", "arrow.clockwise", "chevron.right", "checkmark.circle.fill",
                        "exclamationmark.triangle.fill", "square.and.arrow.up.on.square", "display",
                        "slider.horizontal.3", "externaldrive", "cpu", "memorychip", "internaldrive",
                        "battery.100percent", "star.fill"};
    for (const Pages::Entry &entry : Pages::sidebar())
        symbols << entry.symbol;
    for (const HomeShortcuts::Shortcut &shortcut : HomeShortcuts::table())
        symbols << shortcut.symbol;
    symbols.removeDuplicates();
    return symbols;
}

}

class IconsTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    QString m_themeName;
    QStringList m_themePaths;
    // Holds the theme folder, which is deleted from disk with this object, so it has to live as
    // long as QIcon points into it.
    std::unique_ptr<QTemporaryDir> m_themes;

    // A private icon theme folder; `withFolderIcon` puts one "folder" icon in it.
    void useTheme(bool withFolderIcon)
    {
        m_themes = std::make_unique<QTemporaryDir>();
        QDir root(m_themes->path());
        root.mkpath(QStringLiteral("test/24x24/places"));
        QFile index(root.filePath(QStringLiteral("test/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=test\nDirectories=24x24/places\n\n[24x24/places]\nSize=24\nType=Fixed\n");
        index.close();
        if (withFolderIcon) {
            QImage red(24, 24, QImage::Format_ARGB32);
            red.fill(Qt::red);
            QVERIFY(red.save(root.filePath(QStringLiteral("test/24x24/places/folder.png"))));
        }
        // Replacing the search paths instead of adding to them keeps the desktop's own themes out
        // of the lookup.
        QIcon::setThemeSearchPaths({m_themes->path()});
        QIcon::setThemeName(QStringLiteral("test"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_themeName = QIcon::themeName();
        m_themePaths = QIcon::themeSearchPaths();
    }

    void init()
    {
        setUpFixture();
        makeModel();
    }

    void cleanup()
    {
        // The global settings go back first, while the folder still exists, then the folder is
        // removed. The QVERIFY comes last because a failing one returns at once and would skip
        // whatever followed.
        QIcon::setThemeSearchPaths(m_themePaths);
        QIcon::setThemeName(m_themeName);
        m_themes.reset();
        QVERIFY(tearDownFixture());
    }

    // Each symbol has a drawing of its own, and it draws.
    void everySymbolHasItsOwnDrawing()
    {
        const QStringList known = AppIcons::symbols();
        for (const QString &symbol : usedSymbols())
            QVERIFY2(known.contains(symbol), qPrintable(symbol));
        QList<QImage> drawings;
        for (const QString &symbol : known) {
            QVERIFY2(!AppIcons::themeName(symbol).isEmpty(), qPrintable(symbol));
            const QIcon icon = AppIcons::bundled(symbol);
            QVERIFY2(!icon.isNull(), qPrintable(symbol));
            // The drawing must cover more pixels than one side is long, for example over 24 of the
            // 576 at size 24, which rules out a blank or nearly blank icon.
            for (int size : {16, 24, 64})
                QVERIFY2(inkedPixels(render(icon, size)) > size, qPrintable(symbol));
            const QImage drawing = render(icon);
            // Each drawing is compared with all earlier ones, so by the end every pair has been
            // checked.
            QVERIFY2(!drawings.contains(drawing), qPrintable(symbol));
            drawings << drawing;
            // On a selected row (the accent-coloured highlight) a one-colour
            // drawing turns white, like the row's text.
            if (!symbol.endsWith(QLatin1String(".fill"))) {
                const QImage selected = icon.pixmap(24, 24, QIcon::Selected).toImage().convertToFormat(QImage::Format_ARGB32);
                // Selection may change the colour but not the shape; a differing count would mean
                // that pixels were added or lost.
                QCOMPARE(inkedPixels(selected), inkedPixels(drawing));
                for (int y = 0; y < selected.height(); ++y) {
                    for (int x = 0; x < selected.width(); ++x) {
                        const QRgb pixel = selected.pixel(x, y);
                        // Only opaque pixels are checked for exact white; the colours of partly
                        // transparent ones can be off by rounding in the conversion.
                        if (qAlpha(pixel) == 255)
                            QVERIFY2(qRed(pixel) == 255 && qGreen(pixel) == 255 && qBlue(pixel) == 255, qPrintable(symbol));
                    }
                }
            }
        }
        QVERIFY(AppIcons::bundled(QStringLiteral("no.such.symbol")).isNull());
    }

    // With no icon theme (a fresh desktop, macOS) every page and header button
    // shows its own bundled icon, not one shared fallback.
    void withoutAThemeEveryPageHasItsOwnIcon()
    {
        useTheme(false);
        MainWindow window(model.get());
        auto *list = window.findChild<QListWidget *>(QStringLiteral("pages"));
        // Equal counts make it valid to use the row number as the index into both lists below.
        QCOMPARE(list->count(), Pages::sidebar().size());
        QList<QImage> shown;
        for (int row = 0; row < list->count(); ++row) {
            const QImage image = render(list->item(row)->icon());
            QCOMPARE(image, render(AppIcons::bundled(Pages::sidebar().at(row).symbol)));
            QVERIFY(!shown.contains(image));
            shown << image;
        }
        QCOMPARE(render(window.findChild<QToolButton *>(QStringLiteral("deviceMenu"))->icon()),
                 render(AppIcons::bundled(QStringLiteral("cable.connector"))));
        QCOMPARE(render(window.findChild<QPushButton *>(QStringLiteral("wirelessButton"))->icon()),
                 render(AppIcons::bundled(QStringLiteral("wifi"))));
        QCOMPARE(render(window.findChild<QToolButton *>(QStringLiteral("refreshButton"))->icon()),
                 render(AppIcons::bundled(QStringLiteral("arrow.clockwise"))));
    }

    // A theme's icon of the same meaning comes first; what it lacks is drawn from
    // the bundled set.
    void aThemeIconComesFirst()
    {
        useTheme(true);
        // The theme's folder icon is solid red, so one pixel in the centre is enough to recognise
        // it. The theme has no trash icon, which is why the next check expects the bundled
        // drawing.
        QCOMPARE(render(AppIcons::icon(QStringLiteral("folder"))).pixel(12, 12), QColor(Qt::red).rgba());
        QCOMPARE(render(AppIcons::icon(QStringLiteral("trash"))), render(AppIcons::bundled(QStringLiteral("trash"))));
    }
};

QTEST_MAIN(IconsTest)
#include "tst_icons.moc"
