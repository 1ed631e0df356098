#pragma once

#include <QString>

// Package-manager rules for disabling and enabling apps per Android user, and the
// lookup of the user in the foreground. Pure functions, no state.
namespace AppFreezing {

// The user number in the output of `am get-current-user`: a decimal integer
// (optional sign) once white space and line breaks are trimmed, never negative.
// Throws ADBError otherwise.
qint64 userID(const QString &output);

QString userErrorMessage();

}
