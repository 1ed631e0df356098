/*
 * Turns a symbol name into a QIcon, taken from the desktop's icon theme if it has a match and
 * otherwise from an SVG in the application's resources. One table links symbols to theme names;
 * themeName looks names up in it and symbols lists its keys. bundled does not consult the table
 * but tests whether the drawing's file exists. A bundled icon holds just a path and a colour flag:
 * its engine renders the SVG when a size is asked for and keeps the result in QPixmapCache.
 */
#include "AppIcons.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

// Must stand outside any namespace: it declares the resource's init function.
static void initIconResource()
{
    // Resources linked in from a static library are not registered by themselves; this call does
    // it and also keeps the linker from dropping them.
    Q_INIT_RESOURCE(icons);
}

namespace {

// Symbol → freedesktop icon name of the same meaning. Each symbol has a drawing
// of its own in the bundled set.
const QHash<QString, QString> &themeNames()
{
    // Built once, at the first call. Several symbols may share a theme name: folder and
    // folder.fill both give "folder", so they look alike under a theme that has it and differ only
    // as bundled drawings. A new symbol needs a row here and an SVG named after it; without the
    // drawing, a theme lacking the name leaves the icon empty.
    static const QHash<QString, QString> table = {
        {QStringLiteral("rectangle.grid.2x2"), QStringLiteral("go-home")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("applications-other")},
        {QStringLiteral("folder"), QStringLiteral("folder")},
        {QStringLiteral("externaldrive"), QStringLiteral("drive-removable-media")},
        {QStringLiteral("display"), QStringLiteral("video-display")},
        {QStringLiteral("gearshape.2"), QStringLiteral("applications-system")},
        {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
        {QStringLiteral("wifi"), QStringLiteral("network-wireless")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
        {QStringLiteral("cable.connector"), QStringLiteral("drive-removable-media-usb")},
        {QStringLiteral("shippingbox"), QStringLiteral("package-x-generic")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("snowflake"), QStringLiteral("weather-snow")},
        {QStringLiteral("square.and.arrow.down"), QStringLiteral("document-save")},
        {QStringLiteral("camera"), QStringLiteral("camera-photo")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("preferences-desktop")},
        {QStringLiteral("terminal"), QStringLiteral("utilities-terminal")},
        {QStringLiteral("text.alignleft"), QStringLiteral("format-justify-left")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
        {QStringLiteral("cpu"), QStringLiteral("utilities-system-monitor")},
        {QStringLiteral("memorychip"), QStringLiteral("media-flash")},
        {QStringLiteral("internaldrive"), QStringLiteral("drive-harddisk")},
        {QStringLiteral("battery.100percent"), QStringLiteral("battery-full")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
        {QStringLiteral("square.and.arrow.up.on.square"), QStringLiteral("document-send")},
        {QStringLiteral("star.fill"), QStringLiteral("starred")},
        // The file browser.
        {QStringLiteral("folder.fill"), QStringLiteral("folder")},
        {QStringLiteral("doc.fill"), QStringLiteral("text-x-generic")},
        {QStringLiteral("link"), QStringLiteral("emblem-symbolic-link")},
        {QStringLiteral("arrow.up"), QStringLiteral("go-up")},
        {QStringLiteral("ellipsis"), QStringLiteral("view-more")},
        {QStringLiteral("circle"), QStringLiteral("checkbox")},
        {QStringLiteral("app.dashed"), QStringLiteral("application-x-executable")},
        // The install page and its check.
        {QStringLiteral("shippingbox.fill"), QStringLiteral("package-x-generic")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("dialog-error")},
        {QStringLiteral("questionmark.circle"), QStringLiteral("dialog-question")},
    };
    return table;
}

QString bundledPath(const QString &symbol)
{
    // Registering comes first because each use of a bundled path starts here; an existence test
    // made before it could miss a drawing that is there.
    initIconResource();
    return QStringLiteral(":/nerav/icons/") + symbol + QStringLiteral(".svg");
}

// Draws one bundled SVG. A selected row (the sidebar's current page) paints its
// highlight in the accent colour the drawings use: there a one-colour drawing
// turns white, the way the row's text does; a disabled one is greyed by the style.
class BundledIconEngine : public QIconEngine
{
public:
    BundledIconEngine(const QString &path, bool oneColour) : m_path(path), m_oneColour(oneColour) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The rectangle is in logical units, so the device's ratio is passed on: at a ratio of 2,
        // a 16 by 16 rectangle gets a pixmap of 32 by 32 pixels. A painter without a device counts
        // as 1.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // The size in device pixels, rounded: 16 by 16 at a scale of 1.5 gives 24 by 24. Rendering
        // the SVG at this size keeps its edges sharp, which enlarging a smaller picture would not.
        const QSize pixels = (QSizeF(size) * scale).toSize();
        // Nothing can be painted on an empty image, so a null pixmap is returned before the cache
        // or the renderer is touched.
        if (pixels.isEmpty())
            return QPixmap();
        const QString key = QStringLiteral("nerav-icon:%1:%2x%3:%4")
                                .arg(m_path)
                                .arg(pixels.width())
                                .arg(pixels.height())
                                .arg(int(mode));
        QPixmap result;
        if (QPixmapCache::find(key, &result))
            return result;
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; without the fill they would show through wherever
        // the drawing is transparent.
        image.fill(Qt::transparent);
        {
            // The braces end the painter before the image is converted below; a QImage should not
            // be read while a painter is still active on it.
            QSvgRenderer renderer(m_path);
            QPainter painter(&image);
            renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
            if (mode == QIcon::Selected && m_oneColour) {
                // SourceIn keeps the alpha already in the image and replaces the colour, so an
                // edge pixel with alpha 128 becomes white with alpha 128. The default mode would
                // paint a solid white square.
                painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                painter.fillRect(image.rect(), Qt::white);
            }
        }
        result = QPixmap::fromImage(image);
        // Greying works on the finished pixmap, so a disabled bundled icon follows the current
        // style. Normal and Active go through neither this step nor the whitening and show the
        // plain drawing.
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            if (const QStyle *style = QApplication::style())
                result = style->generatedIconPixmap(QIcon::Disabled, result, &option);
        }
        result.setDevicePixelRatio(scale);
        QPixmapCache::insert(key, result);
        return result;
    }

    // An SVG can be drawn at any size, so the size asked for is the size given.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QString key() const override { return QStringLiteral("NeravBundledIcon"); }
    // QIcon clones its engine when a shared icon is about to be changed. The path and the flag are
    // the whole state, so nothing rendered needs copying.
    QIconEngine *clone() const override { return new BundledIconEngine(m_path, m_oneColour); }
    bool isNull() override { return !QFile::exists(m_path); }

private:
    // Resource path of the SVG, fixed for the engine's life; the file is opened again for each
    // rendering that the cache cannot serve.
    QString m_path;
    bool m_oneColour;
};

}

QIcon AppIcons::icon(const QString &symbol)
{
    const QString theme = themeName(symbol);
    // The empty test covers symbols missing from the table; they go straight to the bundled
    // drawing.
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme))
        return QIcon::fromTheme(theme);
    return bundled(symbol);
}

QIcon AppIcons::bundled(const QString &symbol)
{
    const QString path = bundledPath(symbol);
    // Without this test a missing drawing would give an icon with an engine that renders nothing;
    // a plain QIcon() is null, which a caller can check.
    if (!QFile::exists(path))
        return QIcon();
    // Filled symbols keep their own colours when selected.
    const bool oneColour = !symbol.endsWith(QLatin1String(".fill"));
    // For "folder" the flag is true and a selected icon turns white; for "folder.fill" it is false
    // and the colours stay. QIcon takes ownership of the engine.
    return QIcon(new BundledIconEngine(path, oneColour));
}

QString AppIcons::themeName(const QString &symbol)
{
    // An unknown symbol gives an empty string, which icon takes as having no theme name.
    return themeNames().value(symbol);
}

QStringList AppIcons::symbols()
{
    QStringList names = themeNames().keys();
    // QHash returns its keys in no fixed order, so they are sorted to give the same list each
    // time.
    names.sort();
    return names;
}
