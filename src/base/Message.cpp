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

} // namespace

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
    if (!m_parts.empty())
        return LFill(m_template, texts(m_parts, &Message::shown));
    if (m_values.isEmpty())
        return L(m_template);
    return LFill(m_template, m_values);
}
