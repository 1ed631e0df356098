#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStyleOptionViewItem>
#include <optional>

class QPainter;
class QStyle;
class QStyleOptionButton;
class QWidget;

// What every painted row list draws the same way: the selection, the text and
// secondary colours, a line of elided text, a push button and the divider under
// a row. Made at the start of a delegate's paint(); keeps the painter's state
// for the row and gives it back when it goes.
class RowPainter
{
public:
    RowPainter(QPainter *painter, const QStyleOptionViewItem &option);
    ~RowPainter();
    RowPainter(const RowPainter &) = delete;
    RowPainter &operator=(const RowPainter &) = delete;

    QPainter *painter() const { return m_painter; }
    const QColor &text() const { return m_text; }
    const QColor &secondary() const { return m_secondary; }

    // The row's highlight when it is selected.
    void selection(qreal alpha = 0.18);
    // A frame around the row when it has the keyboard focus.
    void focusFrame();
    // One line of `text` in `rect`, elided to its width, left-aligned unless
    // `alignment` says otherwise.
    void line(const QRect &rect, const QString &text, const QFont &font, const QColor &color,
              Qt::TextElideMode elide = Qt::ElideRight, Qt::Alignment alignment = Qt::AlignLeft);
    // A push button drawn by the widget's style.
    void button(const QWidget *widget, const QRect &rect, const QString &text, bool enabled, bool pressed = false,
                bool destructive = false);
    // A one-pixel divider along the bottom of `area`, from `left` on.
    void divider(const QRect &area, qreal alpha = 0.12, std::optional<int> left = std::nullopt);

    // The look of a push button, for lists that draw each look once and keep it.
    static QStyleOptionButton buttonOption(const QRect &rect, const QString &text, const QPalette &palette,
                                           const QFont &font, bool enabled, bool pressed, bool destructive);

private:
    QPainter *m_painter;
    const QStyleOptionViewItem &m_option;
    QColor m_text;
    QColor m_secondary;
};
