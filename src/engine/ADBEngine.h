#pragma once

#include "ADBError.h"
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

    // Without a limit of the caller's own, a run's output has a ceiling that
    // depends on what it is for. The app's own reads must fit whole: the largest,
    // a 50,000-entry file listing or an app's package dump, take a few MiB.
    // Output shown to the user is cut much sooner: nobody reads more, and a
    // command that never ends must not fill the temporary folder.
    enum class Use {
        Read,   // past readCeiling the run fails
        Shown,  // past shownCeiling the child is stopped and what came is the result
    };
    static constexpr qint64 readCeiling = qint64(64) * 1024 * 1024;
    static constexpr qint64 shownCeiling = qint64(3) * 1024 * 1024;

    // What a child that exited with status 0 wrote.
    struct Output {
        QByteArray out;   // standard output exactly as written
        QString errText;  // standard error, decoded
        // A shown output stopped at its ceiling: `out` holds what came before it.
        bool stopped = false;
        // The status the child exited with; always 0 from the runs that throw
        // for any other.
        int status = 0;
        // Standard output, or, when it is empty, the standard-error text.
        QByteArray result() const;
    };

    // Standard output exactly as written, or, when it is empty, the standard-error
    // text. Throws ADBError (launch failure, non-zero exit, time-out, too large,
    // cancelled, file-system trouble, no space left for the output).
    // `maxOutputBytes`, the caller's own limit on standard output, is counted as
    // the output comes: past it the child is stopped and the run refused with
    // tooLargeMessage(); without it the ceiling of `use` applies. Output the
    // temporary folder could not hold fails the run, whatever the status.
    QCoro::Task<QByteArray> run(QString path,
                                QStringList arguments,
                                std::optional<QString> input = std::nullopt,
                                double timeout = defaultTimeout,
                                std::optional<qint64> maxOutputBytes = std::nullopt,
                                CancelToken cancel = CancelToken(),
                                Use use = Use::Read) const;

    // The same run, with both outputs kept apart for callers that read adb's
    // words on a zero status (connect and pair).
    QCoro::Task<Output> runForOutput(QString path,
                                     QStringList arguments,
                                     std::optional<QString> input = std::nullopt,
                                     double timeout = defaultTimeout,
                                     std::optional<qint64> maxOutputBytes = std::nullopt,
                                     CancelToken cancel = CancelToken(),
                                     Use use = Use::Read) const;

    // The same run, whatever status the child exits with: the status is in the
    // output, for callers that judge it themselves. A child killed by a signal
    // still fails. `ceilingRoom` is what the caller adds to the output beyond
    // the ceiling of `use` and takes off again (a shown output stopped at its
    // ceiling then holds up to that much more).
    QCoro::Task<Output> runForStatus(QString path,
                                     QStringList arguments,
                                     std::optional<QString> input = std::nullopt,
                                     double timeout = defaultTimeout,
                                     std::optional<qint64> maxOutputBytes = std::nullopt,
                                     CancelToken cancel = CancelToken(),
                                     Use use = Use::Read,
                                     qint64 ceilingRoom = 0) const;

    // A non-zero `status` as the error of a child that exited with it: its
    // words, error text first, or, without words, the status.
    static ADBError statusError(int status, const Output &output);
    // The same, none for status 0; the text of a large output is made on a
    // worker, since the copy costs milliseconds per MiB.
    static QCoro::Task<std::optional<ADBError>> statusFailure(int status, Output output);
    static QCoro::Task<void> throwForStatus(int status, Output output);
    static constexpr qsizetype decodeOnWorkerAbove = 256 * 1024;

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
    // "Output stopped after {0} MiB." with the whole MiB of `ceiling`.
    static Message stoppedMessage(qint64 ceiling);
    static QString invalidEndpointMessage();
};
