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
