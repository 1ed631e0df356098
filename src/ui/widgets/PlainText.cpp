/*
 * Turns outside text into a single line or a literal tooltip, and shows it in a label and a button
 * that cut it to the width they get. Both widgets keep the untouched text in m_full and derive
 * what is painted from it, so widening brings elided characters back. The label stores its elided
 * string as the QLabel text and renews it on setFullText and on resize; the button elides afresh
 * in each paint.
 */
#include "PlainText.h"

#include "HomeStyle.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace {

constexpr int minimumTextWidth = 40;

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

} // namespace

QString PlainText::oneLine(const QString &text)
{
    // Each break is replaced one for one, so the length stays the same and "\r\n" becomes two
    // blanks.
    QString line = text;
    for (QChar &c : line) {
        if (isLineBreak(c))
            c = u' ';
    }
    return line;
}

QString PlainText::toolTip(const QString &text)
{
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    setToolTip(text.isEmpty() ? QString() : PlainText::toolTip(text));
    setAccessibleName(text);
    elide();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The hint follows the full text up to a cap: 90 pixels of text ask for 92, 1000 ask for 402.
    return {std::min(metrics.horizontalAdvance(PlainText::oneLine(m_full)), 400) + 2, metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {minimumTextWidth, QFontMetrics(font()).height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    const QString shown = fontMetrics().elidedText(PlainText::oneLine(m_full), Qt::ElideRight, std::max(width(), 1));
    // Setting a text asks for a new layout, which may resize the label and lead back here; an
    // unchanged result ends that round.
    if (shown != text())
        QLabel::setText(shown);
}

ElidedButton::ElidedButton(const QString &text, QWidget *parent) : QPushButton(parent), m_full(text)
{
    // The text property holds the label as a button shows it; painting elides it.
    setText(HomeStyle::noMnemonic(PlainText::oneLine(text)));
    setAccessibleName(text);
    setToolTip(PlainText::toolTip(text));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize ElidedButton::sizeHint() const
{
    const QSize natural = QPushButton::sizeHint();
    return {std::min(natural.width(), 400), natural.height()};
}

QSize ElidedButton::minimumSizeHint() const
{
    return {minimumTextWidth, QPushButton::sizeHint().height()};
}

void ElidedButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the button without its label, which is then painted elided on top.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(4, 0, -4, 0);
    const QString shown = fontMetrics().elidedText(PlainText::oneLine(m_full), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, palette(), isEnabled(),
                          shown, QPalette::ButtonText);
}
