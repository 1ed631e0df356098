#pragma once

#include "TextOrigin.h"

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

// An observable message that remembers where its text came from (TextOrigin):
// views translate our own texts and show outside text as it is. Besides the
// members of NERAV_PROPERTY it declares `bool nameIsOutside() const`; the setter
// takes the origin as an optional second argument (ours when left out). The
// signal fires when the text or its origin changes.
#define NERAV_MESSAGE_PROPERTY(Type, name, setter)                                   \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)                \
public:                                                                              \
    const Type &name() const { return m_##name; }                                    \
    bool name##IsOutside() const { return m_##name##Outside; }                       \
    void setter(const Type &value, TextOrigin origin = TextOrigin::Ours)             \
    {                                                                                \
        const bool outside = origin == TextOrigin::Outside;                          \
        if (m_##name == value && m_##name##Outside == outside)                       \
            return;                                                                  \
        m_##name = value;                                                            \
        m_##name##Outside = outside;                                                 \
        Q_EMIT name##Changed();                                                      \
    }                                                                                \
    Q_SIGNAL void name##Changed();                                                   \
                                                                                     \
private:                                                                             \
    Type m_##name{};                                                                 \
    bool m_##name##Outside = false;
