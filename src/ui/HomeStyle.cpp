/*
 * Supplies the fonts, colours, icons and label texts that widgets share, deriving them from a base
 * font or from the widget's own palette and style so they follow the desktop theme. Icon lookup
 * goes from a symbol name through a fixed table to a theme icon, with a standard style icon behind
 * it. The muted text helpers build on one another: the hint label uses makeSecondary, which
 * computes the faded colour and writes it into the widget's palette. Functions that take a widget
 * dereference it without a check, so it must not be null.
 */
#include "HomeStyle.h"

#include <QFontDatabase>
#include <QHash>
#include <QLabel>
#include <QStyle>
#include <QWidget>

namespace {

struct ThemedSymbol {
    QString theme;
    QStyle::StandardPixmap fallback;
};

// The table is built on the first call and then shared, so the returned reference stays valid for
// later callers.
const QHash<QString, ThemedSymbol> &symbols()
{
    static const QHash<QString, ThemedSymbol> table = {
        {QStringLiteral("display"), {QStringLiteral("video-display"), QStyle::SP_ComputerIcon}},
        {QStringLiteral("shippingbox"), {QStringLiteral("package-x-generic"), QStyle::SP_FileIcon}},
        {QStringLiteral("doc.text.magnifyingglass"), {QStringLiteral("edit-find"), QStyle::SP_FileDialogContentsView}},
        {QStringLiteral("trash"), {QStringLiteral("user-trash"), QStyle::SP_TrashIcon}},
        {QStringLiteral("snowflake"), {QStringLiteral("weather-snow"), QStyle::SP_MediaPause}},
        {QStringLiteral("square.and.arrow.down"), {QStringLiteral("document-save"), QStyle::SP_DialogSaveButton}},
        {QStringLiteral("folder"), {QStringLiteral("folder"), QStyle::SP_DirIcon}},
        {QStringLiteral("camera"), {QStringLiteral("camera-photo"), QStyle::SP_DesktopIcon}},
        {QStringLiteral("slider.horizontal.3"), {QStringLiteral("preferences-system"), QStyle::SP_FileDialogListView}},
        {QStringLiteral("terminal"), {QStringLiteral("utilities-terminal"), QStyle::SP_CommandLink}},
        {QStringLiteral("text.alignleft"), {QStringLiteral("format-justify-left"), QStyle::SP_FileDialogDetailedView}},
        {QStringLiteral("arrow.clockwise"), {QStringLiteral("view-refresh"), QStyle::SP_BrowserReload}},
        {QStringLiteral("chevron.right"), {QStringLiteral("go-next"), QStyle::SP_ArrowRight}},
        {QStringLiteral("cpu"), {QStringLiteral("utilities-system-monitor"), QStyle::SP_ComputerIcon}},
        {QStringLiteral("memorychip"), {QStringLiteral("media-flash"), QStyle::SP_DriveFDIcon}},
        {QStringLiteral("internaldrive"), {QStringLiteral("drive-harddisk"), QStyle::SP_DriveHDIcon}},
        {QStringLiteral("battery.100percent"), {QStringLiteral("battery-full"), QStyle::SP_DriveCDIcon}},
        {QStringLiteral("cable.connector"), {QStringLiteral("drive-removable-media-usb"), QStyle::SP_DriveHDIcon}},
        {QStringLiteral("checkmark.circle.fill"), {QStringLiteral("emblem-ok"), QStyle::SP_DialogApplyButton}},
        {QStringLiteral("exclamationmark.triangle.fill"),
         {QStringLiteral("dialog-warning"), QStyle::SP_MessageBoxWarning}},
        {QStringLiteral("square.and.arrow.up.on.square"),
         {QStringLiteral("document-send"), QStyle::SP_DialogSaveButton}},
    };
    return table;
}

}

QIcon HomeStyle::symbol(const QString &name, const QWidget *widget)
{
    // A name without a table entry is tried as a theme icon name itself, with the generic file
    // icon behind it.
    const ThemedSymbol entry = symbols().value(name, {name, QStyle::SP_FileIcon});
    return QIcon::fromTheme(entry.theme, widget->style()->standardIcon(entry.fallback, nullptr, widget));
}

QFont HomeStyle::font(Font style, const QFont &base)
{
    QFont result = base;
    // pointSizeF is not positive for a font sized in pixels, so 10 points stands in. A caption
    // from a 10-point base becomes 8.6 points, a large title 19.
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    switch (style) {
    // Only the weight changes here, so a headline keeps the base font's size, even one given in
    // pixels.
    case Font::Headline:
        result.setWeight(QFont::DemiBold);
        break;
    case Font::Subheadline:
        result.setPointSizeF(size * 0.94);
        break;
    case Font::Caption:
        result.setPointSizeF(size * 0.86);
        break;
    case Font::SmallCaption:
        result.setPointSizeF(size * 0.8);
        break;
    case Font::Title3:
        result.setPointSizeF(size * 1.2);
        result.setBold(true);
        break;
    case Font::Title2:
        result.setPointSizeF(size * 1.4);
        result.setBold(true);
        break;
    case Font::LargeTitle:
        result.setPointSizeF(size * 1.9);
        result.setBold(true);
        break;
    }
    return result;
}

QFont HomeStyle::monospaced(Font style)
{
    return font(style, QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QColor HomeStyle::secondary(const QWidget *widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    // The alpha is set, not multiplied, so calling makeSecondary again on the same widget leaves
    // it at 0.6 rather than fading it further.
    color.setAlphaF(0.6);
    return color;
}

void HomeStyle::setTextColor(QWidget *widget, const QColor &color)
{
    // Changing a copy of the current palette keeps the other roles. Both roles are set because
    // labels draw with WindowText while text fields and item views use Text.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void HomeStyle::makeSecondary(QWidget *widget)
{
    setTextColor(widget, secondary(widget));
}

QLabel *HomeStyle::hint(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text keeps characters such as < in a message from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // The vertical Minimum policy makes the size hint the lower bound, so a layout does not
    // squeeze the wrapped lines.
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    makeSecondary(label);
    return label;
}

QColor HomeStyle::accent(const QWidget *widget)
{
    return widget->palette().color(QPalette::Highlight);
}

// Doubles each ampersand so that Qt draws it instead of underlining the next letter: "A & B"
// becomes "A && B". Apply it once per text, since a second pass would double the ampersands again.
QString HomeStyle::noMnemonic(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}
