#pragma once

// Declares an observable field of a QObject: a Q_PROPERTY with a getter, a setter
// and a NOTIFY signal. Observers are told on every assignment, also when the value
// is unchanged, after the new value is stored.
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
        m_##name = value;                                                            \
        Q_EMIT name##Changed();                                                      \
    }                                                                                \
    Q_SIGNAL void name##Changed();                                                   \
                                                                                     \
private:                                                                             \
    Type m_##name{};
