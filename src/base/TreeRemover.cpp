#include "TreeRemover.h"

#include <QFile>
#include <QPromise>
#include <QThreadPool>

#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder that holds the tree is only searched, never listed: it may be a
// folder the user can enter but not read.
#if defined(O_PATH)
constexpr int searchOnly = O_PATH;
#elif defined(O_SEARCH)
constexpr int searchOnly = O_SEARCH;
#else
constexpr int searchOnly = O_RDONLY;
#endif

// Only system calls and byte arrays below: a removal left running at the end of
// the process touches nothing that is being torn down.
class Removal
{
public:
    TreeRemover::Report report;

    // Removes the entry `name` of the open folder `parent`; `path` names it in
    // the report. True when it is gone.
    bool removeAt(int parent, const QByteArray &name, const QByteArray &path, int pass = 1)
    {
        struct stat info {};
        if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return gone(path);
        if (!S_ISDIR(info.st_mode))
            return ::unlinkat(parent, name.constData(), 0) == 0 || gone(path);
        // The tree ends where another file system is mounted inside it: what is
        // there is not part of what was made here.
        if (!m_device)
            m_device = info.st_dev;
        if (info.st_dev != *m_device) {
            stayed(path);
            return false;
        }

        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(parent, name.constData(), flags);
        if (fd < 0 && errno == EACCES) {
            // A folder without read or search rights for its owner: open it up.
            // Checked as a folder just above; O_NOFOLLOW below refuses a swapped link.
            if (::fchmodat(parent, name.constData(), (info.st_mode & 07777) | S_IRWXU, 0) == 0)
                fd = ::openat(parent, name.constData(), flags);
        }
        if (fd < 0)
            return gone(path);
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) {
            ::close(fd);
            stayed(path);
            return false;
        }
        // Without write rights its entries cannot go.
        if ((opened.st_mode & S_IRWXU) != S_IRWXU)
            ::fchmod(fd, (opened.st_mode & 07777) | S_IRWXU);
        const bool emptied = empty(fd, path);
        if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0)
            return true;
        // Entries made while it was being emptied (a child that has not ended
        // yet): another pass.
        if (emptied && (errno == ENOTEMPTY || errno == EEXIST) && pass < 3)
            return removeAt(parent, name, path, pass + 1);
        // A folder that kept some of its entries is named by them.
        return emptied ? gone(path) : false;
    }

private:
    // The file system of the tree's top folder.
    std::optional<dev_t> m_device;

    // After a failed call: true when the entry is not there (anymore).
    bool gone(const QByteArray &path)
    {
        if (errno == ENOENT)
            return true;
        stayed(path);
        return false;
    }

    void stayed(const QByteArray &path)
    {
        ++report.count;
        if (report.listed.size() < TreeRemover::Report::listedLimit)
            report.listed.append(path);
    }

    // Removes everything in the open folder `fd`; closes it.
    bool empty(int fd, const QByteArray &path)
    {
        DIR *folder = ::fdopendir(fd);
        if (!folder) {
            ::close(fd);
            stayed(path);
            return false;
        }
        // Every name first: some file systems skip entries when others are
        // removed while the folder is being read.
        QList<QByteArray> names;
        while (const dirent *entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.append(QByteArray(entry->d_name));
        }
        bool emptied = true;
        for (const QByteArray &name : std::as_const(names)) {
            if (!removeAt(::dirfd(folder), name, path + '/' + name))
                emptied = false;
        }
        ::closedir(folder);
        return emptied;
    }
};

}

TreeRemover::Report TreeRemover::remove(const QByteArray &path)
{
    Removal removal;
    QByteArray trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith('/'))
        trimmed.chop(1);
    if (trimmed.isEmpty())
        return removal.report;
    const qsizetype slash = trimmed.lastIndexOf('/');
    const QByteArray parent = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : trimmed.left(slash);
    const QByteArray name = trimmed.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..") {
        removal.report = Report{1, {path}};
        return removal.report;
    }
    const int fd = ::open(parent.constData(), searchOnly | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            removal.report = Report{1, {trimmed}};
        return removal.report;
    }
    removal.removeAt(fd, name, trimmed);
    ::close(fd);
    return removal.report;
}

TreeRemover::Report TreeRemover::remove(const QString &path)
{
    return remove(QFile::encodeName(path));
}

QFuture<TreeRemover::Report> TreeRemover::removeLater(const QString &path)
{
    auto promise = std::make_shared<QPromise<Report>>();
    QFuture<Report> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, encoded = QFile::encodeName(path)] {
        promise->addResult(remove(encoded));
        promise->finish();
    });
    return future;
}

bool TreeRemover::removeWithin(const QString &path, std::chrono::milliseconds limit)
{
    auto done = std::make_shared<std::promise<bool>>();
    std::future<bool> removed = done->get_future();
    std::thread([encoded = QFile::encodeName(path), done] { done->set_value(remove(encoded).complete()); }).detach();
    return removed.wait_for(limit) == std::future_status::ready && removed.get();
}
