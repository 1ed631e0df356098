#include "OutputText.h"

#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Characters taken at a time, and the work one event may do before it yields.
constexpr qsizetype pieceCharacters = 8192;
constexpr qint64 budgetNs = 8'000'000;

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
    while (!complete()) {
        const qsizetype stop = std::min(size(), m_next + pieceCharacters);
        piece.clear();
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
            if (m_column == lineLimit) {
                piece += u'\n';
                m_block = 0;
                m_column = 0;
            }
            piece += c;
            ++m_column;
            ++m_block;
        }
        end.insertText(piece);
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
