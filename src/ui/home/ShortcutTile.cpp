/*
 * Draws a home shortcut as one large button: labels in a layout supply the icon, texts and
 * chevron, while paintEvent() paints only the panel and focus outline beneath them. Clicking,
 * pressing and keyboard handling come from QAbstractButton. The texts are translated once, in the
 * constructor, so a change of language needs a new tile.
 */
#include "ShortcutTile.h"

#include "AppIcons.h"
#include "AppLanguage.h"
#include "HomeStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ShortcutTile::ShortcutTile(const HomeShortcuts::Shortcut &shortcut, QWidget *parent)
    : QAbstractButton(parent), m_pageId(shortcut.id), m_title(new QLabel), m_subtitle(new QLabel)
{
    setObjectName(QStringLiteral("tile:") + shortcut.id);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the tile when the pointer enters or leaves, which the hover shade in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // paintEvent() does not draw the button's own text; the visible title is the label below.
    setText(L(shortcut.title));
    setAccessibleName(L(shortcut.title));

    auto *icon = new QLabel;
    // A fixed column keeps the titles of stacked tiles aligned, however wide their symbols are.
    icon->setFixedWidth(32);
    icon->setAlignment(Qt::AlignCenter);
    const int iconSize = QFontMetrics(HomeStyle::font(HomeStyle::Font::Title2, font())).height();
    icon->setPixmap(AppIcons::icon(shortcut.symbol).pixmap(iconSize, iconSize));

    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(HomeStyle::font(HomeStyle::Font::Headline, font()));
    m_title->setText(L(shortcut.title));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    m_subtitle->setText(L(shortcut.subtitle));
    m_subtitle->setWordWrap(true);
    HomeStyle::makeSecondary(m_subtitle);

    auto *chevron = new QLabel;
    const int chevronSize = QFontMetrics(m_subtitle->font()).height();
    chevron->setPixmap(AppIcons::icon(QStringLiteral("chevron.right")).pixmap(chevronSize, chevronSize));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(17, 17, 17, 17);
    row->setSpacing(14);
    row->addWidget(icon);
    row->addLayout(texts, 1);
    row->addWidget(chevron);

    // The labels only draw; the tile takes every click.
    for (QLabel *label : {icon, m_title, m_subtitle, chevron})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString ShortcutTile::titleText() const
{
    return m_title->text();
}

QString ShortcutTile::subtitleText() const
{
    return m_subtitle->text();
}

// Takes the size from the layout that the constructor installs, which must therefore exist. With
// the fixed vertical policy this is also the tile's height.
QSize ShortcutTile::sizeHint() const
{
    return layout()->sizeHint();
}

QSize ShortcutTile::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void ShortcutTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    QColor background = palette().color(QPalette::Base);
    // Pressed is tested first because a tile being clicked is usually under the pointer too. On a
    // white base, 112 darkens 255 to about 228 and 104 to about 245.
    if (isDown())
        background = background.darker(112);
    else if (underMouse())
        background = background.darker(104);
    painter.fillPath(path, background);
    if (hasFocus()) {
        painter.setPen(QPen(HomeStyle::accent(this), 2));
        painter.drawPath(path);
    }
}
