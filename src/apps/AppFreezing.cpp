#include "AppFreezing.h"

#include "ADBError.h"
#include "TextParsing.h"

QString AppFreezing::userErrorMessage()
{
    return QStringLiteral("Could not identify the current Android user. Reconnect and refresh the app list.");
}

qint64 AppFreezing::userID(const QString &output)
{
    const auto number = TextParsing::integer(QStringView(output).trimmed());
    if (!number || *number < 0)
        throw ADBError(userErrorMessage());
    return *number;
}
