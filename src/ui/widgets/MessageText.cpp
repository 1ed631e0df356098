#include "MessageText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextDocument>
#include <QtMath>

namespace {

// The view's own interface makes it an editable text, which a screen reader
// does not read when the box opens: it reads the box's static texts. This one
// is static text, named by the whole message (its accessible name), and holds
// nothing further, as the label did.
class MessageTextAccessible : public QAccessibleWidget
{
public:
    explicit MessageTextAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::StaticText) {}

    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

QAccessibleInterface *messageTextAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(MessageText::staticMetaObject.className()) && object && object->isWidgetType())
        return new MessageTextAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

}

MessageText::MessageText(QWidget *parent) : QTextEdit(parent)
{
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(messageTextAccessible);
        return true;
    }();
    setReadOnly(true);
    // Selected by mouse only: a keyboard selection needs the focus, and a text
    // view with the focus shows a cursor and takes Space from the buttons.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setFocusPolicy(Qt::NoFocus);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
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

bool MessageText::eventFilter(QObject *watched, QEvent *event)
{
    // A key the focused widget left unused reaches its window on the way up.
    if (watched == parent() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        copySelectionOrAll();
        return true;
    }
    return QTextEdit::eventFilter(watched, event);
}
