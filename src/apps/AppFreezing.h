#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Package-manager rules for disabling and enabling apps per Android user, and the
// lookup of the user in the foreground. Pure functions, no state.
namespace AppFreezing {

// The user number in the output of `am get-current-user`: a decimal integer
// (optional sign) once white space and line breaks are trimmed, never negative.
// Throws ADBError otherwise.
qint64 userID(const QString &output);

QString userErrorMessage();

// The adb arguments that disable (`frozen`) or enable the app for `user`:
// shell pm disable-user|enable --user <user> <id>. Throws ADBError for a negative
// user or an invalid package ID.
QStringList command(const QString &id, bool frozen, qint64 user);

// Returns when the package is in `disabled` exactly when `frozen`; otherwise
// throws unreachedTemplate() filled with the command's output (outside text,
// kept apart from our sentence).
void verify(const QString &id, bool frozen, const QSet<QString> &disabled, const QString &output);

// Our sentence, a line feed, then "{0}" for the command's output.
QString unreachedTemplate();

}
