#include "AtomicFile.h"

#include "ADBError.h"

#include <QSaveFile>

#include <cerrno>
#include <unistd.h>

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
    // A disk that takes part of the data says nothing; the rest, refused, says why.
    for (qsizetype written = 0; written < data.size();) {
        const qint64 taken = file.write(data.constData() + written, data.size() - written);
        if (taken <= 0)
            throw ADBError::couldNotWrite(shownPath, file.errorString());
        written += qsizetype(taken);
    }
    // commit() syncs too but ignores the answer; a failing disk says so here.
    if (file.handle() >= 0 && ::fsync(file.handle()) != 0) {
        const int error = errno;
        if (error != EINVAL && error != ENOTSUP)
            throw ADBError::couldNotWrite(shownPath, qt_error_string(error));
    }
    if (!file.commit())
        throw ADBError::couldNotWrite(shownPath, file.errorString());
}
