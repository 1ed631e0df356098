/*
 * Derives fonts and colours from the base font or the widget's palette and applies shared settings
 * to labels and lists. Secondary text is built in steps: secondary() computes the colour,
 * setTextColor() writes it to the palette, and hint() uses both through makeSecondary().
 */
#include "HomeStyle.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListView>
#include <QWidget>

QFont HomeStyle::font(Font style, const QFont &base)
{
    QFont result = base;
    // A font sized in pixels reports a point size of -1, so scaling starts from 10 instead. From a
    // 10 point base, Title2 becomes 14 and Caption 8.6.
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    switch (style) {
    case Font::Headline:
        // Headline changes only the weight, so a pixel-sized base keeps its size here.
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
    // The alpha is set, not multiplied, so making a widget secondary twice does not fade it
    // further.
    color.setAlphaF(0.6);
    return color;
}

void HomeStyle::setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    // Labels draw with WindowText and item or text views with Text, so setting both roles covers
    // either kind.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void HomeStyle::makeSecondary(QWidget *widget)
{
    // The colour is taken from the palette at the time of the call and stored in the widget, so
    // call this again if the base text colour changes.
    setTextColor(widget, secondary(widget));
}

QLabel *HomeStyle::hint(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    makeSecondary(label);
    return label;
}

void HomeStyle::makePageList(QListView *view)
{
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setResizeMode(QListView::Adjust);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed makes the layout use the view's size hint as its height and neither stretch nor
    // squeeze it.
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without its own background the viewport lets the page show through behind the rows.
    view->viewport()->setAutoFillBackground(false);
}

QColor HomeStyle::accent(const QWidget *widget)
{
    return widget->palette().color(QPalette::Highlight);
}

QString HomeStyle::noMnemonic(QString text)
{
    // "Save & close" becomes "Save && close". Apply it once to the raw text, since a second pass
    // would double the ampersands again.
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}
