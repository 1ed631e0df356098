#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <atomic>
#include <thread>

// The mode every regular file on one mounted file system has at the moment it
// is opened, seen before the opener may go on: what a working file held open
// for writing could be read by then, not only what it ends up with. Needs
// fanotify's permission events (root on Linux); elsewhere isWatching() is
// false and the test skips.
class OpenedModes
{
public:
    struct Opened {
        QString path;  // as the system names it; "(deleted)" once unlinked
        uint mode = 0; // the permission bits alone
    };

    // Watches the file system mounted at `mountPoint` (a mount of the test's own).
    explicit OpenedModes(const QString &mountPoint);
    ~OpenedModes();
    OpenedModes(const OpenedModes &) = delete;
    OpenedModes &operator=(const OpenedModes &) = delete;

    bool isWatching() const { return m_fd >= 0; }

    // Stops watching; every file opened meanwhile, in order.
    QList<Opened> stop();

private:
    void listen();

    int m_fd = -1;
    std::atomic<bool> m_stopping = false;
    std::thread m_listener;
    QMutex m_lock;
    QList<Opened> m_opened;
};
