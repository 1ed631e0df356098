#pragma once

#include <QByteArray>
#include <QString>

namespace AtomicFile {

// Writes `data` beside `path` and moves it into place, so a failure never leaves
// a partial file. Throws ADBError (file-system kind) with the system's reason.
void write(const QString &path, const QByteArray &data);

}
