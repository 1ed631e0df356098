/*
 * Builds the package-manager command that disables or enables an app and checks what came of it.
 * The number from userID() goes into command(), and once that has run, verify() compares the
 * wanted state with the set of disabled packages.
 */
#include "AppFreezing.h"

#include "ADBError.h"
#include "AndroidPaths.h"
#include "TextParsing.h"

QString AppFreezing::userErrorMessage()
{
    return QStringLiteral("Could not identify the current Android user. Reconnect and refresh the app list.");
}

qint64 AppFreezing::userID(const QString &output)
{
    // Output "10" with a line feed gives 10; an error text or a negative number is refused.
    const auto number = TextParsing::integer(QStringView(output).trimmed());
    if (!number || *number < 0)
        throw ADBError(userErrorMessage());
    return *number;
}

QStringList AppFreezing::command(const QString &id, bool frozen, qint64 user)
{
    if (user < 0)
        throw ADBError(QStringLiteral("Invalid Android user ID."));
    const QString package = AndroidPaths::package(id);
    return {QStringLiteral("shell"), QStringLiteral("pm"),
            frozen ? QStringLiteral("disable-user") : QStringLiteral("enable"),
            QStringLiteral("--user"), QString::number(user), package};
}

QString AppFreezing::unreachedTemplate()
{
    return QStringLiteral("The device did not reach the requested state. Device policy or system permissions may "
                          "prevent this change.\n{0}");
}

void AppFreezing::verify(const QString &id, bool frozen, const QSet<QString> &disabled, const QString &output)
{
    // Frozen and listed, or enabled and not listed, is success. The command's output plays no part
    // in that decision.
    if (disabled.contains(id) == frozen)
        return;
    // Our sentence is translated; the device's words after it are shown as they are.
    throw ADBError(unreachedTemplate(), {output});
}
