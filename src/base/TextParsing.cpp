/*
 * Splits text and reads numbers from it, reporting failure through empty results rather than
 * errors. The lines, tokens and trimmed pieces are views into the caller's text, which must
 * outlive them. The number readers are strict: blanks around a number refuse it, so callers trim
 * first.
 */
#include "TextParsing.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

QList<QStringView> TextParsing::lines(QStringView text)
{
    QList<QStringView> result;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i <= size; ++i) {
        // The end counts as one more line feed, so an unfinished last line is kept; it is tested
        // first because text[size] must not be read.
        if (i == size || text[i] == u'\n') {
            if (i > start)
                result.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    return result;
}

QList<QStringView> TextParsing::tokens(QStringView line)
{
    QList<QStringView> result;
    // -1 while between tokens, otherwise the index where the current one began.
    qsizetype start = -1;
    const qsizetype size = line.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (line[i].isSpace()) {
            if (start >= 0) {
                result.append(line.mid(start, i - start));
                start = -1;
            }
        } else if (start < 0) {
            start = i;
        }
    }
    if (start >= 0)
        result.append(line.mid(start));
    return result;
}

QStringView TextParsing::trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<qint64> TextParsing::integer(QStringView text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
        i = 1;
    if (i >= text.size())
        return std::nullopt;
    // toLongLong alone would accept surrounding white space.
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < u'0' || text[j] > u'9')
            return std::nullopt;
    }
    // Digits alone can still overflow: 9223372036854775808 gives none.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> TextParsing::number(QStringView text)
{
    // strtod skips leading white space, so it has to be refused here.
    if (text.isEmpty() || text.front().isSpace())
        return std::nullopt;
    const QByteArray latin = text.toLatin1();
    // An embedded null would end the C string early and hide what follows it.
    if (latin.size() != text.size() || latin.contains('\0'))
        return std::nullopt;
    // Made once and kept. Plain strtod follows the process locale, where the decimal mark may be a
    // comma.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double value = strtod_l(latin.constData(), &end, cLocale);
    if (end != latin.constData() + latin.size() || end == latin.constData())
        return std::nullopt;
    return value;
}

QString TextParsing::decodeUtf8(const QByteArray &bytes)
{
    // One whole text: an unfinished sequence at the end is replaced too, which a
    // streaming decoder would hold back waiting for more input.
    return QString::fromUtf8(bytes);
}

void TextParsing::dropCutCharacter(QByteArray &bytes)
{
    // Steps back over at most three continuation bytes (10xxxxxx), the most a UTF-8 character has,
    // to reach the lead byte.
    qsizetype lead = bytes.size();
    int following = 0;
    while (lead > 0 && following < 3 && (uchar(bytes.at(lead - 1)) & 0xC0) == 0x80) {
        --lead;
        ++following;
    }
    if (lead == 0)
        return;
    const uchar first = uchar(bytes.at(lead - 1));
    const int length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    // The lead byte promises more bytes than are there: E2 82 has two of three and is dropped,
    // while E2 82 AC stays.
    if (length > following + 1)
        bytes.truncate(lead - 1);
}
