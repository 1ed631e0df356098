#pragma once

#include "ADBEngine.h"

#include <QStringList>

// adb's connect and pair end with status 0 also when they failed, and say so only
// in their words.
namespace ConnectOutcome {

// Throws adb's words (standard output, then standard error, as written) when
// `arguments`, as adb receives them, begin with "connect" or "pair" and the
// words, lowercased, hold "failed", "cannot" or "error:". Only the first argument
// counts: a connect after "-s" and a serial is not searched.
void check(const QStringList &arguments, const ADBEngine::Output &output);

}
