#pragma once

#include "ADBError.h"
#include "CancelToken.h"
#include "EventLatch.h"

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

// A child's standard output and standard error come through pipes, and the
// drain writes them into two files. A child that wrote its files itself may
// ignore a write the file system refused (adb exits 0 with a cut file); here
// every write is ours, so a refused one is seen. What came is counted as it
// comes, so a channel's limit holds the moment it is passed, and the pipes are
// read without pause: a child never stalls on a full one.
//
// Most commands print little or nothing: the first few pieces are taken on
// the GUI thread as they come, each bounded, which costs less than waking a
// thread. Output beyond that goes to a thread of the drain's own. Made and
// used on the GUI thread; nothing here waits for the thread. The drain's end
// lets the thread go: it stops after the write it is in.
class OutputDrain : public QObject
{
    Q_OBJECT
public:
    // What each file keeps. A channel that brings more has overflowed: the
    // rest is read and dropped.
    struct Limits {
        qint64 out = 0;
        qint64 err = 0;
    };

    struct Outcome {
        bool outOverflowed = false;
        bool errOverflowed = false;
        // The errno of the first write (or close) of a file that failed; 0 when
        // every byte kept reached its file.
        int writeError = 0;
        // The errno of a pipe that could not be read to its end; 0 for none.
        int readError = 0;
    };

    enum Alarm { Overflowed = 1, WriteFailed };

    // Creates the two files (mode 0600; ADBError when either cannot be made)
    // and the pipes, and watches the pipes; a thread comes once there is more
    // than a few pieces to take.
    OutputDrain(const QString &outPath, const QString &errPath, Limits limits);
    ~OutputDrain() override;
    OutputDrain(const OutputDrain &) = delete;
    OutputDrain &operator=(const OutputDrain &) = delete;

    // For the child, between fork and exec: the pipes become its standard
    // output and standard error.
    std::function<void()> childSetup() const;
    // The child has been started (or failed to start): our copies of the
    // pipes' writing ends go, so the pipes end when the child's do.
    void childStarted();
    // The child has ended, so all it wrote is in the pipes: that is read, and
    // the drain finishes without waiting for the pipes to end, which a process
    // the child left behind may hold open.
    void childEnded();
    // Stops the thread after the write it is in. A finished() not yet
    // complete completes with a read error: the output is not all there.
    void abandon();

    // Completes once every byte was read (the pipes ended, or childEnded()).
    // The last writes may take long on a slow disk: a cancel lets the drain
    // go at once and throws the cancellation.
    QCoro::Task<Outcome> finished(CancelToken cancel);

    // The error of a write the outcome names: the temporary folder's lack of
    // space, or the file system's reason.
    static ADBError writeError(int error);
    // The error of output that could not be read, for `reason`.
    static ADBError readError(const QString &reason);

Q_SIGNALS:
    // The first overflow or failed write, when it happens: the child need
    // not run on.
    void alarmed(int alarm);

private:
    struct Shared;
    void drained(const Outcome &outcome);
    // A pipe has something for us: a small piece is taken here, more goes
    // to the thread.
    void readable();
    void handOver();

    std::shared_ptr<Shared> m_shared;
    // Watching the pipes until the thread takes over.
    QSocketNotifier *m_outReady = nullptr;
    QSocketNotifier *m_errReady = nullptr;
    int m_childOut = -1;
    int m_childErr = -1;
    int m_wake = -1;
    EventLatch m_done;
    Outcome m_outcome;
};
