#include "MessageText.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>
#include <QtMath>

MessageText::MessageText(QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    // Tab goes on to the buttons, as from the label.
    setTabChangesFocus(true);
    // Drawn as a label: no frame, no scroll bars, the box's own background.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
}

void MessageText::setMessage(const QString &text, int width)
{
    m_message = text;
    setPlainText(text);
    setAccessibleName(text);
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QStringView line : QStringView(text).tokenize(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line.toString()));
    // A pixel or two more than the widest line, so that rounding never wraps it.
    const int shownWidth = std::max(1, std::min(qCeil(widest) + 2, width));
    // Laid out apart: the view lays out its own document lazily, a part at a time.
    QTextDocument laidOut;
    laidOut.setDefaultFont(font());
    laidOut.setDocumentMargin(document()->documentMargin());
    laidOut.setDefaultTextOption(document()->defaultTextOption());
    laidOut.setPlainText(text);
    laidOut.setTextWidth(shownWidth);
    setFixedSize(shownWidth, qCeil(laidOut.size().height()));
}

void MessageText::copySelectionOrAll() const
{
    QGuiApplication::clipboard()->setText(textCursor().hasSelection() ? selectedMessage() : m_message);
}

QString MessageText::selectedMessage() const
{
    // The selection gives its line breaks as paragraph separators.
    return textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
}

QMimeData *MessageText::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(selectedMessage());
    return data;
}

void MessageText::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelectionOrAll();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}
