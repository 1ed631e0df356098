/*
 * Turns bidi controls into readable markers first, and only then leaves the isolating to Message.
 */
#include "ShownName.h"

#include "Message.h"

#include <algorithm>

QString ShownName::visible(const QString &name)
{
    if (std::none_of(name.cbegin(), name.cend(), Message::isDirectionControl))
        return name;
    QString shown;
    // Room for two markers: each replaces one character with eight, such as "<U+202E>".
    shown.reserve(name.size() + 16);
    for (const QChar c : name) {
        if (Message::isDirectionControl(c))
            shown += QStringLiteral("<U+") + QString::number(c.unicode(), 16).toUpper() + QLatin1Char('>');
        else
            shown += c;
    }
    return shown;
}

QString ShownName::isolated(const QString &name)
{
    return Message::isolated(visible(name));
}
