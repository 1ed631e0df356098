#pragma once

#include "AppLanguage.h"

#include <QObject>

// Calls `retranslate` now and whenever the interface language changes, for as long
// as `context` lives: every open window redraws its texts at once.
template<typename Function>
void followLanguage(QObject *context, Function retranslate)
{
    QObject::connect(AppLanguage::notifier(), &LanguageNotifier::changed, context, retranslate);
    retranslate();
}

// Our own English template (a table key holding "{0}", "{1}"…) translated, with
// `values` put in as they are: a value (a device's answer, a path, a log) is
// never translated, and never decides which template applies.
inline QString LFill(const QString &englishTemplate, const QStringList &values)
{
    const QString translated = L(englishTemplate);
    QString result;
    result.reserve(translated.size() + 64);
    for (qsizetype i = 0; i < translated.size(); ++i) {
        if (translated.at(i) == u'{') {
            const qsizetype close = translated.indexOf(u'}', i + 1);
            bool ok = false;
            const int index = close > i + 1 && close - i <= 3 ? translated.mid(i + 1, close - i - 1).toInt(&ok) : -1;
            if (ok && index >= 0 && index < values.size()) {
                result += values.at(index);
                i = close;
                continue;
            }
        }
        result += translated.at(i);
    }
    return result;
}
