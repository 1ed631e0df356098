#include "LogcatFilter.h"

#include <algorithm>

QStringList LogcatFilter::lines(const QString &text, const QString &keyword)
{
    const QString needle = keyword.trimmed().toLower();
    QStringList result;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        QStringView line = QStringView(text).mid(start, (end < 0 ? text.size() : end) - start);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (needle.isEmpty() || line.toString().toLower().contains(needle))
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
    const qsizetype count = std::clamp<qsizetype>(maxLines, 0, matching.size());
    return matching.mid(matching.size() - count).join(u'\n');
}

qsizetype LogcatFilter::matchCount(const QString &text, const QString &keyword)
{
    if (keyword.trimmed().isEmpty())
        return 0;
    return lines(text, keyword).size();
}
