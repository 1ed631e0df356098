#pragma once

#include "Message.h"
#include "TextOrigin.h"

#include <QString>
#include <QByteArray>
#include <exception>

// The one error type of the command layer and the model. It carries a Message:
// our own English text or template with its values, shown to the user after
// translation, or a tool's own output (`isToolOutput`), shown as it is.
// `message()` is the English text as recorded; `kind` lets callers tell failures
// apart without parsing the text.
class ADBError : public std::exception
{
public:
    enum class Kind {
        General,     // a tool reported failure, a parser rejected input, a rule was broken
        Launch,      // the executable could not be started
        TimedOut,    // the deadline passed
        TooLarge,    // output exceeded the caller's limit
        Cancelled,   // the caller asked to stop
        FileSystem,  // a local file or folder could not be created, read or written
    };

    // Our own English text, without values.
    explicit ADBError(QString message, Kind kind = Kind::General);
    // Our own English template and the outside values that fill it.
    ADBError(QString englishTemplate, QStringList values, Kind kind = Kind::General);
    ADBError(Message text, Kind kind);

    // The English text, values put in.
    const QString &message() const noexcept { return m_message; }
    // The text as made, for showing it.
    const Message &text() const noexcept { return m_text; }
    Kind kind() const noexcept { return m_kind; }
    bool isCancellation() const noexcept { return m_kind == Kind::Cancelled; }
    bool isToolOutput() const noexcept { return m_text.isOutside(); }
    // For a tool's failure: the status it ended with.
    int exitStatus() const noexcept { return m_exitStatus; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    static ADBError cancelled();
    // A failure described by the tool itself (its error or output text), and the
    // status the tool ended with.
    static ADBError toolOutput(QString message, int exitStatus = 1);
    // An executable that could not be started: says whether it is missing, not
    // executable, or failed for `reason`.
    static ADBError launchFailure(const QString &path, const QString &reason);
    // A local file or folder that could not be made.
    static ADBError couldNotCreate(const QString &path);
    // The same, with the system's reason.
    static ADBError couldNotCreate(const QString &path, const QString &reason);
    // A local file that could not be written, and the system's reason.
    static ADBError couldNotWrite(const QString &path, const QString &reason);
    // A private temporary folder for a child's files that could not be made.
    static ADBError noWorkingFolder(const QString &reason);

private:
    Message m_text;
    QString m_message;
    Kind m_kind;
    int m_exitStatus = 1;
    QByteArray m_utf8;
};

// The user-facing description of any exception that reaches an operation boundary,
// in English as recorded.
QString describeError(const std::exception &error);

// The same as a Message, for showing it: another exception's text is outside text.
Message errorMessage(const std::exception &error);

// Whether that description is outside text: a tool's output, or the text of an
// exception that is not ours.
TextOrigin errorOrigin(const std::exception &error);
