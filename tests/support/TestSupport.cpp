/*
 * Helpers that give a test its own surroundings and put the shared ones back: settings store,
 * environment variables, adb server port and global thread pool. Most work by lifetime, changing
 * process-wide state in the constructor and undoing it in the destructor, so objects that touch
 * the same variable must end in reverse order. The free functions wait for conditions, read and
 * write small files, look at processes and compute checksums.
 */
#include "TestSupport.h"

#include "AppLanguage.h"
#include "AppSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <csignal>

IsolatedSettings::IsolatedSettings()
{
    // Whatever opens the default store afterwards gets the test location.
    QStandardPaths::setTestModeEnabled(true);
    AppSettings::useFile(path());
}

IsolatedSettings::~IsolatedSettings()
{
    AppSettings::reset();
}

QString IsolatedSettings::path() const
{
    return m_folder.filePath(QStringLiteral("settings.ini"));
}

void useEnglish()
{
    AppLanguage::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("en")}; });
    AppLanguage::setSetting(QStringLiteral("en"));
}

PrivateAdbServer::PrivateAdbServer() : m_adbPath(QStandardPaths::findExecutable(QStringLiteral("adb")))
{
    if (m_adbPath.isEmpty())
        return;
    QTcpServer probe;
    // Port 0 lets the system choose a free port; the probe is closed again so that adb can listen
    // there.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    qputenv("ANDROID_ADB_SERVER_PORT", QByteArray::number(port));
    if (qEnvironmentVariableIsSet("TMPDIR"))
        m_savedTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(m_logFolder.path()));
}

PrivateAdbServer::~PrivateAdbServer()
{
    if (m_adbPath.isEmpty())
        return;
    // Runs while the port variable is still set, so the private server is stopped and not the one
    // on the default port.
    QProcess::execute(m_adbPath, {QStringLiteral("kill-server")});
    qunsetenv("ANDROID_ADB_SERVER_PORT");
    if (m_savedTmpDir)
        qputenv("TMPDIR", *m_savedTmpDir);
    else
        qunsetenv("TMPDIR");
}

// Only the pointer to `name` is kept, so the string must outlive the object, as a literal does. An
// unset m_old means the variable did not exist, which differs from an empty value.
ScopedEnvironment::ScopedEnvironment(const char *name, const std::optional<QString> &value) : m_name(name)
{
    if (qEnvironmentVariableIsSet(name))
        m_old = qgetenv(name);
    if (value)
        qputenv(name, value->toLocal8Bit());
    else
        qunsetenv(name);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (m_old)
        qputenv(m_name, *m_old);
    else
        qunsetenv(m_name);
}

namespace {
std::unique_ptr<QTcpServer> listeningServer()
{
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::LocalHost, 0))
        qFatal("HeldServerPort: cannot listen on a free port: %s", qPrintable(server->errorString()));
    return server;
}
}

// The members depend on their declaration order: the server listens before its port is read and
// named. They go in reverse, so the variable is put back before the port is freed.
HeldServerPort::HeldServerPort()
    : m_server(listeningServer()),
      m_port(m_server->serverPort()),
      m_variable("ANDROID_ADB_SERVER_PORT", QString::number(m_port))
{
}

// Defined here, where QTcpServer is a complete type for the unique_ptr to delete.
HeldServerPort::~HeldServerPort() = default;

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition comes before the deadline, so it is tried at least once, even with a timeout
    // of 0, and once more after the last wait.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

LaterStarts::~LaterStarts()
{
    AppSettings::reset();
}

QString LaterStarts::next(const QString &file)
{
    AppSettings::reset();
    m_folders.push_back(std::make_unique<QTemporaryDir>());
    const QFileInfo info(file);
    const QDir from = info.dir();
    const QDir to(m_folders.back()->path());
    // A run knows the damage of the files it opened by their names: a new name is a new run.
    for (const QString &name : from.entryList({info.fileName() + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        // A failed move returns at once: the store stays closed and the files moved so far stay in
        // the new folder.
        if (!QFile::rename(from.filePath(name), to.filePath(name)))
            return QString();
    }
    const QString moved = to.filePath(info.fileName());
    AppSettings::useFile(moved);
    return moved;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeScript(const QString &folder, const QString &name, const QString &body)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write("#!/bin/sh\n");
        file.write(body.toUtf8());
        // Closed before anyone runs it: Linux refuses to execute a file that is open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
}

bool processAlive(qint64 pid)
{
    // Signal 0 sends nothing and only asks whether the process can be signalled. Zero and negative
    // ids would address process groups.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0)
        return false;
#if defined(Q_OS_LINUX)
    // "pid (name) state ...": the name may hold blanks and parentheses.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The last parenthesis ends the name: in "42 (a) b) S 1" the state S stands two characters
        // after it.
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size())
            return line.at(close + 2) != 'Z';
    }
#endif
    return true;
}

// Shared with the tasks, which may still be leaving acquire() when the hold itself is gone.
struct GlobalPoolHold::Gate {
    QSemaphore started;
    QSemaphore released;
    int threads = 0;
};

// Waits for tasks already running in the pool to end. A second hold made while one lives would
// wait forever, as its tasks never get a thread.
GlobalPoolHold::GlobalPoolHold() : m_gate(std::make_shared<Gate>())
{
    QThreadPool *pool = QThreadPool::globalInstance();
    m_gate->threads = pool->maxThreadCount();
    for (int i = 0; i < m_gate->threads; ++i) {
        pool->start([gate = m_gate] {
            gate->started.release();
            gate->released.acquire();
        });
    }
    // Every thread holds a task before anything else is handed to the pool.
    m_gate->started.acquire(m_gate->threads);
}

GlobalPoolHold::~GlobalPoolHold()
{
    m_gate->released.release(m_gate->threads);
}

quint32 crc32(QByteArrayView data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        // The cast keeps a byte such as 0x89 from being sign-extended over the upper bits.
        crc ^= quint8(byte);
        // The mask is all ones when the lowest bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
