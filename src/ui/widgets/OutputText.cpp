#include "OutputText.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Characters taken at a time, and the work one event may do before it yields.
constexpr qsizetype pieceCharacters = 8192;
constexpr qint64 budgetNs = 8'000'000;

// The user state of a block that continues the line before it: the break
// between them is ours, not the output's.
constexpr int continuedLine = 1;

// What the document takes as the end of a block.
bool endsBlock(QChar c)
{
    return c == QChar::ParagraphSeparator || c == u'\xfdd0' || c == u'\xfdd1';
}

}

OutputText::OutputText(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    // Every piece added would otherwise be kept again as an undo step.
    document()->setUndoRedoEnabled(false);
    m_more.setSingleShot(true);
    m_more.setInterval(0);
    connect(&m_more, &QTimer::timeout, this, &OutputText::addPieces);
}

void OutputText::setText(const QString &text, const QString &note)
{
    m_more.stop();
    clear();
    m_text = text;
    m_note = note.isEmpty() ? QString() : QStringLiteral("\n\n") + note;
    m_next = 0;
    m_column = 0;
    m_block = 0;
    addPieces();
}

void OutputText::addPieces()
{
    QElapsedTimer clock;
    clock.start();
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    QString piece;
    QList<qsizetype> breaks;  // where our breaks fall in the piece
    while (!complete()) {
        qsizetype stop = std::min(size(), m_next + pieceCharacters);
        // A piece never ends inside a character of two UTF-16 units.
        if (stop < size() && at(stop - 1).isHighSurrogate())
            ++stop;
        piece.clear();
        breaks.clear();
        piece.reserve(stop - m_next + (stop - m_next) / lineLimit + 1);
        for (; m_next < stop; ++m_next) {
            const QChar c = at(m_next);
            // "\r\n" ends one line, as the document takes it.
            if (c == u'\r' && m_next + 1 < size() && at(m_next + 1) == u'\n')
                continue;
            if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator) {
                const bool full = m_block >= blockCharacters;
                piece += full ? QChar(u'\n') : QChar(QChar::LineSeparator);
                m_block = full ? 0 : m_block + 1;
                m_column = 0;
                continue;
            }
            if (endsBlock(c)) {
                piece += c;
                m_block = 0;
                m_column = 0;
                continue;
            }
            // A character of two units goes whole onto the next line.
            if (m_column == lineLimit || (m_column == lineLimit - 1 && c.isHighSurrogate())) {
                breaks.append(piece.size());
                piece += u'\n';
                m_block = 0;
                m_column = 0;
            }
            piece += c;
            ++m_column;
            ++m_block;
        }
        const int start = end.position();
        end.insertText(piece);
        for (const qsizetype offset : breaks)
            document()->findBlock(start + int(offset) + 1).setUserState(continuedLine);
        if (clock.nsecsElapsed() > budgetNs)
            break;
    }
    if (complete()) {
        // The document holds the text now.
        m_text.clear();
        m_note.clear();
        m_next = 0;
    } else {
        m_more.start();
    }
}

QString OutputText::originalText(int from, int to) const
{
    QString text;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        // The end of the block before lies in the range: a line break, unless it is ours.
        if (block.position() > from && block.userState() != continuedLine)
            text += u'\n';
        const int begin = std::max(from, block.position()) - block.position();
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        text += block.text().mid(begin, end - begin);
    }
    // Short lines share a block, parted by line separators.
    return text.replace(QChar::LineSeparator, u'\n');
}

QMimeData *OutputText::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setText(originalText(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}
