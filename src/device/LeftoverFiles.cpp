#include "LeftoverFiles.h"

#include "LocalDestination.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <csignal>
#include <limits>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

QString LeftoverFiles::ownPrefix(const QString &prefix)
{
    return prefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-');
}

bool LeftoverFiles::abandoned(const QString &name, const QString &prefix)
{
    if (!name.startsWith(prefix))
        return false;
    const QStringView rest = QStringView(name).mid(prefix.size());
    const qsizetype dash = rest.indexOf(u'-');
    bool numeric = false;
    const qint64 pid = dash > 0 ? rest.left(dash).toLongLong(&numeric) : 0;
    if (!numeric || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return true;
    if (pid == QCoreApplication::applicationPid())
        return false;
    // EPERM: it runs, under another user.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

void LeftoverFiles::sweep(const QString &folder, const QString &prefix, Kind kind)
{
    const QByteArray path = QFile::encodeName(folder);
    DIR *listing = ::opendir(path.constData());
    if (!listing)
        return;
    QList<QByteArray> found;
    const QByteArray start = QFile::encodeName(prefix);
    while (const dirent *entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith(start))
            found.append(name);
    }
    ::closedir(listing);
    for (const QByteArray &name : std::as_const(found)) {
        if (!abandoned(QFile::decodeName(name), prefix))
            continue;
        const QByteArray full = path + '/' + name;
        struct stat info;
        if (::lstat(full.constData(), &info) != 0)
            continue;
        if (kind == Kind::Folder && S_ISDIR(info.st_mode))
            LocalDestination::removeTree(full);
        else if (kind == Kind::File && S_ISREG(info.st_mode))
            ::unlink(full.constData());
    }
}

void LeftoverFiles::sweepLater(const QString &folder, const QString &prefix, Kind kind)
{
    if (folder.isEmpty())
        return;
    // Once per folder and kind: what a crash left is there from the start, and
    // a batch of downloads must not read a large folder again for every file.
    static QMutex mutex;
    static QSet<QString> swept;
    {
        const QMutexLocker lock(&mutex);
        const QString key = prefix + QLatin1Char('\n') + folder;
        if (swept.contains(key))
            return;
        swept.insert(key);
    }
    (void)QtConcurrent::run(sweep, folder, prefix, kind);
}
