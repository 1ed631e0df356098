#pragma once

#include "TextOrigin.h"

#include <QString>
#include <QByteArray>
#include <exception>

// The one error type of the command layer and the model. `message` is our own
// English text, shown to the user after translation, unless the error carries a
// tool's own output (`isToolOutput`), which is shown as it is; `kind` lets callers
// tell failures apart without parsing the text.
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

    explicit ADBError(QString message, Kind kind = Kind::General);

    const QString &message() const noexcept { return m_message; }
    Kind kind() const noexcept { return m_kind; }
    bool isCancellation() const noexcept { return m_kind == Kind::Cancelled; }
    bool isToolOutput() const noexcept { return m_toolOutput; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    static ADBError cancelled();
    // A failure described by the tool itself (its error or output text).
    static ADBError toolOutput(QString message);
    // An executable that could not be started: says whether it is missing, not
    // executable, or failed for `reason`.
    static ADBError launchFailure(const QString &path, const QString &reason);

private:
    QString m_message;
    Kind m_kind;
    bool m_toolOutput = false;
    QByteArray m_utf8;
};

// The user-facing description of any exception that reaches an operation boundary.
QString describeError(const std::exception &error);

// Whether that description is outside text: a tool's output, or the text of an
// exception that is not ours.
TextOrigin errorOrigin(const std::exception &error);
