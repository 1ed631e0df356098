#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

// The one error type of the command layer and the model. `message` is English and
// is shown to the user after translation; `kind` lets callers tell failures apart
// without parsing the text.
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
    const char *what() const noexcept override { return m_utf8.constData(); }

    static ADBError cancelled();
    // An executable that could not be started: says whether it is missing, not
    // executable, or failed for `reason`.
    static ADBError launchFailure(const QString &path, const QString &reason);

private:
    QString m_message;
    Kind m_kind;
    QByteArray m_utf8;
};

// The user-facing description of any exception that reaches an operation boundary.
QString describeError(const std::exception &error);
