#include "DeviceSearchWalk.h"

#include "ADBError.h"
#include "AndroidPaths.h"
#include "DeviceFiles.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <deque>

namespace {

// adb's own complaint (not the folder's): the device went away, adb is gone or
// the device stopped answering. Listing more folders would only fail the same way.
bool connectionLost(const std::exception &error)
{
    const auto *adbError = dynamic_cast<const ADBError *>(&error);
    if (!adbError)
        return false;
    if (adbError->kind() == ADBError::Kind::Launch || adbError->kind() == ADBError::Kind::TimedOut)
        return true;
    const QString message = adbError->message().trimmed();
    return adbError->isToolOutput()
        && (message.startsWith(QLatin1String("adb: ")) || message.startsWith(QLatin1String("error:")));
}

QList<DeviceFile> sortedResults(const QList<DeviceFile> &matches, DeviceSearchQuery::Sort sort, bool descending)
{
    // Sort first, then de-duplicate: the first path in sorted order survives.
    return DeviceSearch::dedupe(DeviceSearch::sorted(matches, sort, descending));
}

}

DeviceSearchWalk::DeviceSearchWalk(AppModel &model) : m_model(model) {}

DeviceSearchWalk::~DeviceSearchWalk()
{
    // The listing a walk waits for ends with it.
    if (m_walk)
        m_walk->cancel();
}

bool DeviceSearchWalk::current(const CancelToken &token) const
{
    return m_walk && m_walk->notifier() == token.notifier();
}

void DeviceSearchWalk::start(const DeviceSearchQuery &query)
{
    if (!m_model.riskAccepted() || !m_model.selected() || !m_model.deviceReady())
        return;
    if (!query.isActive()) {
        // A walk still running would publish over the cleared list.
        if (m_walk)
            m_walk->cancel();
        m_walk.reset();
        m_model.setSearchResults({});
        m_model.setSearching(false);
        return;
    }
    if (m_walk)
        m_walk->cancel();
    const CancelToken token;
    m_walk = token;
    const QString folder = m_model.filesPath();
    m_model.setSearching(true);
    m_model.setStatus(Message::filled(QStringLiteral("Searching {0}…"), {folder}));
    walk(query, *m_model.selected(), folder, token);
}

void DeviceSearchWalk::cancel()
{
    if (m_walk)
        m_walk->cancel();
    m_model.setSearching(false);
}

QCoro::Task<void> DeviceSearchWalk::walk(DeviceSearchQuery query, QString serial, QString start, CancelToken token)
{
    QPointer<AppModel> self(&m_model);
    QList<DeviceFile> matches;
    std::deque<std::pair<QString, int>> queue{{start, 0}};
    int taken = 0;
    // The start folder could not be listed, or the device was lost on the way.
    std::optional<Message> failure;
    while (!queue.empty() && taken < query.folderLimit && !token.isCancelled()) {
        const auto [path, depth] = queue.front();
        queue.pop_front();
        ++taken;
        QString folder;
        try {
            folder = AndroidPaths::directory(path);
        } catch (const ADBError &error) {
            if (taken == 1)
                failure = error.text();
            continue;
        }
        QList<DeviceFile> listing;
        try {
            listing = co_await DeviceFiles::listFolder(m_model, serial, folder, token, true);
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            if (token.isCancelled())
                break;
            if (taken == 1 || connectionLost(error)) {
                failure = errorMessage(error);
                if (taken > 1)
                    break;
            }
            continue;
        }
        if (!self)
            co_return;
        for (const DeviceFile &entry : std::as_const(listing)) {
            if (DeviceSearch::matches(entry, query.text))
                matches.append(entry);
        }
        if (depth >= query.depth)
            continue;
        for (const DeviceFile &entry : DeviceSearch::directories(listing)) {
            if (qsizetype(queue.size()) + taken >= query.folderLimit)
                break;
            // A folder whose name is not valid UTF-8 cannot be named exactly.
            if (entry.exact)
                queue.emplace_back(entry.path, depth + 1);
        }
    }
    const QList<DeviceFile> results = co_await QtConcurrent::run(sortedResults, std::move(matches), query.sort, query.descending);
    // A newer walk (or a cleared search) owns the fields now.
    if (!self || !current(token))
        co_return;
    const bool cancelled = token.isCancelled();
    m_model.setSearchSerial(serial);
    m_model.setSearchResults(results);
    m_model.setSearching(false);
    if (cancelled) {
        m_model.setStatus(QStringLiteral("Search cancelled"));
    } else if (failure) {
        m_model.setStatus(Message::outcome(QStringLiteral("Search Device"), false));
        m_model.setError(*failure);
    } else {
        m_model.setStatus(
            Message::filled(QStringLiteral("Found {0} matching item(s)"), {QString::number(results.size())}));
    }
}
