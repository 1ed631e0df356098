#pragma once

#include <QPlainTextEdit>
#include <QTimer>

// A read-only view of a command's output, which may run to several MiB. Taken
// whole by setPlainText, such a text holds the window for seconds; here it is
// added piece by piece, a few milliseconds of work per event, until all of it
// is shown.
//
// The document's cost is in its blocks (a block per line: 2 million lines of
// "y" took 19 s and 280 MB) and in the layout of each block, which grows faster
// than its length. So short lines share a block of about blockCharacters,
// parted by line separators, and a line longer than lineLimit characters is
// shown broken into lines of that length (never inside a character of two
// UTF-16 units). Each block that such a break begins is marked, so a copy
// leaves those breaks out: the text copies as it came.
class OutputText : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr qsizetype lineLimit = 4096;
    static constexpr qsizetype blockCharacters = 256;

    explicit OutputText(QWidget *parent = nullptr);

    // Replaces what is shown by `text`, and `note` on a line of its own after a
    // blank line when there is one. The rest follows in later events.
    void setText(const QString &text, const QString &note = {});
    // Everything given to setText() is shown.
    bool complete() const { return m_next >= size(); }

    // The shown text from document position `from` to `to`, without the
    // breaks this view made; what a copy of that selection gives.
    QString originalText(int from, int to) const;

protected:
    QMimeData *createMimeDataFromSelection() const override;

private:
    void addPieces();
    // The text and the note's part one after the other, without copying either.
    qsizetype size() const { return m_text.size() + m_note.size(); }
    QChar at(qsizetype i) const { return i < m_text.size() ? m_text.at(i) : m_note.at(i - m_text.size()); }

    QString m_text;
    QString m_note;
    qsizetype m_next = 0;
    qsizetype m_column = 0;  // characters since the last line break shown
    qsizetype m_block = 0;   // characters in the block being filled
    QTimer m_more;
};
