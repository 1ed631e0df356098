#pragma once

#include "BackupFiles.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QString>

// Whether a backup under `destination` has begun to copy: some file inside its
// working folder has bytes. The shut-down tests quit at this moment.
inline bool backupCopying(const QString &destination)
{
    QDirIterator files(destination, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        if (file.filePath().contains(BackupFiles::workingPrefix) && file.size() > 0)
            return true;
    }
    return false;
}
