#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>

// Decodes UTF-8 that arrives in pieces (a pipe or terminal read at a time). A
// character split between two pieces is held back until its last byte arrives,
// instead of becoming replacement characters on both sides of the split.
class Utf8Stream
{
public:
    QString decode(const QByteArray &bytes)
    {
        QByteArray data = m_held.isEmpty() ? bytes : m_held + bytes;
        const qsizetype held = unfinishedTail(data);
        m_held = data.right(held);
        // Stateless decoding: every byte handed over is turned into text now,
        // invalid ones into U+FFFD.
        return QString::fromUtf8(QByteArrayView(data.constData(), data.size() - held));
    }

    // An unfinished character left at the very end, as replacement text.
    QString finish()
    {
        const QString rest = QString::fromUtf8(m_held);
        m_held.clear();
        return rest;
    }

private:
    // The number of final bytes that start a character whose remaining bytes
    // have not arrived yet.
    static qsizetype unfinishedTail(const QByteArray &data)
    {
        const qsizetype size = data.size();
        for (qsizetype back = 1; back <= std::min<qsizetype>(4, size); ++back) {
            const uchar byte = uchar(data.at(size - back));
            if ((byte & 0xC0) == 0x80)
                continue;  // a continuation byte: look further back for the lead byte
            qsizetype length = 1;
            if (byte >= 0xC2 && byte <= 0xDF)
                length = 2;
            else if (byte >= 0xE0 && byte <= 0xEF)
                length = 3;
            else if (byte >= 0xF0 && byte <= 0xF4)
                length = 4;
            return length > back ? back : 0;
        }
        return 0;
    }

    QByteArray m_held;
};

// The last `count` UTF-16 units of `text`, one fewer when the cut would fall
// inside a surrogate pair: a cut never splits a character.
inline QString lastCharacters(const QString &text, qsizetype count)
{
    if (count >= text.size())
        return text;
    if (count <= 0)
        return QString();
    qsizetype start = text.size() - count;
    if (text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
        ++start;
    return text.mid(start);
}
