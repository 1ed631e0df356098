/*
 * Creates private files and folders whose names carry the process id, and clears away those whose
 * process has ended. make() writes the name and processOf() takes it apart again, so both must
 * change together. sweep() first collects the abandoned names, then checks owner and type before
 * removing anything. sweepLater() runs it on a worker thread, with a locked set shared by all
 * callers to prevent repeats.
 */
#include "LeftoverFiles.h"

#include "ADBError.h"
#include "TreeRemover.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <csignal>
#include <limits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray randomPart(const QUuid &uuid)
{
    return uuid.toByteArray(QUuid::WithoutBraces).toUpper();
}

// Exactly what randomPart() makes of a random UUID.
bool isRandomPart(const QByteArray &text)
{
    // Converting back and comparing refuses spellings that fromString() may accept but make()
    // never writes, such as lower case or braces.
    const QUuid uuid = QUuid::fromString(QLatin1String(text));
    return uuid.version() == QUuid::Random && uuid.variant() == QUuid::DCE && randomPart(uuid) == text;
}

// The process id in `name` when the name is exactly of `form`.
std::optional<qint64> processOf(const QByteArray &name, const LeftoverFiles::Form &form)
{
    const QByteArray prefix = QFile::encodeName(form.prefix);
    const QByteArray suffix = QFile::encodeName(form.suffix);
    // The length is checked first because prefix and suffix could overlap in a short name and
    // leave a negative middle. With prefix "p-" and suffix ".log", "p-12-<UUID>.log" leaves
    // "12-<UUID>".
    if (name.size() <= prefix.size() + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return std::nullopt;
    const QByteArray middle = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    // The first dash separates the two parts, as the UUID has dashes of its own. Zero or less
    // means an empty id or no dash.
    const qsizetype dash = middle.indexOf('-');
    if (dash <= 0 || !isRandomPart(middle.mid(dash + 1)))
        return std::nullopt;
    const QByteArray digits = middle.left(dash);
    bool numeric = false;
    // The limits checked next matter to abandoned(): the cast to pid_t keeps the value, and an id
    // above 0 keeps kill() from addressing a process group.
    const qint64 pid = digits.toLongLong(&numeric);
    // As QByteArray::number writes it: no sign, space or leading zero.
    if (!numeric || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || QByteArray::number(pid) != digits)
        return std::nullopt;
    return pid;
}

// Signal 0 delivers nothing and just tests whether the process exists. Any doubt counts as still
// in use: a name of another form, this process's own id, or an error other than ESRCH.
bool abandoned(const QByteArray &name, const LeftoverFiles::Form &form)
{
    const std::optional<qint64> pid = processOf(name, form);
    if (!pid || *pid == QCoreApplication::applicationPid())
        return false;
    // EPERM: it runs, under another user.
    return ::kill(pid_t(*pid), 0) != 0 && errno == ESRCH;
}

}

QString LeftoverFiles::make(const QString &folder, const Form &form)
{
    const QString start = folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + form.prefix
        + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-');
    QString path;
    // Starts as EEXIST to enter the loop. Only a name collision leads to another try, with a new
    // UUID; success or any other error ends it. After 100 collisions EEXIST itself is reported.
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        path = start + QString::fromLatin1(randomPart(QUuid::createUuid())) + form.suffix;
        const QByteArray encoded = QFile::encodeName(path);
        if (form.kind == Kind::Folder) {
            error = ::mkdir(encoded.constData(), 0700) == 0 ? 0 : errno;
        } else {
            // O_EXCL refuses an existing name, even a link, and the mode applies from creation, so
            // the file is never open to others for a moment. Only the path is returned, so the
            // descriptor is closed.
            const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            error = fd >= 0 ? 0 : errno;
            if (fd >= 0)
                ::close(fd);
        }
    }
    if (error == 0)
        return path;
    if (form.kind == Kind::Folder)
        throw ADBError::couldNotCreate(folder, qt_error_string(error));
    throw ADBError::couldNotWrite(path, qt_error_string(error));
}

void LeftoverFiles::sweep(const QString &folder, const Form &form)
{
    const QByteArray path = QFile::encodeName(folder);
    DIR *listing = ::opendir(path.constData());
    if (!listing)
        return;
    // Names are collected before anything is removed, because readdir() makes no promise about
    // entries that change while it reads.
    QList<QByteArray> found;
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (abandoned(name, form))
            found.append(name);
    }
    ::closedir(listing);
    for (const QByteArray &name : std::as_const(found)) {
        const QByteArray full = path + '/' + name;
        // lstat() describes a link itself, so a link is neither a folder nor a regular file below
        // and stays. An entry that has vanished meanwhile is skipped.
        struct stat info {};
        // What another user's process left is theirs to clear.
        if (::lstat(full.constData(), &info) != 0 || info.st_uid != ::geteuid())
            continue;
        if (form.kind == Kind::Folder && S_ISDIR(info.st_mode))
            TreeRemover::remove(full);
        else if (form.kind == Kind::File && S_ISREG(info.st_mode))
            ::unlink(full.constData());
    }
}

void LeftoverFiles::sweepLater(const QString &folder, const Form &form)
{
    if (folder.isEmpty())
        return;
    // Once per folder and form: what a crash left is there from the start, and
    // a batch of downloads must not read a large folder again for every file.
    static QMutex mutex;
    static QSet<QString> swept;
    {
        const QMutexLocker lock(&mutex);
        // The line breaks keep the parts apart, so prefix "a" with suffix "bc" differs from "ab"
        // with "c".
        const QString key = form.prefix + QLatin1Char('\n') + form.suffix + QLatin1Char('\n') + folder;
        if (swept.contains(key))
            return;
        // Recorded before the work starts: two threads asking at once start one sweep, and one
        // that could not open the folder is not tried again.
        swept.insert(key);
    }
    (void)QtConcurrent::run(sweep, folder, form);
}
