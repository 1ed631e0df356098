#pragma once

#include "ADBEngine.h"
#include "CancelToken.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

// The road of the model's adb commands to the engine, so that a device shell
// line ends with its own exit status on every device. adb keeps a line's status
// only when the device's features list `shell_v2`; on the others (Android 6 and
// older, some watches and boxes) it merges the line's error text into its output
// and always exits 0. There the line runs in a child shell followed by an echo
// of its status after a fresh random token; the status is read from that
// trailer, wherever it comes in the output (a background job of the line may
// print after it), and the trailer is taken off. A device's features are read once
// (`adb -s SERIAL features`) and kept until keepOnly() lets its serial go.
// GUI thread only.
class DeviceShell
{
public:
    DeviceShell();

    // What a shell line's non-zero status is: the run's failure, or part of its
    // result (Output::status) for a line of several reads whose last read may
    // fail on its own. A line that reported no status, and adb's own failure
    // on a device without shell_v2, fail either way.
    enum class LineStatus { Failure, Result };

    // One adb command: `arguments` after "-s serial" when a serial is given, run
    // as ADBEngine::runForOutput runs it. A device shell line (the words after
    // "shell", joined with blanks as adb joins them) fails with its own exit
    // status and gives its output without the trailer on every device; other
    // commands, and lines on shell_v2 devices, run exactly as given. A shown
    // output stopped at its ceiling has lost its trailer with its end: it has
    // no status to report, and is what came.
    QCoro::Task<ADBEngine::Output> run(QString adb, std::optional<QString> serial, QStringList arguments,
                                       std::optional<QString> input, double timeout,
                                       std::optional<qint64> maxOutputBytes, CancelToken cancel,
                                       ADBEngine::Use use = ADBEngine::Use::Read,
                                       LineStatus lineStatus = LineStatus::Failure);

    // Forgets the features of every serial not in `ready`: a device that left or
    // stopped being ready may come back as another. A read under way when this
    // is called is not kept.
    void keepOnly(const QSet<QString> &ready);

    // The line as a device without shell_v2 runs it: in a child shell (an `exit`
    // in the line ends only that shell), then its status after `token`.
    static QString withTrailer(const QString &line, const QString &token);

    // What the line wrote, and the status its trailer reports: `token`, a
    // status and a line break, found anywhere in the output (the last one when
    // several), and taken out of it. None without one (a line that was killed,
    // lost its device or had its output cut reports none).
    struct Ending {
        QByteArray out;
        std::optional<int> status;
    };
    // `out` is taken apart in place: an output of many MiB is not copied.
    static Ending splitTrailer(QByteArray out, const QByteArray &token);

    static QString unreportedMessage();

private:
    struct Known;
    // The run itself holds the features it may add to, never the object, which
    // may go while a run waits.
    static QCoro::Task<ADBEngine::Output> runShellLine(std::shared_ptr<Known> known, QString adb,
                                                       std::optional<QString> serial, QStringList arguments,
                                                       std::optional<QString> input, double timeout,
                                                       std::optional<qint64> maxOutputBytes, CancelToken cancel,
                                                       ADBEngine::Use use, LineStatus lineStatus);
    std::shared_ptr<Known> m_known;
};
