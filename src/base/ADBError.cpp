/*
 * Builds the errors and reads them back at the places that catch them. The constructors and
 * factories all end in the constructor taking a Message, so the text to show, the recorded English
 * and the bytes behind what() share one source. The functions at the end accept any std::exception
 * and treat the text of a foreign one as outside text.
 */
#include "ADBError.h"

#include <QFileInfo>

ADBError::ADBError(QString message, Kind kind) : ADBError(Message::ours(std::move(message)), kind)
{
}

ADBError::ADBError(QString englishTemplate, QStringList values, Kind kind)
    : ADBError(Message::filled(std::move(englishTemplate), std::move(values)), kind)
{
}

// Members are initialised in their declared order: m_message needs the finished m_text, and m_utf8
// the finished m_message. The bytes are stored because what() returns a pointer into them.
ADBError::ADBError(Message text, Kind kind)
    : m_text(std::move(text)), m_message(m_text.english()), m_kind(kind), m_utf8(m_message.toUtf8())
{
}

ADBError ADBError::cancelled()
{
    return ADBError(QStringLiteral("The operation was cancelled."), Kind::Cancelled);
}

ADBError ADBError::toolOutput(QString message, int exitStatus)
{
    ADBError error(Message::outside(std::move(message)), Kind::General);
    // Set afterwards, because the constructors leave the status at 1.
    error.m_exitStatus = exitStatus;
    return error;
}

ADBError ADBError::launchFailure(const QString &path, const QString &reason)
{
    // The path is examined when the error is made, and `reason` is used only when neither check
    // explains the failure. A folder exists but is no file, so it is reported as not executable.
    const QFileInfo executable(path);
    if (!executable.exists())
        return ADBError(QStringLiteral("Could not launch {0}: the file does not exist."), {path}, Kind::Launch);
    if (!executable.isFile() || !executable.isExecutable())
        return ADBError(QStringLiteral("Could not launch {0}: the file is not executable."), {path}, Kind::Launch);
    return ADBError(QStringLiteral("Could not launch {0}: {1}"), {path, reason}, Kind::Launch);
}

ADBError ADBError::couldNotCreate(const QString &path)
{
    return ADBError(QStringLiteral("Could not create {0}."), {path}, Kind::FileSystem);
}

ADBError ADBError::couldNotCreate(const QString &path, const QString &reason)
{
    return ADBError(QStringLiteral("Could not create {0}: {1}"), {path, reason}, Kind::FileSystem);
}

ADBError ADBError::couldNotWrite(const QString &path, const QString &reason)
{
    return ADBError(QStringLiteral("Could not write {0}: {1}"), {path, reason}, Kind::FileSystem);
}

ADBError ADBError::noWorkingFolder(const QString &reason)
{
    return ADBError(QStringLiteral("Could not create a working folder: {0}"), {reason}, Kind::FileSystem);
}

QString describeError(const std::exception &error)
{
    // Casting a pointer gives null for another exception type, where casting a reference would
    // throw.
    if (auto adb = dynamic_cast<const ADBError *>(&error))
        return adb->message();
    return QString::fromUtf8(error.what());
}

Message errorMessage(const std::exception &error)
{
    if (auto adb = dynamic_cast<const ADBError *>(&error))
        return adb->text();
    return Message::outside(QString::fromUtf8(error.what()));
}

TextOrigin errorOrigin(const std::exception &error)
{
    if (auto adb = dynamic_cast<const ADBError *>(&error))
        return adb->isToolOutput() ? TextOrigin::Outside : TextOrigin::Ours;
    return TextOrigin::Outside;
}
