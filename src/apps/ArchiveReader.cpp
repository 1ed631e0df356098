/*
 * Runs unzip on one archive and returns what it prints. The constructor prepares the folder and
 * link that every later command names. entry() and listing() only build argument lists, and run()
 * starts the tool through the engine and puts the user's path back into errors.
 */
#include "ArchiveReader.h"

#include "ADBError.h"
#include "TemporarySpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ArchiveReader::ArchiveReader(const QString &path, ADBEngine engine, QString unzip)
    : m_path(path),
      m_engine(engine),
      m_unzip(std::move(unzip)),
      m_folder(QDir::tempPath() + QStringLiteral("/nerav-apk-XXXXXX"))
{
    if (!m_folder.isValid())
        throw TemporarySpace::noWorkingFolder(m_folder.errorString());
    m_link = m_folder.filePath(QStringLiteral("package.apk"));
    // The target must be absolute: a relative one would be resolved against the temporary folder
    // that holds the link.
    if (!QFile::link(QFileInfo(path).absoluteFilePath(), m_link))
        throw TemporarySpace::noWorkingFolder(m_link);
}

QString ArchiveReader::entryPattern(const QString &name)
{
    QString pattern;
    pattern.reserve(name.size() + 8);
    for (const QChar c : name) {
        // The backslash is escaped too, or it would act on the character after it. "a[1].png"
        // becomes "a\[1].png"; the closing bracket needs nothing once no set is opened.
        if (c == u'\\' || c == u'*' || c == u'?' || c == u'[')
            pattern += u'\\';
        pattern += c;
    }
    return pattern;
}

QCoro::Task<QByteArray> ArchiveReader::entry(QString name, double timeout, qint64 maxOutputBytes)
{
    QStringList arguments;
    arguments << QStringLiteral("-p") << m_link << entryPattern(name);
    co_return co_await run(arguments, timeout, maxOutputBytes);
}

QCoro::Task<QByteArray> ArchiveReader::listing(double timeout, qint64 maxOutputBytes)
{
    QStringList arguments;
    arguments << QStringLiteral("-Z1") << m_link;
    co_return co_await run(arguments, timeout, maxOutputBytes);
}

// Parameters are taken by value so that they live in the coroutine across its suspension. The
// reader itself is not copied and must outlive the task, since the error path uses its members
// after resuming.
QCoro::Task<QByteArray> ArchiveReader::run(QStringList arguments, double timeout, qint64 maxOutputBytes)
{
    try {
        co_return co_await m_engine.run(m_unzip, arguments, std::nullopt, timeout, maxOutputBytes);
    } catch (const ADBError &error) {
        if (!error.message().contains(m_link))
            throw;
        // The same text with the user's path: our template keeps its values
        // apart, and the tool's words stay outside text.
        const Message &text = error.text();
        if (text.isOutside())
            throw ADBError::toolOutput(QString(text.englishTemplate()).replace(m_link, m_path), error.exitStatus());
        QStringList values = text.values();
        for (QString &value : values)
            value.replace(m_link, m_path);
        throw ADBError(Message::filled(text.englishTemplate(), values), error.kind());
    }
}
