#pragma once

#include <QByteArrayView>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;

// Points the application's settings store at a private file for the life of
// the object, so a test never reads or writes the user's settings. On the way out
// the store is written and closed before its folder goes, so nothing recreates it.
class IsolatedSettings
{
public:
    IsolatedSettings();
    ~IsolatedSettings();
    QString path() const;

private:
    QTemporaryDir m_folder;
};

// The interface in English whatever the machine's languages: our own texts
// compare as written.
void useEnglish();

// Debian's real adb on a private server port (ANDROID_ADB_SERVER_PORT) for tests
// that need no device; the server is stopped and the port forgotten afterwards.
// The server writes its log into $TMPDIR, so TMPDIR points at a private folder
// meanwhile and the log goes with it. `adbPath()` is empty when adb is not installed.
class PrivateAdbServer
{
public:
    PrivateAdbServer();
    ~PrivateAdbServer();
    QString adbPath() const { return m_adbPath; }

private:
    QString m_adbPath;
    QTemporaryDir m_logFolder;
    std::optional<QByteArray> m_savedTmpDir;
};

// Sets (or, without a value, unsets) an environment variable for the life of
// the object, then puts back what was there.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const std::optional<QString> &value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    std::optional<QByteArray> m_old;
};

// A free port of this computer that the test itself listens on while the object
// lives, named by ANDROID_ADB_SERVER_PORT meanwhile: a port report is then about
// a port the test owns, whatever else listens on 5037.
class HeldServerPort
{
public:
    HeldServerPort();
    ~HeldServerPort();
    int port() const { return m_port; }

private:
    std::unique_ptr<QTcpServer> m_server;
    int m_port;
    ScopedEnvironment m_variable;
};

// Keeps every thread of the global thread pool busy while it lives, so that
// work handed to the pool meanwhile (QtConcurrent::run) waits until it goes.
class GlobalPoolHold
{
public:
    GlobalPoolHold();
    ~GlobalPoolHold();
    GlobalPoolHold(const GlobalPoolHold &) = delete;
    GlobalPoolHold &operator=(const GlobalPoolHold &) = delete;

private:
    struct Gate;
    std::shared_ptr<Gate> m_gate;
};

// Spin the event loop until `condition` holds or `timeoutMs` passes.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Later starts of the application, as far as its settings go, each in a folder
// of its own. The store is closed before the folders go: a store still open on
// one of them would be written at the end of the test, and its folder made again.
class LaterStarts
{
public:
    LaterStarts() = default;
    ~LaterStarts();
    LaterStarts(const LaterStarts &) = delete;
    LaterStarts &operator=(const LaterStarts &) = delete;

    // The next start: the store is written out and closed, its file and
    // everything beside it named after it (the copies of a damaged file) move
    // into a new folder, and the store opens there, a file of which this run
    // knows nothing. The file's new path; empty when a file could not be moved.
    QString next(const QString &file);

    // The folder of start `index`, the first 0.
    QString folder(qsizetype index) const { return m_folders.at(index)->path(); }

private:
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
};

// The contents of the file at `path`; empty when it cannot be read. Read as
// bytes, not through QSettings: another object on a settings file shares the
// memory of the store's own.
QByteArray fileBytes(const QString &path);

// Write an executable shell script (a small stand-in tool) and return its path.
QString writeScript(const QString &folder, const QString &name, const QString &body);

// The process `pid` exists and has not ended (a zombie waiting to be reaped has ended).
bool processAlive(qint64 pid);

// The CRC-32 of zip archives and PNG chunks.
quint32 crc32(QByteArrayView data);

#include <QEventLoop>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

namespace TestDetail {
template<typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error, QEventLoop &loop, bool &done)
{
    try {
        result.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> driveVoid(QCoro::Task<void> task, std::exception_ptr &error, QEventLoop &loop, bool &done)
{
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}
}

// Run a coroutine to its end in a nested event loop and return its value or
// rethrow its exception (QCoro's own waitFor loses exceptions).
template<typename T>
T runTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto driver = TestDetail::drive<T>(std::move(task), result, error, loop, done);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<void> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto driver = TestDetail::driveVoid(std::move(task), error, loop, done);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}
