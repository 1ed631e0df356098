#include "AtomicFile.h"

#include "ADBError.h"

#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <unistd.h>

namespace {

// Writes every byte of `data` into `file` and has it reach the disk.
void writeAll(QFileDevice &file, const QByteArray &data, const QString &shownPath)
{
    // A disk that takes part of the data says nothing; the rest, refused, says why.
    for (qsizetype written = 0; written < data.size();) {
        const qint64 taken = file.write(data.constData() + written, data.size() - written);
        if (taken <= 0)
            throw ADBError::couldNotWrite(shownPath, file.errorString());
        written += qsizetype(taken);
    }
    if (!file.flush())
        throw ADBError::couldNotWrite(shownPath, file.errorString());
    // Closing and QSaveFile::commit() ignore what the sync answers; a failing disk says so here.
    if (file.handle() >= 0 && ::fsync(file.handle()) != 0) {
        const int error = errno;
        if (error != EINVAL && error != ENOTSUP)
            throw ADBError::couldNotWrite(shownPath, qt_error_string(error));
    }
}

} // namespace

void AtomicFile::write(const QString &path, const QByteArray &data)
{
    write(path, data, path);
}

void AtomicFile::write(const QString &path, const QByteArray &data, const QString &shownPath)
{
    QSaveFile file(path);
    // Unbuffered: through Qt's buffer a small write meets the disk only inside
    // commit(), which drops a refusal there and moves an empty file into place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw ADBError::couldNotWrite(shownPath, file.errorString());
    writeAll(file, data, shownPath);
    if (!file.commit())
        throw ADBError::couldNotWrite(shownPath, file.errorString());
}

void AtomicFile::create(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions)
{
    // QSaveFile makes the working file of a new name with the default mode and
    // sets another only once it is open: whoever opened it meanwhile could read
    // all that is written to it. A temporary file is its owner's alone from the
    // moment it is made, and its rename never copies nor replaces.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        throw ADBError::couldNotWrite(path, file.errorString());
    writeAll(file, data, path);
    if (!file.setPermissions(permissions) || !file.rename(path))
        throw ADBError::couldNotWrite(path, file.errorString());
    file.setAutoRemove(false);
}
