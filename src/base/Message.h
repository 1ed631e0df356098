#pragma once

#include "TextOrigin.h"

#include <QString>
#include <QStringList>
#include <vector>

// A text shown to the user, kept as it was made until a view shows it: our own
// English text or template ("{0}", "{1}"…) with the outside values that fill it,
// or outside text (a tool's or the device's words), shown as it is.
//
// The template is translated first and the values put in afterwards (LFill), so
// a value (a file name, a path, adb's words) never decides which sentence
// appears. `english()` is the filled English text that is stored and recorded.
class Message
{
public:
    Message() = default;

    // Our own English text, without values.
    static Message ours(QString english);
    // Our own English template and the outside values that fill it.
    static Message filled(QString englishTemplate, QStringList values);
    // Our own English template filled with texts of their own (our sentence or
    // outside text each): every part is shown in the interface language with the
    // whole, so our sentence inside another reads in one language.
    static Message composed(QString englishTemplate, std::vector<Message> parts);
    // Outside text: never translated.
    static Message outside(QString text);
    // Our text or outside text, as `origin` says.
    static Message from(QString text, TextOrigin origin);
    // An operation's status line: our English title followed by ": done" or
    // ": failed", translated as the title and its ending.
    static Message outcome(const QString &title, bool succeeded);

    // The text in English with the values put in.
    QString english() const;
    // The text in the current interface language. Inside our sentence each value
    // and each outside part is isolated (isolated()); outside text on its own is
    // shown as it is.
    QString shown() const;

    // An outside text as it is shown inside one of our sentences. When it holds
    // right-to-left text or a direction control, each of its lines goes between
    // FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE, its own isolates
    // balanced, so that nothing in it (a model name with RIGHT-TO-LEFT OVERRIDE)
    // can reorder the text around it. Other text is returned as it is.
    static QString isolated(const QString &text);
    // U+202A–U+202E (embeddings, overrides) and U+2066–U+2069 (isolates).
    static bool isDirectionControl(QChar c);

    const QString &englishTemplate() const { return m_template; }
    const QStringList &values() const { return m_values; }
    TextOrigin origin() const { return m_origin; }
    bool isOutside() const { return m_origin == TextOrigin::Outside; }
    bool isEmpty() const { return m_template.isEmpty(); }

    bool operator==(const Message &other) const = default;

private:
    QString m_template;
    QStringList m_values;
    std::vector<Message> m_parts;
    TextOrigin m_origin = TextOrigin::Ours;
};
