/*
 * Draws a small device picture entirely with QPainter, in a fixed 96×96 widget. setSymbol() stores
 * a name and schedules a repaint, and paintEvent() reads that name to pick a shape. Colours are
 * looked up again on each paint, and a name that matches no branch gets the phone outline.
 */
#include "DeviceIllustration.h"

#include "HomeStyle.h"

#include <QPainter>
#include <QPainterPath>

DeviceIllustration::DeviceIllustration(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("deviceIllustration"));
    setFixedSize(96, 96);
}

void DeviceIllustration::setSymbol(const QString &symbol)
{
    // An unchanged name costs no repaint, so callers may set it on every refresh.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void DeviceIllustration::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = HomeStyle::accent(this);
    QColor tint = accent;
    tint.setAlphaF(0.10);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), 24, 24);
    painter.fillPath(square, tint);

    const QPointF centre = QRectF(rect()).center();
    // A rectangle centred on the widget, moved down by dy. With the centre at (48, 48), box(18,
    // 16, -20) starts at (39, 20) and ends at y 36.
    const auto box = [&](qreal width, qreal height, qreal dy = 0) {
        return QRectF(centre.x() - width / 2, centre.y() - height / 2 + dy, width, height);
    };
    QPen outline(accent, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);

    if (m_symbol == QLatin1String("applewatch")) {
        painter.setBrush(accent);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(box(18, 16, -20), 3, 3);
        painter.drawRoundedRect(box(18, 16, 20), 3, 3);
        // The face is filled with the window colour to cover the inner ends of the straps: it
        // spans y 29 to 67, while the straps reach 36 and start at 60.
        painter.setBrush(palette().color(QPalette::Window));
        painter.setPen(outline);
        painter.drawRoundedRect(box(34, 38), 10, 10);
        painter.drawLine(QPointF(centre.x() + 19, centre.y() - 4), QPointF(centre.x() + 19, centre.y() + 4));
    } else if (m_symbol == QLatin1String("hifispeaker.fill")) {
        painter.setBrush(accent);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(box(34, 50), 7, 7);
        painter.setBrush(palette().color(QPalette::Window));
        painter.drawEllipse(QPointF(centre.x(), centre.y() + 8), 10, 10);
        painter.drawEllipse(QPointF(centre.x(), centre.y() - 14), 4, 4);
    } else if (m_symbol == QLatin1String("ipad")) {
        painter.drawRoundedRect(box(44, 56), 6, 6);
        painter.drawLine(QPointF(centre.x() - 5, centre.y() + 22), QPointF(centre.x() + 5, centre.y() + 22));
    } else {
        painter.drawRoundedRect(box(30, 54), 7, 7);
        painter.drawLine(QPointF(centre.x() - 5, centre.y() + 21), QPointF(centre.x() + 5, centre.y() + 21));
    }
}
