/*
 * Turns the text of a push or pull into what the user is told: percentages, the latest line and
 * one failure message. TransferJob first passes each chunk through withoutTerminalControls(), then
 * takes percentages from the chunk and the summary from its longer buffer. summary() and failure()
 * both search backwards with lastLine() and differ in the lines they accept. Nothing is kept
 * between calls, so a cut-off escape sequence goes back to the caller.
 */
#include "TransferProgress.h"

#include "ADBError.h"
#include "TextParsing.h"

#include <QRegularExpression>
#include <algorithm>

QList<double> TransferProgress::percents(const QString &text)
{
    // The brackets are required, so "[ 17%] /sdcard/DCIM/a.jpg: 30%" yields 17 and not the file's
    // own 30.
    static const QRegularExpression pattern(QStringLiteral("\\[\\s*(\\d{1,3})%\\]"));
    QList<double> result;
    if (!pattern.isValid())
        return result;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const int value = matches.next().captured(1).toInt();
        result << double(std::clamp(value, 0, 100));
    }
    return result;
}

namespace {

// The last line of `text` that is not empty (trimmed of blanks and tabs) and that
// `wanted` accepts; lines end at line feeds and carriage returns.
QString lastLine(const QString &text, bool (*wanted)(QStringView))
{
    qsizetype end = text.size();
    while (end > 0) {
        qsizetype start = end;
        while (start > 0 && text[start - 1] != u'\n' && text[start - 1] != u'\r')
            --start;
        const QStringView line = TextParsing::trimBlanks(QStringView(text).mid(start, end - start));
        if (!line.isEmpty() && wanted(line))
            return line.toString();
        // Steps over the terminator. For "a\r\n" the first two rounds find empty lines and the
        // third finds "a"; when start is 0, end becomes -1 and the loop stops.
        end = start - 1;
    }
    return {};
}

bool anyLine(QStringView)
{
    return true;
}

bool notProgress(QStringView line)
{
    return !TransferProgress::isProgressLine(line);
}

}

QString TransferProgress::summary(const QString &text)
{
    return lastLine(text, anyLine);
}

bool TransferProgress::isProgressLine(QStringView line)
{
    // "[", blanks, then "?" or one to three digits and "%", then "]".
    static const QRegularExpression start(QStringLiteral("^\\[ *(?:\\?|[0-9]{1,3}%)\\]"));
    // Anchored at the start only, so whatever follows the closing bracket does not matter.
    return start.match(TextParsing::trimBlanks(line)).hasMatch();
}

QString TransferProgress::deviceLostMessage()
{
    return QStringLiteral("The device disconnected during the transfer.");
}

Message TransferProgress::failure(const QString &output, int exitStatus, bool deviceLost)
{
    if (deviceLost)
        return Message::ours(deviceLostMessage());
    const QString said = lastLine(output, notProgress);
    if (!said.isEmpty())
        return Message::outside(said);
    return Message::filled(QStringLiteral("Transfer failed (exit code {0})."), {QString::number(exitStatus)});
}

Message TransferProgress::failure(const ADBError &error, bool deviceLost)
{
    if (error.isToolOutput())
        return failure(error.message(), error.exitStatus(), deviceLost);
    return deviceLost ? Message::ours(deviceLostMessage()) : error.text();
}

QString TransferProgress::withoutTerminalControls(const QString &text, QString *unfinished)
{
    const QChar escape(0x1B);
    if (unfinished)
        unfinished->clear();
    if (!text.contains(escape))
        return text;
    QString plain;
    plain.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (text[i] != escape) {
            plain += text[i];
            continue;
        }
        qsizetype end = i + 1;  // index of the sequence's last character
        // For ESC [ 2 K, end passes "[" and the parameter "2" (0x32, below 0x40) and stops on "K"
        // (0x4B), the final byte. Without "[", the sequence is ESC and one character.
        if (end < size && text[end] == u'[') {
            ++end;
            while (end < size && !(text[end].unicode() >= 0x40 && text[end].unicode() <= 0x7E))
                ++end;
        }
        // The sequence runs past the end: "ab", ESC, "[2" returns "ab" and hands back ESC "[2",
        // which the caller puts in front of its next chunk.
        if (end >= size) {
            if (unfinished)
                *unfinished = text.mid(i);
            break;
        }
        // The loop's own increment then moves past the sequence's last character.
        i = end;
    }
    return plain;
}
