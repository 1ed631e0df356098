/*
 * Builds checked local paths for device entries and moves finished copies into place. child()
 * validates a name and joins it to a cleaned folder; Staging provides a private folder to copy
 * into, and move() or moveUnique() then gives the result its real name. Errors are thrown as
 * ADBError, except that an occupied target without replacement is a plain false from move(), which
 * moveUnique() uses to try the next number. Name lengths are counted in encoded bytes, not
 * characters.
 */
#include "LocalDestination.h"

#include "ADBError.h"
#include "AndroidPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString LocalDestination::existsMessage()
{
    return QStringLiteral("A local folder with this name already exists. Choose another location.");
}

QString LocalDestination::tooLongMessage()
{
    return QStringLiteral("This name is too long for a file on this computer.");
}

namespace {

long nameLimit(const QString &folder)
{
    // pathconf() returns -1 both on failure and when there is no fixed limit; either way 255 is
    // used.
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? limit : 255;
}

QString cleanFolder(const QString &folder)
{
    // An absolute path without "..", doubled or trailing slashes, so child() can compare parents
    // as text. Links are not resolved.
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// rename(2) that fails with EEXIST instead of replacing.
int renameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
#if defined(Q_OS_MACOS)
    return ::renamex_np(from.constData(), to.constData(), RENAME_EXCL);
#elif defined(Q_OS_LINUX)
    const int result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    // Only EINVAL leads to the fallback. Other errors, EEXIST among them, go to the caller with
    // errno intact.
    if (result == 0 || errno != EINVAL)
        return result;
    // A file system without the flag: check, then rename.
    struct stat info;
    if (::lstat(to.constData(), &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
#else
    struct stat info;
    if (::lstat(to.constData(), &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
#endif
}

}

QString LocalDestination::child(const QString &folder, const DeviceFile &entry)
{
    return child(folder, entry.name(), entry.exact);
}

QString LocalDestination::child(const QString &folder, const QString &name, bool exact)
{
    if (!exact)
        throw ADBError(DeviceFile::inexactMessage());
    // The device rule: not empty, ".", ".." and no "/" or NUL.
    AndroidPaths::child(name, QStringLiteral("/"));
    // AndroidPaths::child() above is called for the exception it throws on a bad name; its result
    // is not used.
    const QString parent = cleanFolder(folder);
    // Bytes count here: 100 characters of three bytes each make 300 and do not fit in 255.
    if (QFile::encodeName(name).size() > nameLimit(parent))
        throw ADBError(tooLongMessage());
    const QString joined = parent == QLatin1String("/") ? parent + name : parent + QLatin1Char('/') + name;
    // Checks the outcome as well as the name: the joined path must still lie directly in `parent`.
    if (QFileInfo(joined).absolutePath() != parent)
        throw ADBError(AndroidPaths::nameMessage());
    return joined;
}

bool LocalDestination::exists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString LocalDestination::numbered(const QString &name, int number, qsizetype byteLimit)
{
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    // Leading dots belong to the stem: ".x" is a hidden name, not an extension.
    qsizetype stemStart = 0;
    while (stemStart < name.size() && name[stemStart] == u'.')
        ++stemStart;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // In "photo.jpg" the dot is at 5, after position 0 and before the last index 8, so the tail
    // becomes " (2).jpg". In ".hidden" the dot at 0 is not past stemStart 1, so the number goes at
    // the end. "a.tar.gz" becomes "a.tar (2).gz".
    const bool extended = dot > stemStart && dot < name.size() - 1;
    const QString stem = extended ? name.left(dot) : name;
    const QString tail = suffix + (extended ? name.mid(dot) : QString());
    // What the tail leaves for the stem: " (2).jpg" takes 8 bytes, so 247 of 255 remain. A tail
    // longer than the limit makes this negative; the loop then keeps nothing and the function
    // throws.
    const qsizetype budget = byteLimit - QFile::encodeName(tail).size();
    if (QFile::encodeName(stem).size() <= budget)
        return stem + tail;
    // The longest stem of whole characters that fits, keeping one beyond its dots.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, stem);
    qsizetype kept = -1;
    qsizetype bytes = 0;
    qsizetype from = 0;
    for (qsizetype to = characters.toNextBoundary(); to > 0; to = characters.toNextBoundary()) {
        bytes += QFile::encodeName(stem.mid(from, to - from)).size();
        if (bytes > budget)
            break;
        // Leading dots use up bytes but are no place to cut: in "..ab" the earliest cut is after
        // "a". Graphemes keep an accented letter or emoji from being split.
        if (to > stemStart)
            kept = to;
        from = to;
    }
    if (kept < 0)
        throw ADBError(tooLongMessage());
    return stem.left(kept) + tail;
}

QString LocalDestination::moveUnique(const QString &from, const QString &folder, const QString &name)
{
    const QString parent = cleanFolder(folder);
    const long limit = nameLimit(parent);
    const QString prefix = parent == QLatin1String("/") ? parent : parent + QLatin1Char('/');
    // Number 1 stands for the plain name, so the first numbered candidate is "name (2)". Occupancy
    // is learned from move() itself, not from an earlier exists(), and any other failure throws
    // out of the loop.
    for (int number = 1; number < 10000; ++number) {
        const QString candidate = prefix + (number == 1 ? name : numbered(name, number, limit));
        if (move(from, candidate, false))
            return candidate;
    }
    throw ADBError(existsMessage());
}

bool LocalDestination::move(const QString &from, const QString &to, bool replace)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    const int result = replace ? ::rename(source.constData(), target.constData())
                               : renameWithoutReplacing(source, target);
    if (result == 0)
        return true;
    // Saved at once, because later calls may overwrite errno.
    const int error = errno;
    if (!replace && error == EEXIST)
        return false;
    throw ADBError::couldNotCreate(to, qt_error_string(error));
}

// One definition for both making and sweeping, so the sweep recognises the names the constructor
// makes.
LeftoverFiles::Form LocalDestination::stagingForm()
{
    return {stagingPrefix, QString(), LeftoverFiles::Kind::Folder};
}

LocalDestination::Staging::Staging(const QString &folder)
{
    const QString parent = cleanFolder(folder);
    // If this throws, the destructor does not run and there is nothing to remove. The sweep that
    // follows leaves the new folder alone, as it carries this process's id.
    m_path = LeftoverFiles::make(parent, stagingForm());
    LeftoverFiles::sweepLater(parent, stagingForm());
}

// Does nothing after an explicit remove(). Otherwise the removal goes on by itself and its report
// is dropped.
LocalDestination::Staging::~Staging()
{
    (void)remove();
}

QFuture<TreeRemover::Report> LocalDestination::Staging::remove()
{
    if (m_removed)
        return QtFuture::makeReadyFuture(TreeRemover::Report());
    // Set before the removal starts, so the destructor cannot start a second one. m_path keeps its
    // text afterwards.
    m_removed = true;
    return TreeRemover::removeLater(m_path);
}

QString LocalDestination::Staging::filePath(const QString &name) const
{
    return m_path + QLatin1Char('/') + name;
}
