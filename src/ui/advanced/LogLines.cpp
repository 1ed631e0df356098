#include "LogLines.h"

#include "LogcatFilter.h"

namespace {

// Columns a line takes in a fixed-width font: characters from Hangul Jamo on
// (CJK and the like) are drawn two columns wide.
qsizetype columns(QStringView line)
{
    qsizetype wide = 0;
    for (const QChar c : line)
        wide += c.unicode() >= 0x1100 ? 1 : 0;
    return line.size() + wide;
}

} // namespace

LogLines::LogLines(const QString *text, QObject *parent) : QAbstractListModel(parent), m_text(text)
{
    textReset();
}

void LogLines::setKeyword(const QString &keyword)
{
    const QString needle = LogcatFilter::needle(keyword);
    if (needle == m_needle)
        return;
    m_needle = needle;
    textReset();
}

QList<LogLines::Span> LogLines::scan(qsizetype from, qsizetype *tailStart, bool *tailShown)
{
    const QString &text = *m_text;
    QList<Span> spans;
    qsizetype start = from;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        QStringView line = QStringView(text).mid(start, (end < 0 ? text.size() : end) - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        // A text ending in a line feed has no last row of nothing.
        const bool shown = m_needle.isEmpty() ? end >= 0 || start < text.size() : LogcatFilter::contains(line, m_needle);
        if (shown) {
            spans.append({start, line.size()});
            m_widest = std::max(m_widest, columns(line));
        }
        if (end < 0) {
            *tailStart = start;
            *tailShown = shown;
            return spans;
        }
        start = end + 1;
    }
}

void LogLines::textAppended()
{
    // The unfinished line before the batch is looked at again with it.
    const qsizetype oldTailStart = m_tailStart;
    const bool oldTailShown = m_tailShown;
    QList<Span> added = scan(oldTailStart, &m_tailStart, &m_tailShown);
    if (oldTailShown) {
        // The last row was that line: it stays a row, longer now, or goes.
        const int last = int(m_rows.size()) - 1;
        if (!added.isEmpty() && added.constFirst().start == oldTailStart) {
            m_rows.last() = added.takeFirst();
            Q_EMIT dataChanged(index(last), index(last));
        } else {
            beginRemoveRows({}, last, last);
            m_rows.removeLast();
            endRemoveRows();
        }
    }
    if (!added.isEmpty()) {
        const int first = int(m_rows.size());
        beginInsertRows({}, first, first + int(added.size()) - 1);
        m_rows.append(added);
        endInsertRows();
    }
    Q_EMIT rowsFollowed();
}

void LogLines::textReset()
{
    beginResetModel();
    m_widest = 0;
    m_rows = scan(0, &m_tailStart, &m_tailShown);
    endResetModel();
    Q_EMIT rowsFollowed();
}

QString LogLines::line(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const Span &span = m_rows.at(row);
    QString text = m_text->mid(span.start, span.length);
    text.remove(u'\r');
    return text;
}

QString LogLines::shownText() const
{
    QString text;
    for (int row = 0; row < m_rows.size(); ++row) {
        text += line(row);
        if (row + 1 < m_rows.size() || !m_tailShown)
            text += u'\n';
    }
    return text;
}

int LogLines::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant LogLines::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return line(index.row());
}
