#include "OutputDrain.h"

#include "ADBError.h"
#include "ProcessRegistry.h"
#include "TemporarySpace.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// As much as one read takes: a few times what a pipe holds.
constexpr size_t readSize = 256 * 1024;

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

struct OutputDrain::Shared {
    struct Channel {
        int pipe = -1;  // the reading end
        int file = -1;
        qint64 limit = 0;
        qint64 received = 0;
        bool overflowed = false;
    };

    Channel out;
    Channel err;
    // The reading end of the GUI thread's notes. Open while the drain lives,
    // even past the thread's end, so that a note never meets a closed pipe.
    int wake = -1;
    std::atomic<bool> childEnded = false;
    int writeError = 0;
    int readError = 0;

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

    // One read of a pipe that poll() found ready; false once it has ended.
    bool readOnce(Channel &channel, std::vector<char> &buffer)
    {
        const ssize_t got = ::read(channel.pipe, buffer.data(), buffer.size());
        if (got > 0) {
            take(channel, buffer.data(), got);
            return true;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (got < 0 && readError == 0)
            readError = errno;
        closeIfOpen(channel.pipe);
        return false;
    }

    // What the pipe holds now, and no more: a process the child left behind
    // may write on without end.
    void readWhatIsThere(Channel &channel, std::vector<char> &buffer)
    {
        if (channel.pipe < 0)
            return;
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
        closeIfOpen(channel.pipe);
    }

    // The thread: reads until both pipes end, the child's end is noted, or
    // the owner lets go.
    void run()
    {
        std::vector<char> buffer(readSize);
        bool abandoned = false;
        while (out.pipe >= 0 || err.pipe >= 0) {
            pollfd fds[3] = {{wake, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
            Channel *polled[3] = {nullptr, nullptr, nullptr};
            nfds_t count = 1;
            for (Channel *channel : {&out, &err}) {
                if (channel->pipe >= 0) {
                    fds[count] = {channel->pipe, POLLIN, 0};
                    polled[count++] = channel;
                }
            }
            if (::poll(fds, count, -1) < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                readError = errno;
                break;
            }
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
                    break;
                }
            }
            for (nfds_t i = 1; i < count; ++i) {
                if (fds[i].revents != 0)
                    readOnce(*polled[i], buffer);
            }
        }
        closeIfOpen(out.pipe);
        closeIfOpen(err.pipe);
        // Some file systems (NFS) only tell at the close that the data did not fit.
        for (Channel *channel : {&out, &err}) {
            if (::close(channel->file) != 0 && errno != EINTR && writeError == 0)
                writeError = errno;
            channel->file = -1;
        }
        if (abandoned)
            return;
        const Outcome outcome{out.received, err.received, out.overflowed, err.overflowed, writeError, readError};
        tell([outcome](OutputDrain *drain) { drain->drained(outcome); });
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
        shared.out.pipe = outPipe[0];
        shared.err.pipe = errPipe[0];
        shared.wake = wakePipe[0];
        m_childOut = outPipe[1];
        m_childErr = errPipe[1];
        m_wake = wakePipe[1];
        shared.owner = this;
        std::thread(&Shared::run, m_shared).detach();
    } catch (const std::system_error &error) {
        shared.owner = nullptr;
        for (int *fd : {&m_childOut, &m_childErr, &m_wake})
            closeIfOpen(*fd);
        throw readError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        for (int *fd : {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &wakePipe[0], &wakePipe[1]})
            closeIfOpen(*fd);
        throw;
    }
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
    m_outcome = outcome;
    m_done.fire(1);
}

QCoro::Task<OutputDrain::Outcome> OutputDrain::finished()
{
    co_await m_done.wait();
    co_return m_outcome;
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
