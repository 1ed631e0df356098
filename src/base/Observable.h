#pragma once

#include "Message.h"
#include "TextOrigin.h"

#include <QString>
#include <optional>

// Declares an observable field of a QObject: a Q_PROPERTY with a getter, a setter
// and a NOTIFY signal. Observers are told after the new value is stored, and only
// when it differs from the old one (Qt's convention), so the type must be
// equality-comparable.
//
//     NERAV_PROPERTY(bool, busy, setBusy)
//
// expands to `bool busy() const`, `void setBusy(const bool &)` and the signal
// `busyChanged()`. Fields whose setter has logic of its own are declared by hand.
#define NERAV_PROPERTY(Type, name, setter)                                           \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)                \
public:                                                                              \
    const Type &name() const { return m_##name; }                                    \
    void setter(const Type &value)                                                   \
    {                                                                                \
        if (m_##name == value)                                                       \
            return;                                                                  \
        m_##name = value;                                                            \
        Q_EMIT name##Changed();                                                      \
    }                                                                                \
    Q_SIGNAL void name##Changed();                                                   \
                                                                                     \
private:                                                                             \
    Type m_##name{};

// An observable message: the English text as stored and recorded (`name()`),
// and the Message it was made from (`nameText()`), which views show through
// `Message::shown()`: our templates are translated before their values are put
// in, and outside text is shown as it is. The setter takes a Message, or a plain
// text with its origin (ours when left out). The signal fires when either changes.
#define NERAV_MESSAGE_PROPERTY(Type, name, setter)                                   \
    Q_PROPERTY(Type name READ name NOTIFY name##Changed)                             \
public:                                                                              \
    const Type &name() const { return m_##name; }                                    \
    const Message &name##Text() const { return m_##name##Message; }               \
    bool name##IsOutside() const { return m_##name##Message.isOutside(); }           \
    void setter(const Type &value, TextOrigin origin = TextOrigin::Ours)             \
    {                                                                                \
        name##Store(value, MessageProperty::message(value, origin));                 \
    }                                                                                \
    void setter(const Message &message) { name##Store(Type(message.english()), message); } \
    Q_SIGNAL void name##Changed();                                                   \
                                                                                     \
private:                                                                             \
    void name##Store(const Type &value, const Message &message)                      \
    {                                                                                \
        if (m_##name == value && m_##name##Message == message)                       \
            return;                                                                  \
        m_##name = value;                                                            \
        m_##name##Message = message;                                                 \
        Q_EMIT name##Changed();                                                      \
    }                                                                                \
    Type m_##name{};                                                                 \
    Message m_##name##Message;

namespace MessageProperty {
inline Message message(const QString &text, TextOrigin origin)
{
    return Message::from(text, origin);
}
inline Message message(const std::optional<QString> &text, TextOrigin origin)
{
    return text ? Message::from(*text, origin) : Message();
}
}
