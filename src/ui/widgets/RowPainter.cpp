/*
 * Paints the parts of one list row through a painter borrowed from the caller. The constructor
 * saves the painter's state and the destructor restores it, so the fonts and pens set in between
 * do not leak into the next row. Each call draws over what is already there, so the translucent
 * selection has to come before the text if it is not to tint it.
 */
#include "RowPainter.h"

#include "HomeStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>
#include <QWidget>

// The option is kept by reference and must outlive this object. m_secondary copies m_text, which
// works because m_text is declared first.
RowPainter::RowPainter(QPainter *painter, const QStyleOptionViewItem &option)
    : m_painter(painter), m_option(option), m_text(option.palette.color(QPalette::Text)), m_secondary(m_text)
{
    m_secondary.setAlphaF(0.6f);
    m_painter->save();
}

RowPainter::~RowPainter()
{
    m_painter->restore();
}

void RowPainter::selection(qreal alpha)
{
    if (!(m_option.state & QStyle::State_Selected))
        return;
    QColor highlight = m_option.palette.color(QPalette::Highlight);
    highlight.setAlphaF(float(alpha));
    m_painter->fillRect(m_option.rect, highlight);
}

void RowPainter::focusFrame()
{
    if (!(m_option.state & QStyle::State_HasFocus))
        return;
    m_painter->setPen(m_option.palette.color(QPalette::Highlight));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so a 100 by 20
    // row is outlined as 99 by 19 to stay inside.
    m_painter->drawRect(m_option.rect.adjusted(0, 0, -1, -1));
}

void RowPainter::line(const QRect &rect, const QString &text, const QFont &font, const QColor &color,
                      Qt::TextElideMode elide, Qt::Alignment alignment)
{
    const QFontMetrics metrics(font);
    m_painter->setFont(font);
    m_painter->setPen(color);
    m_painter->drawText(rect, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine),
                        metrics.elidedText(text, elide, rect.width()));
}

QStyleOptionButton RowPainter::buttonOption(const QRect &rect, const QString &text, const QPalette &palette,
                                            const QFont &font, bool enabled, bool pressed, bool destructive)
{
    QStyleOptionButton button;
    button.rect = rect;
    button.text = text;
    button.palette = palette;
    button.fontMetrics = QFontMetrics(font);
    button.state = QStyle::State_Raised;
    if (enabled)
        button.state |= QStyle::State_Enabled;
    else
        button.palette.setCurrentColorGroup(QPalette::Disabled);
    if (pressed)
        button.state |= QStyle::State_Sunken;
    // A disabled destructive button keeps the palette's disabled text colour instead of red.
    if (destructive && enabled)
        button.palette.setColor(QPalette::ButtonText, HomeStyle::red);
    return button;
}

void RowPainter::button(const QWidget *widget, const QRect &rect, const QString &text, bool enabled, bool pressed,
                        bool destructive)
{
    QStyleOptionButton option =
        buttonOption(rect, text, widget->palette(), widget->font(), enabled, pressed, destructive);
    option.direction = widget->layoutDirection();
    // The option carries only font metrics, so the font itself has to be set on the painter.
    m_painter->setFont(widget->font());
    widget->style()->drawControl(QStyle::CE_PushButton, &option, m_painter, widget);
}

void RowPainter::divider(const QRect &area, qreal alpha, std::optional<int> left)
{
    QColor color = m_text;
    color.setAlphaF(float(alpha));
    // QRect::right() is the last pixel inside: from 10 to 109 gives a width of 100.
    const int from = left.value_or(area.left());
    // A filled rectangle: the raster engine draws a translucent line pixel by
    // pixel, a fill as one span.
    m_painter->fillRect(QRect(from, area.bottom(), area.right() - from + 1, 1), color);
}
