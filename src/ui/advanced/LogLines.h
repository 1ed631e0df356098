#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

// The lines of a growing text (the log stream's) that the log area shows: every
// line, or with a keyword (trimmed, ignoring letter case) only the lines that
// contain it. It follows the text batch by batch: a batch is looked at alone,
// with the unfinished line before it, and only a text that was replaced or cut
// is read again whole. The rows point into the text rather than copying it; the
// last row may be a line still unfinished.
class LogLines : public QAbstractListModel
{
    Q_OBJECT
public:
    // `text` is read, never copied, and outlives this.
    explicit LogLines(const QString *text, QObject *parent = nullptr);

    // The text grew at its end.
    void textAppended();
    // The text was replaced or cut: it is read again whole.
    void textReset();

    void setKeyword(const QString &keyword);
    // The keyword is not blank: only the lines holding it are rows.
    bool filtering() const { return !m_needle.isEmpty(); }
    // The lines that hold the keyword, as LogcatFilter::matchCount counts them
    // in the whole text; 0 without a keyword.
    qsizetype matchCount() const { return filtering() ? m_rows.size() : 0; }
    // The widest row in columns (a wide character counts two), for the view's extent.
    qsizetype widestRow() const { return m_widest; }

    // One row as shown: its line without line end and without carriage returns.
    QString line(int row) const;
    // Every row as shown, each followed by a line feed but an unfinished last line.
    QString shownText() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // After every change of the rows (a batch, a text read again, a new keyword).
    void rowsFollowed();

private:
    // A line in the stream's text: where it begins and how long it is, without
    // its line feed and a carriage return before it.
    struct Span {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    // The rows for the text from `from` on, which begins a line; notes where the
    // last line, unfinished, begins and whether it is a row.
    QList<Span> scan(qsizetype from, qsizetype *tailStart, bool *tailShown);
    const QString *m_text;
    QString m_needle;
    QList<Span> m_rows;
    qsizetype m_tailStart = 0;   // where the unfinished last line begins
    bool m_tailShown = false;    // the last row is that line
    qsizetype m_widest = 0;
};
