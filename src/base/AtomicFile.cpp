#include "AtomicFile.h"

#include "ADBError.h"

#include <QSaveFile>

void AtomicFile::write(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw ADBError::couldNotWrite(path, file.errorString());
}
