#pragma once

#include <QString>
#include <QStringList>

// Keyword filters over the log text of the log page: the lines that contain a
// keyword (trimmed, ignoring letter case), their number, and the last of them
// joined for the clipboard.
namespace LogcatFilter {

inline constexpr qsizetype defaultMaxLines = 400;

// What a keyword looks for: the keyword trimmed, in lower case; empty for a
// blank keyword.
QString needle(const QString &keyword);

// Whether one line (without its line end) holds a non-empty needle, ignoring
// letter case.
bool contains(QStringView line, const QString &needle);

// Lines split at line feeds (a carriage return before the feed is dropped;
// empty lines are kept). A blank keyword keeps every line.
QStringList lines(const QString &text, const QString &keyword);

// The last `maxLines` matching lines joined with line feeds.
QString filtered(const QString &text, const QString &keyword, qsizetype maxLines = defaultMaxLines);

// The number of matching lines; 0 for a blank keyword.
qsizetype matchCount(const QString &text, const QString &keyword);

}
