#include "ADBError.h"

ADBError::ADBError(QString message, Kind kind)
    : m_message(std::move(message)), m_kind(kind), m_utf8(m_message.toUtf8())
{
}

ADBError ADBError::cancelled()
{
    return ADBError(QStringLiteral("The operation was cancelled."), Kind::Cancelled);
}

QString describeError(const std::exception &error)
{
    if (auto adb = dynamic_cast<const ADBError *>(&error))
        return adb->message();
    return QString::fromUtf8(error.what());
}
