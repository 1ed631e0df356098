#pragma once

#include "ADBEngine.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

// Reads entries of one zip archive with `unzip`. unzip takes its archive and
// entry arguments as wildcard patterns, so it is never handed the user's path:
// it opens a symbolic link with a plain name in a private temporary folder, and
// entry names have their wildcard characters escaped. Error texts that name the
// link name the user's file instead.
class ArchiveReader
{
public:
    // Throws ADBError (file system) when the private folder or link cannot be made.
    ArchiveReader(const QString &path, ADBEngine engine, QString unzip);
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    // The bytes of one entry ("-p").
    QCoro::Task<QByteArray> entry(QString name, double timeout, qint64 maxOutputBytes);

    // The entry names, one a line ("-Z1").
    QCoro::Task<QByteArray> listing(double timeout, qint64 maxOutputBytes);

    // `name` with unzip's wildcard characters (\ * ? [) escaped by a backslash.
    static QString entryPattern(const QString &name);

private:
    QCoro::Task<QByteArray> run(QStringList arguments, double timeout, qint64 maxOutputBytes);

    QString m_path;
    ADBEngine m_engine;
    QString m_unzip;
    QTemporaryDir m_folder;
    QString m_link;
};
