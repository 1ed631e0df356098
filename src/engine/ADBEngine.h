#pragma once

#include "CancelToken.h"
#include "Message.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

// Runs one outside executable with an argument list (never a shell), optional
// standard input, a time-out and an output limit, and waits for its end without
// blocking the thread. Also locates tools and validates host:port texts.
class ADBEngine
{
public:
    static constexpr double defaultTimeout = 30.0;

    // What a child that exited with status 0 wrote.
    struct Output {
        QByteArray out;   // standard output exactly as written
        QString errText;  // standard error, decoded
        // Standard output, or, when it is empty, the standard-error text.
        QByteArray result() const;
    };

    // Standard output exactly as written, or, when it is empty, the standard-error
    // text. Throws ADBError (launch failure, non-zero exit, time-out, too large,
    // cancelled, file-system trouble).
    QCoro::Task<QByteArray> run(QString path,
                                QStringList arguments,
                                std::optional<QString> input = std::nullopt,
                                double timeout = defaultTimeout,
                                std::optional<qint64> maxOutputBytes = std::nullopt,
                                CancelToken cancel = CancelToken()) const;

    // The same run, with both outputs kept apart for callers that read adb's
    // words on a zero status (connect and pair).
    QCoro::Task<Output> runForOutput(QString path,
                                     QStringList arguments,
                                     std::optional<QString> input = std::nullopt,
                                     double timeout = defaultTimeout,
                                     std::optional<qint64> maxOutputBytes = std::nullopt,
                                     CancelToken cancel = CancelToken()) const;

    // A non-zero `status` as the error of a child that exited with it: its
    // words, error text first, or, without words, the status.
    static void throwForStatus(int status, const Output &output);

    // Ends every run still going: its child is killed and its working folder
    // removed now. For the shut-down, whose event loop no longer resumes the
    // runs; a run that resumes afterwards fails (its output is gone).
    static void endAllRuns();

    // Absolute path of the executable `name`. A configured path (trimmed, "~"
    // expanded, a folder gets `name` appended) is the only candidate when set.
    static QString resolve(const QString &name, const QString &configured);

    // The trimmed host:port text, or ADBError.
    static QString endpoint(const QString &text);

    // "Operation timed out ({0} seconds)…" with the whole seconds of `timeout`.
    static Message timeoutMessage(double timeout);
    static QString tooLargeMessage();
    static QString invalidEndpointMessage();
};
