#include "ADBError.h"

#include <QFileInfo>

ADBError::ADBError(QString message, Kind kind)
    : m_message(std::move(message)), m_kind(kind), m_utf8(m_message.toUtf8())
{
}

ADBError ADBError::cancelled()
{
    return ADBError(QStringLiteral("The operation was cancelled."), Kind::Cancelled);
}

ADBError ADBError::toolOutput(QString message)
{
    ADBError error(std::move(message));
    error.m_toolOutput = true;
    return error;
}

ADBError ADBError::launchFailure(const QString &path, const QString &reason)
{
    const QFileInfo executable(path);
    if (!executable.exists())
        return ADBError(QStringLiteral("Could not launch %1: the file does not exist.").arg(path), Kind::Launch);
    if (!executable.isFile() || !executable.isExecutable())
        return ADBError(QStringLiteral("Could not launch %1: the file is not executable.").arg(path), Kind::Launch);
    return ADBError(QStringLiteral("Could not launch %1: %2").arg(path, reason), Kind::Launch);
}

QString describeError(const std::exception &error)
{
    if (auto adb = dynamic_cast<const ADBError *>(&error))
        return adb->message();
    return QString::fromUtf8(error.what());
}

TextOrigin errorOrigin(const std::exception &error)
{
    if (auto adb = dynamic_cast<const ADBError *>(&error))
        return adb->isToolOutput() ? TextOrigin::Outside : TextOrigin::Ours;
    return TextOrigin::Outside;
}
