/*
 * Cuts log text into lines and keeps those that hold a keyword. The filtered text and the match
 * count both come from the same line splitter, so they agree on what matches, but they part ways
 * on a blank keyword.
 */
#include "LogcatFilter.h"

#include <algorithm>

QString LogcatFilter::needle(const QString &keyword)
{
    return keyword.trimmed().toLower();
}

namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

bool LogcatFilter::contains(QStringView line, const QString &needle)
{
    // Plain ASCII on both sides, as nearly every log line is: a search that
    // ignores letter case finds what lowering the line finds, without a copy.
    if (isAscii(line) && isAscii(needle))
        return line.contains(needle, Qt::CaseInsensitive);
    // Only the line is lowered here, so the needle must already be in lower case, as needle()
    // returns it.
    return line.toString().toLower().contains(needle);
}

QStringList LogcatFilter::lines(const QString &text, const QString &keyword)
{
    const QString needle = LogcatFilter::needle(keyword);
    QStringList result;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        // Without a further line feed the rest of the text is the last line: "a\n" gives "a" and
        // an empty line, and empty text gives one empty line.
        QStringView line = QStringView(text).mid(start, (end < 0 ? text.size() : end) - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (needle.isEmpty() || contains(line, needle))
            result << line.toString();
        if (end < 0)
            break;
        start = end + 1;
    }
    return result;
}

QString LogcatFilter::filtered(const QString &text, const QString &keyword, qsizetype maxLines)
{
    const QStringList matching = lines(text, keyword);
    // A negative maximum becomes 0 and one above the match count becomes that count, so the start
    // passed to mid() stays within the list.
    const qsizetype count = std::clamp<qsizetype>(maxLines, 0, matching.size());
    return matching.mid(matching.size() - count).join(u'\n');
}

qsizetype LogcatFilter::matchCount(const QString &text, const QString &keyword)
{
    // lines() would keep every line for a blank keyword, so that case is answered before it is
    // called.
    if (keyword.trimmed().isEmpty())
        return 0;
    return lines(text, keyword).size();
}
