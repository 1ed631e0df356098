#pragma once

#include "Message.h"

#include <QList>
#include <QString>

class ADBError;

// Readers of adb push and pull output.
namespace TransferProgress {

// Every "[ 42%]" in `text`, in order, clamped to 0..100.
QList<double> percents(const QString &text);

// The last non-empty line, trimmed of blanks and tabs. A carriage return ends a
// line like a line feed: adb redraws its progress line with carriage returns.
QString summary(const QString &text);

// Whether `line` is one of adb's progress lines: "[ 42%] /sdcard/a",
// "[ 17%] /sdcard/DCIM/a.jpg: 30%", "[   ?] /sdcard/b: 512/?" (blanks around it
// ignored).
bool isProgressLine(QStringView line);

// Why a push or pull failed, one line, the same rule wherever a transfer's end is
// told: the device's loss when it is no longer listed as ready; otherwise adb's
// last line that is not a progress line (carriage returns end lines too); when it
// printed nothing else, our text with the exit status.
Message failure(const QString &output, int exitStatus, bool deviceLost);
// The same for a command that threw: a tool's own words go through the rule with
// the status it ended with; our own texts (a time-out, a launch failure) stay as
// they are unless the device was lost.
Message failure(const ADBError &error, bool deviceLost);

QString deviceLostMessage();

// `text` without terminal control sequences (ESC [ ... final byte, ESC x). adb
// clears the rest of its progress line with one when it writes to a terminal.
// An escape sequence cut off at the end is returned in `unfinished` so the next
// piece of output can complete it.
QString withoutTerminalControls(const QString &text, QString *unfinished = nullptr);

}
