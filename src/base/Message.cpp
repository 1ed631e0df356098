#include "Message.h"

#include "AppLanguage.h"

namespace {

// The parts of a composed message, each as `text` gives it.
QStringList texts(const std::vector<Message> &parts, QString (Message::*text)() const)
{
    QStringList result;
    for (const Message &part : parts)
        result << (part.*text)();
    return result;
}

constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popIsolate = 0x2069;

bool opensIsolate(QChar c)
{
    return c.unicode() >= 0x2066 && c.unicode() <= 0x2068;
}

// Ends a paragraph for the bidirectional algorithm: an isolate does not reach
// past it.
bool endsParagraph(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || (u >= 0x1c && u <= 0x1e) || u == 0x85 || u == 0x2029;
}

// One paragraph's text isolated (nothing to isolate when it is empty): a POP DIRECTIONAL ISOLATE without its own
// opener would close ours early, an opener without its close would keep ours
// open, so the first are dropped and the second closed.
void appendIsolated(QString &out, QStringView line)
{
    if (line.isEmpty())
        return;
    out += QChar(firstStrongIsolate);
    int open = 0;
    for (const QChar c : line) {
        if (c.unicode() == popIsolate) {
            if (open == 0)
                continue;
            --open;
        } else if (opensIsolate(c)) {
            ++open;
        }
        out += c;
    }
    out += QString(open + 1, QChar(popIsolate));
}

bool turnsRightToLeft(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
        return true;
    default:
        return false;
    }
}

bool needsIsolation(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (Message::isDirectionControl(text[i]))
            return true;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (turnsRightToLeft(c))
            return true;
    }
    return false;
}

QStringList isolatedValues(const QStringList &values)
{
    QStringList result;
    result.reserve(values.size());
    for (const QString &value : values)
        result << Message::isolated(value);
    return result;
}

} // namespace

bool Message::isDirectionControl(QChar c)
{
    // All of them lie in the Basic Multilingual Plane: one UTF-16 unit each.
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString Message::isolated(const QString &text)
{
    // Text of left-to-right and neutral characters only reads the same either
    // way: it stays as it is, so it copies and compares cleanly.
    if (!needsIsolation(text))
        return text;
    QString out;
    out.reserve(text.size() + 2);
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!endsParagraph(text.at(i)))
            continue;
        appendIsolated(out, QStringView(text).mid(start, i - start));
        out += text.at(i);
        start = i + 1;
    }
    appendIsolated(out, QStringView(text).mid(start));
    return out;
}

Message Message::ours(QString english)
{
    Message message;
    message.m_template = std::move(english);
    return message;
}

Message Message::filled(QString englishTemplate, QStringList values)
{
    Message message;
    message.m_template = std::move(englishTemplate);
    message.m_values = std::move(values);
    return message;
}

Message Message::composed(QString englishTemplate, std::vector<Message> parts)
{
    Message message;
    message.m_template = std::move(englishTemplate);
    message.m_parts = std::move(parts);
    return message;
}

Message Message::outside(QString text)
{
    Message message;
    message.m_template = std::move(text);
    message.m_origin = TextOrigin::Outside;
    return message;
}

Message Message::from(QString text, TextOrigin origin)
{
    return origin == TextOrigin::Outside ? outside(std::move(text)) : ours(std::move(text));
}

Message Message::outcome(const QString &title, bool succeeded)
{
    Message message;
    message.m_template = title + (succeeded ? QStringLiteral(": done") : QStringLiteral(": failed"));
    return message;
}

QString Message::english() const
{
    if (isOutside())
        return m_template;
    if (!m_parts.empty())
        return AppLanguage::fill(m_template, texts(m_parts, &Message::english));
    if (m_values.isEmpty())
        return m_template;
    return AppLanguage::fill(m_template, m_values);
}

QString Message::shown() const
{
    if (isOutside())
        return m_template;
    if (!m_parts.empty()) {
        QStringList parts;
        for (const Message &part : m_parts)
            parts << (part.isOutside() ? isolated(part.m_template) : part.shown());
        return LFill(m_template, parts);
    }
    if (m_values.isEmpty())
        return L(m_template);
    return LFill(m_template, isolatedValues(m_values));
}
