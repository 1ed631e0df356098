/*
 * Paints a progress ring and a rounded panel with lines of text beside it. MetricCard builds the
 * ring and labels once, and each display() call then refreshes them in place and keeps the text it
 * was given. The card's colour is fixed at construction and passed on to the ring with every
 * update. MetricRing holds the fraction, centre text and colour that set() stored, and its
 * paintEvent() draws from these alone.
 */
#include "MetricCard.h"

#include "AppIcons.h"
#include "HomeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr int ringSize = 72;
constexpr int ringInset = 4;
constexpr qreal lineWidth = 9;
constexpr qreal cornerRadius = 14;

// Makes one wrapping, plain-text line whose font is derived from `base`. The label has no parent
// yet; it gets one when its layout is attached to the card.
QLabel *textLine(HomeStyle::Font style, const QFont &base, bool secondary)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(HomeStyle::font(style, base));
    if (secondary)
        HomeStyle::makeSecondary(label);
    return label;
}
}

MetricRing::MetricRing(QWidget *parent) : QWidget(parent)
{
    setFixedSize(ringSize, ringSize);
}

void MetricRing::set(double fraction, const QString &centre, const QColor &color)
{
    // Clamped so the arc covers at most one full turn; fraction() returns the clamped value, so
    // 1.3 reads back as 1.
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    m_centre = centre;
    m_color = color;
    // The centre text is painted and not held by a label, so assistive tools can only learn it
    // from the accessible name.
    setAccessibleName(centre);
    update();
}

void MetricRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke straddles the circle, so keep half the line inside the inset square.
    const qreal half = lineWidth / 2;
    // Each side moves in by 4 + 4.5 = 8.5, so the 72-pixel square leaves a circle 55 across whose
    // stroke ends 4 pixels from the edge.
    const QRectF circle = QRectF(rect()).adjusted(ringInset + half, ringInset + half, -ringInset - half,
                                                  -ringInset - half);

    QColor track = m_color;
    track.setAlphaF(0.12);
    QPen trackPen(track, lineWidth, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(trackPen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);

    if (m_fraction > 0) {
        QPen arcPen(m_color, lineWidth, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(arcPen);
        // A full ring is drawn as a closed ellipse, which has no ends to cap. Below that the arc's
        // span is negative to run clockwise: 0.25 gives -1440, a quarter turn from the top to
        // three o'clock.
        if (m_fraction >= 1) {
            painter.drawEllipse(circle);
        } else {
            // Qt angles run anticlockwise from three o'clock in sixteenths of a degree.
            painter.drawArc(circle, 90 * 16, -int(std::lround(m_fraction * 360 * 16)));
        }
    }

    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(HomeStyle::font(HomeStyle::Font::Headline, font()));
    painter.drawText(rect(), Qt::AlignCenter, m_centre);
}

MetricCard::MetricCard(const QColor &color, QWidget *parent)
    : QWidget(parent), m_color(color), m_ring(new MetricRing)
{
    // The ring and the two 18-pixel margins take 72 + 36 = 108, so this minimum leaves the ring
    // uncut.
    setMinimumHeight(116);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    const QFont base = font();
    m_icon = new QLabel;
    m_title = textLine(HomeStyle::Font::Headline, base, false);
    m_title->setObjectName(QStringLiteral("title"));
    m_primary = textLine(HomeStyle::Font::Subheadline, base, false);
    m_primary->setObjectName(QStringLiteral("primary"));
    m_detail = textLine(HomeStyle::Font::Caption, base, true);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_caption = textLine(HomeStyle::Font::SmallCaption, base, true);
    m_caption->setObjectName(QStringLiteral("caption"));

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(m_icon);
    titleRow->addWidget(m_title, 1);

    auto *column = new QVBoxLayout;
    column->setSpacing(7);
    column->addLayout(titleRow);
    column->addWidget(m_primary);
    column->addWidget(m_detail);
    column->addWidget(m_caption);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(16);
    row->addWidget(m_ring, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);
}

void MetricCard::display(const CardText &text)
{
    // A new icon at every metrics poll would fill the pixmap cache with copies.
    const int iconSize = m_title->fontMetrics().height();
    // Compares with the text of the previous call, so m_text may only be replaced afterwards. The
    // size follows the title font, and the initial m_iconSize of 0 makes the first call load the
    // icon.
    if (text.symbol != m_text.symbol || iconSize != m_iconSize) {
        m_icon->setPixmap(AppIcons::icon(text.symbol).pixmap(iconSize, iconSize));
        m_iconSize = iconSize;
    }
    m_text = text;
    m_ring->set(text.fraction, text.centre, m_color);
    m_title->setText(text.title);
    m_primary->setText(text.primary);
    // Without a detail the label is hidden and the layout closes the gap; a detail that is present
    // but empty still keeps its line.
    m_detail->setVisible(text.detail.has_value());
    m_detail->setText(text.detail.value_or(QString()));
    m_caption->setText(text.caption);
}

void MetricCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    // Children are painted after their parent, so the ring and labels end up on top of this fill.
    painter.fillPath(path, palette().color(QPalette::Base));
}
