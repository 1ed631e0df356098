#pragma once

#include <QList>
#include <QString>

// Readers of adb push and pull output.
namespace TransferProgress {

// Every "[ 42%]" in `text`, in order, clamped to 0..100.
QList<double> percents(const QString &text);

// The last non-empty line, trimmed of blanks and tabs. A carriage return ends a
// line like a line feed: adb redraws its progress line with carriage returns.
QString summary(const QString &text);

// `text` without terminal control sequences (ESC [ ... final byte, ESC x). adb
// clears the rest of its progress line with one when it writes to a terminal.
// An escape sequence cut off at the end is returned in `unfinished` so the next
// piece of output can complete it.
QString withoutTerminalControls(const QString &text, QString *unfinished = nullptr);

}
