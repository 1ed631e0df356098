#include "OutputDrain.h"

#include "ADBError.h"
#include "ProcessRegistry.h"
#include "TemporarySpace.h"

#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// As much as one read takes: a few times what a pipe holds.
constexpr size_t readSize = 256 * 1024;

// What the GUI thread takes at most in one read, and in all, before the
// thread takes over: a piece is a page-cache write of microseconds.
constexpr int guiPiece = 16 * 1024;
constexpr qint64 guiShare = 64 * 1024;

// The threads that drain: kept a while between runs, since a new thread costs
// about as much as the rest of a short run's set-up. There is never a queue:
// a run waiting for a thread would leave its child stalled on a full pipe.
// Never destroyed, so that the end of the process never waits on a write.
QThreadPool &drainThreads()
{
    static QThreadPool *const pool = [] {
        auto *threads = new QThreadPool;
        threads->setMaxThreadCount(std::numeric_limits<int>::max());
        threads->setExpiryTimeout(60'000);
        // They keep their data on the heap.
        threads->setStackSize(256 * 1024);
        return threads;
    }();
    return *pool;
}

void closeIfOpen(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// All of `size` bytes written: 0, or the errno that stopped the write. A write
// that takes part of the bytes is followed by one that says why it stopped.
int writeAll(int file, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(file, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        size -= written;
    }
    return 0;
}

// A file for the run's output, private to its owner.
int createFile(const QString &path)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) {
        const int error = errno;
        if (TemporarySpace::lackOfSpace(error))
            throw TemporarySpace::noSpace();
        throw ADBError::couldNotCreate(path, qt_error_string(error));
    }
    return file;
}

} // namespace

// What the thread and the owner share, guarded by `work`: the thread holds it
// while it reads and writes, never while it waits in poll(), and the owner
// while it takes a piece. Whoever finds the last byte read finishes: closes the
// files and settles the outcome. That is the owner when the child has ended
// while the thread waits, or before any thread was needed: what is left in the
// pipes then is at most what they hold, and the run need not wait for a thread
// to wake. The pipes stay open while the thread may poll them: it closes them
// as it goes, and the drain's end closes them when no thread came.
struct OutputDrain::Shared {
    struct Channel {
        int pipe = -1;  // the reading end
        int file = -1;
        qint64 limit = 0;
        qint64 received = 0;
        bool overflowed = false;
        bool ended = false;
    };

    Channel out;
    Channel err;
    // The reading end of the owner's notes. Open while the drain lives, even
    // past the thread's end, so that a note never meets a closed pipe.
    int wake = -1;
    std::atomic<bool> childEnded = false;

    std::mutex work;
    int writeError = 0;
    int readError = 0;
    std::optional<Outcome> outcome;  // once finished
    bool threadStarted = false;

    std::mutex lock;
    OutputDrain *owner = nullptr;  // guarded by `lock`; none once abandoned

    Shared() = default;
    Shared(const Shared &) = delete;
    Shared &operator=(const Shared &) = delete;
    ~Shared()
    {
        for (int *fd : {&out.pipe, &err.pipe, &out.file, &err.file, &wake})
            closeIfOpen(*fd);
    }

    // Runs `what` on the owner, on its thread, unless the owner let go.
    template<typename Function>
    void tell(Function what)
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (OutputDrain *const drain = owner)
            QMetaObject::invokeMethod(drain, [drain, what] { what(drain); }, Qt::QueuedConnection);
    }

    void alarm(Alarm alarm)
    {
        tell([alarm](OutputDrain *drain) { Q_EMIT drain->alarmed(alarm); });
    }

    void take(Channel &channel, const char *data, qint64 size)
    {
        const qint64 room = std::max<qint64>(0, channel.limit - channel.received);
        channel.received += size;
        if (writeError == 0 && room > 0) {
            writeError = writeAll(channel.file, data, std::min(room, size));
            if (writeError != 0)
                alarm(WriteFailed);
        }
        if (channel.received > channel.limit && !std::exchange(channel.overflowed, true))
            alarm(Overflowed);
    }

    // One read of a pipe that poll() found ready.
    void readOnce(Channel &channel, std::vector<char> &buffer)
    {
        const ssize_t got = ::read(channel.pipe, buffer.data(), buffer.size());
        if (got > 0) {
            take(channel, buffer.data(), got);
            return;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got < 0 && readError == 0)
            readError = errno;
        channel.ended = true;
    }

    // What the pipe holds now, and no more: a process the child left behind
    // may write on without end. The pipe is not waited on.
    void readWhatIsThere(Channel &channel, std::vector<char> &buffer)
    {
        if (channel.ended)
            return;
        channel.ended = true;
        int waiting = 0;
        if (::ioctl(channel.pipe, FIONREAD, &waiting) != 0)
            waiting = 0;
        for (qint64 left = waiting; left > 0;) {
            const ssize_t got = ::read(channel.pipe, buffer.data(), std::min<size_t>(buffer.size(), size_t(left)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && readError == 0)
                    readError = errno;
                break;
            }
            take(channel, buffer.data(), got);
            left -= got;
        }
    }

    // Under `work`, once every byte was read.
    Outcome finish()
    {
        // Some file systems (NFS) only tell at the close that the data did not fit.
        for (Channel *channel : {&out, &err}) {
            if (::close(channel->file) != 0 && errno != EINTR && writeError == 0)
                writeError = errno;
            channel->file = -1;
        }
        outcome = Outcome{out.overflowed, err.overflowed, writeError, readError};
        return *outcome;
    }

    // Takes the rest when the thread is not at work, on the calling thread.
    std::optional<Outcome> finishNow()
    {
        const std::unique_lock<std::mutex> guard(work, std::try_to_lock);
        if (!guard.owns_lock())
            return std::nullopt;
        if (!outcome) {
            // What is left fits in the pipes.
            static thread_local std::vector<char> buffer(64 * 1024);
            readWhatIsThere(out, buffer);
            readWhatIsThere(err, buffer);
            finish();
        }
        return outcome;
    }

    // The thread: reads until both pipes end, the child's end is noted, the
    // owner finished, or the owner lets go.
    void run()
    {
        // Kept by the thread for the runs it drains after this one.
        thread_local std::vector<char> buffer(readSize);
        bool abandoned = false;
        for (bool done = false; !done;) {
            pollfd fds[3] = {{wake, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
            Channel *polled[3] = {nullptr, nullptr, nullptr};
            nfds_t count = 1;
            {
                const std::lock_guard<std::mutex> guard(work);
                if (outcome)
                    break;
                for (Channel *channel : {&out, &err}) {
                    if (!channel->ended) {
                        fds[count] = {channel->pipe, POLLIN, 0};
                        polled[count++] = channel;
                    }
                }
            }
            const int ready = ::poll(fds, count, -1);
            const int pollError = errno;
            const std::lock_guard<std::mutex> guard(work);
            if (outcome)
                break;
            if (ready < 0 && pollError != EINTR && pollError != EAGAIN) {
                readError = pollError;
                out.ended = err.ended = true;
            } else if (ready > 0) {
                if (fds[0].revents != 0) {
                    char notes[16];
                    const ssize_t got = ::read(wake, notes, sizeof notes);
                    // The owner closed its end: it let go.
                    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                        abandoned = true;
                        break;
                    }
                    if (childEnded) {
                        readWhatIsThere(out, buffer);
                        readWhatIsThere(err, buffer);
                    }
                }
                for (nfds_t i = 1; i < count; ++i) {
                    if (fds[i].revents != 0 && !polled[i]->ended)
                        readOnce(*polled[i], buffer);
                }
            }
            if (out.ended && err.ended) {
                const Outcome finished = finish();
                tell([finished](OutputDrain *drain) { drain->drained(finished); });
                done = true;
            }
        }
        const std::lock_guard<std::mutex> guard(work);
        closeIfOpen(out.pipe);
        closeIfOpen(err.pipe);
        if (abandoned && !outcome) {
            closeIfOpen(out.file);
            closeIfOpen(err.file);
        }
    }
};

OutputDrain::OutputDrain(const QString &outPath, const QString &errPath, Limits limits)
    : m_shared(std::make_shared<Shared>())
{
    Shared &shared = *m_shared;
    shared.out.limit = limits.out;
    shared.err.limit = limits.err;
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int wakePipe[2] = {-1, -1};
    try {
        shared.out.file = createFile(outPath);
        shared.err.file = createFile(errPath);
        if (!ProcessRegistry::closeOnExecPipe(outPipe) || !ProcessRegistry::closeOnExecPipe(errPipe)
            || !ProcessRegistry::closeOnExecPipe(wakePipe) || !setNonBlocking(outPipe[0])
            || !setNonBlocking(errPipe[0]) || !setNonBlocking(wakePipe[0]))
            throw readError(qt_error_string(errno));
    } catch (...) {
        for (int *fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &wakePipe[0], &wakePipe[1]})
            closeIfOpen(*fd);
        throw;
    }
    shared.out.pipe = outPipe[0];
    shared.err.pipe = errPipe[0];
    shared.wake = wakePipe[0];
    m_childOut = outPipe[1];
    m_childErr = errPipe[1];
    m_wake = wakePipe[1];
    shared.owner = this;
    m_outReady = new QSocketNotifier(shared.out.pipe, QSocketNotifier::Read, this);
    m_errReady = new QSocketNotifier(shared.err.pipe, QSocketNotifier::Read, this);
    for (QSocketNotifier *ready : {m_outReady, m_errReady})
        connect(ready, &QSocketNotifier::activated, this, &OutputDrain::readable);
}

void OutputDrain::readable()
{
    Shared &shared = *m_shared;
    std::optional<Outcome> finished;
    {
        const std::lock_guard<std::mutex> guard(shared.work);
        if (shared.threadStarted || shared.outcome)
            return;
        for (auto [channel, ready] : {std::pair(&shared.out, m_outReady), std::pair(&shared.err, m_errReady)}) {
            if (channel->ended || !ready->isEnabled())
                continue;
            int waiting = 0;
            if (::ioctl(channel->pipe, FIONREAD, &waiting) != 0)
                waiting = 0;
            // More than a piece, or more than a few pieces in all: the thread's.
            if (waiting > guiPiece || shared.out.received + shared.err.received + waiting > guiShare) {
                handOver();
                return;
            }
            static thread_local std::vector<char> buffer(guiPiece);
            // Nothing waiting is the pipe's end, or nothing at all yet.
            shared.readOnce(*channel, buffer);
            if (channel->ended)
                ready->setEnabled(false);
        }
        if (shared.out.ended && shared.err.ended)
            finished = shared.finish();
    }
    if (finished)
        drained(*finished);
}

void OutputDrain::handOver()
{
    m_outReady->setEnabled(false);
    m_errReady->setEnabled(false);
    m_shared->threadStarted = true;
    drainThreads().start([shared = m_shared] { shared->run(); });
}

OutputDrain::~OutputDrain()
{
    abandon();
}

std::function<void()> OutputDrain::childSetup() const
{
    return [out = m_childOut, err = m_childErr] {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
    };
}

void OutputDrain::childStarted()
{
    closeIfOpen(m_childOut);
    closeIfOpen(m_childErr);
}

void OutputDrain::childEnded()
{
    m_shared->childEnded = true;
    // The thread takes the rest when it is at work; else it is taken here.
    if (const std::optional<Outcome> outcome = m_shared->finishNow())
        drained(*outcome);
    const char note = 'e';
    while (m_wake >= 0 && ::write(m_wake, &note, 1) < 0 && errno == EINTR) {
    }
}

void OutputDrain::abandon()
{
    {
        const std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->owner = nullptr;
    }
    for (QSocketNotifier *ready : {m_outReady, m_errReady}) {
        if (ready)
            ready->setEnabled(false);
    }
    childStarted();
    // The thread sees its pipe end.
    closeIfOpen(m_wake);
    // A run that resumes all the same has no output to take.
    if (!m_done.hasFired()) {
        m_outcome.readError = ECANCELED;
        m_done.fire(1);
    }
}

void OutputDrain::drained(const Outcome &outcome)
{
    // A pipe at its end is always ready: nothing more is read.
    m_outReady->setEnabled(false);
    m_errReady->setEnabled(false);
    if (m_done.hasFired())
        return;
    m_outcome = outcome;
    m_done.fire(1);
}

QCoro::Task<OutputDrain::Outcome> OutputDrain::finished(CancelToken cancel)
{
    enum { Drained = 1, Cancelled };
    EventLatch either;
    connect(&m_done, &EventLatch::firedSignal, &either, [&either] { either.fire(Drained); });
    connect(cancel.notifier(), &CancelNotifier::cancelRequested, &either, [&either] { either.fire(Cancelled); });
    if (m_done.hasFired())
        either.fire(Drained);
    else if (cancel.isCancelled())
        either.fire(Cancelled);
    if (co_await either.wait() == Cancelled) {
        abandon();
        throw ADBError::cancelled();
    }
    // Through a local: GCC 12 crashes on returning the member itself here.
    const Outcome outcome = m_outcome;
    co_return outcome;
}

ADBError OutputDrain::writeError(int error)
{
    if (TemporarySpace::lackOfSpace(error))
        return TemporarySpace::noSpace();
    return ADBError(QStringLiteral("Could not write the command output: {0}"), {qt_error_string(error)},
                    ADBError::Kind::FileSystem);
}

ADBError OutputDrain::readError(const QString &reason)
{
    return ADBError(QStringLiteral("Could not read the command output: {0}"), {reason}, ADBError::Kind::FileSystem);
}
