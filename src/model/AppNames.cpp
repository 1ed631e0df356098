#include "AppNames.h"

#include "ADBError.h"
#include "APKParser.h"
#include "AndroidPaths.h"
#include "CommandAuditor.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

namespace {
constexpr double pathTimeout = 30.0;
constexpr double pullTimeout = 60.0;
}

AppNames::AppNames(AppModel &model) : m_model(model)
{
}

AppNames::~AppNames()
{
    cancel();
}

QString AppNames::stoppedText()
{
    return QStringLiteral("App name lookup stopped");
}

void AppNames::fetch()
{
    if (!m_model.riskAccepted() || m_model.busy() || !m_model.selected() || !m_model.deviceReady()
        || m_model.fetchingNames())
        return;
    const QString serial = *m_model.selected();
    m_model.setFetchingNames(true);
    m_task = CancelToken();
    lookup(m_model.packages(), serial, *m_task);
}

void AppNames::cancel()
{
    if (m_task)
        m_task->cancel();
}

std::optional<QString> AppNames::chosenPath(const QString &output)
{
    const QStringList paths = AndroidPaths::packageLines(output);
    if (paths.isEmpty())
        return std::nullopt;
    QString chosen = paths.first();
    for (const QString &path : paths) {
        if (path.endsWith(QLatin1String("/base.apk"))) {
            chosen = path;
            break;
        }
    }
    // adb would read a path beginning with "-" as an option.
    if (!chosen.startsWith(QLatin1Char('/')) || chosen.contains(QChar(0)))
        return std::nullopt;
    return chosen;
}

QCoro::Task<void> AppNames::lookup(QStringList ids, QString serial, CancelToken token)
{
    QPointer<AppModel> self(&m_model);
    const QDateTime startedAt = QDateTime::currentDateTime();
    // Private to this user (0700) and removed with everything in it when the
    // lookup ends, however it ends.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/nerav-names-XXXXXX"));
    const qsizetype count = ids.size();
    qsizetype accepted = 0;
    bool finished = false;

    if (!folder.isValid()) {
        m_model.setNameProgress(folder.errorString(), TextOrigin::Outside);
    } else {
        const QString local = folder.filePath(QStringLiteral("app.apk"));
        bool stopped = false;
        for (qsizetype i = 0; i < count && !stopped; ++i) {
            if (token.isCancelled() || m_model.selected() != serial) {
                stopped = true;
                break;
            }
            m_model.setNameProgress(Message::filled(QStringLiteral("Reading app names: {0} / {1}"),
                                                    {QString::number(i + 1), QString::number(count)}));
            const QString &id = ids.at(i);
            try {
                AndroidPaths::package(id);
            } catch (const ADBError &) {
                continue;
            }

            std::optional<QString> path;
            try {
                const QStringList arguments{QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("path"), id};
                path = chosenPath(co_await m_model.text(arguments, serial, std::nullopt, pathTimeout, token,
                                                        AppModel::Audit::Unrecorded));
            } catch (const std::exception &) {
            }
            if (!self)
                co_return;
            if (!path)
                continue;

            bool pulled = false;
            try {
                const QStringList arguments{QStringLiteral("pull"), *path, local};
                co_await m_model.text(arguments, serial, std::nullopt, pullTimeout, token,
                                      AppModel::Audit::Unrecorded);
                pulled = true;
            } catch (const std::exception &) {
            }
            if (!self)
                co_return;
            if (!pulled) {
                QFile::remove(local);
                continue;
            }

            std::optional<APKMetadata> metadata;
            try {
                metadata = co_await APKParser::inspect(local, m_model.engine());
            } catch (const std::exception &) {
            }
            if (!self)
                co_return;
            QFile::remove(local);
            if (token.isCancelled() || m_model.selected() != serial) {
                stopped = true;
                continue;
            }
            if (metadata && metadata->package == id && !metadata->label.isEmpty()
                && !metadata->label.startsWith(QLatin1Char('@'))) {
                StringMap names = m_model.appNames();
                names.insert(id, metadata->label);
                m_model.setAppNames(names);
                ++accepted;
            }
        }
        finished = !stopped && !token.isCancelled();
        if (!finished)
            m_model.setNameProgress(stoppedText());
        else
            m_model.setNameProgress(
                Message::filled(QStringLiteral("Finished: {0} / {1}; unresolved apps retain their package IDs"),
                                {QString::number(accepted), QString::number(count)}));
    }

    // One entry for the whole lookup: an entry per command would push every
    // earlier command out of the log after a few hundred packages.
    m_model.auditor()->record({QStringLiteral("pull"),
                               QStringLiteral("base APKs of %1 packages (app names)").arg(QString::number(count))},
                              serial, finished ? 0 : 1, startedAt, QDateTime::currentDateTime());
    m_model.setFetchingNames(false);
}
