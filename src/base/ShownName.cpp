#include "ShownName.h"

#include <algorithm>

namespace {

// All of them lie in the Basic Multilingual Plane: one UTF-16 unit each.
bool isBidiControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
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

}

QString ShownName::visible(const QString &name)
{
    if (std::none_of(name.cbegin(), name.cend(), isBidiControl))
        return name;
    QString shown;
    shown.reserve(name.size() + 16);
    for (const QChar c : name) {
        if (isBidiControl(c))
            shown += QStringLiteral("<U+") + QString::number(c.unicode(), 16).toUpper() + QLatin1Char('>');
        else
            shown += c;
    }
    return shown;
}

QString ShownName::isolated(const QString &name)
{
    const QString shown = visible(name);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        char32_t c = shown[i].unicode();
        if (shown[i].isHighSurrogate() && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(shown[i], shown[i + 1]);
            ++i;
        }
        if (turnsRightToLeft(c))
            return QChar(0x2068) + shown + QChar(0x2069);
    }
    return shown;
}
