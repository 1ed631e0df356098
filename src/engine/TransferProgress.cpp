#include "TransferProgress.h"

#include "TextParsing.h"

#include <QRegularExpression>
#include <algorithm>

QList<double> TransferProgress::percents(const QString &text)
{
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

QString TransferProgress::summary(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0) {
        qsizetype start = end;
        while (start > 0 && text[start - 1] != u'\n' && text[start - 1] != u'\r')
            --start;
        const QStringView line = TextParsing::trimBlanks(QStringView(text).mid(start, end - start));
        if (!line.isEmpty())
            return line.toString();
        end = start - 1;
    }
    return {};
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
        if (end < size && text[end] == u'[') {
            ++end;
            while (end < size && !(text[end].unicode() >= 0x40 && text[end].unicode() <= 0x7E))
                ++end;
        }
        if (end >= size) {
            if (unfinished)
                *unfinished = text.mid(i);
            break;
        }
        i = end;
    }
    return plain;
}
