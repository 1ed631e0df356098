#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// Splitting rules shared by the parsers of device and tool output: lines at line
// feeds, tokens at white space, never failing.
namespace TextParsing {

// Pieces between line feeds, empty pieces dropped.
QList<QStringView> lines(QStringView text);

// Pieces between runs of white space (a trailing carriage return counts as white space).
QList<QStringView> tokens(QStringView line);

// Trim blanks and tabs only.
QStringView trimBlanks(QStringView text);

// A whole decimal integer with an optional leading sign and nothing else.
std::optional<qint64> integer(QStringView text);

// A floating-point number as strtod reads it in the C locale, taking the whole text.
std::optional<double> number(QStringView text);

// Decode UTF-8, replacing invalid sequences with U+FFFD.
QString decodeUtf8(const QByteArray &bytes);

// Drops a UTF-8 character cut in half at the end, so that a text cut at a
// ceiling does not end in a replacement character.
void dropCutCharacter(QByteArray &bytes);

}
