/*
 * Keeps shell bookmarks and command history in memory and mirrors each change to the settings
 * store. The constructor loads both lists; later changes edit the list, write and save it, and
 * only then emit the signal, so listeners find the store already updated. Commands pass through
 * normalized() before they are compared or added.
 */
#include "ShellTools.h"

#include "AppSettings.h"
#include "StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSettings>

ShellTools::ShellTools(QSettings *store, QObject *parent) : QObject(parent), m_store(store)
{
    // Both lists are read element by element: a damaged element costs only itself.
    m_bookmarks = StoredJson::readList(this->store().value(QLatin1String(bookmarkKey)), ShellBookmark::fromJson);
    // The constructor parameter hides the method of the same name, hence this->store().
    QVariant history = this->store().value(QLatin1String(historyKey));
    if (history.typeId() == QMetaType::QString)
        history = QStringList{history.toString()};  // INI stores a one-element list as a plain value
    QSet<QString> seen;
    // Refuses non-strings, blank commands and repeats; of equal commands, the first one met is
    // kept.
    const auto entry = [&seen](const QJsonValue &value) -> std::optional<QString> {
        const QString command = value.toString();
        if (!value.isString() || command.trimmed().isEmpty() || seen.contains(command))
            return std::nullopt;
        seen.insert(command);
        return command;
    };
    m_history = StoredJson::readList(history, entry, historyLimit);
}

// A store given at construction takes precedence over the application's own.
QSettings &ShellTools::store() const
{
    return m_store ? *m_store : AppSettings::store();
}

// The result tells whether the command is bookmarked afterwards, so false covers both a removal
// and an empty command.
bool ShellTools::toggle(const QString &command, const QString &label)
{
    const QString trimmed = normalized(command);
    if (trimmed.isEmpty())
        return false;
    for (qsizetype i = 0; i < m_bookmarks.size(); ++i) {
        // Returning straight after the removal means the shifted indexes are never used.
        if (m_bookmarks.at(i).command == trimmed) {
            m_bookmarks.removeAt(i);
            persist();
            Q_EMIT bookmarksChanged();
            return false;
        }
    }
    m_bookmarks.prepend(ShellBookmark{QUuid::createUuid(), trimmed, label.trimmed()});
    persist();
    Q_EMIT bookmarksChanged();
    return true;
}

void ShellTools::remove(const ShellBookmark &bookmark)
{
    // Taken first: the bookmark may be one of the list's own, which the removal
    // moves other entries into.
    const QUuid id = bookmark.id;
    m_bookmarks.removeIf([&id](const ShellBookmark &entry) { return entry.id == id; });
    persist();
    Q_EMIT bookmarksChanged();
}

void ShellTools::recordHistory(const QString &command)
{
    const QString trimmed = normalized(command);
    if (trimmed.isEmpty())
        return;
    // Removing before prepending moves a repeat to the front: c recorded on a, b, c gives c, a, b.
    // It also means a repeat never pushes out another entry.
    m_history.removeAll(trimmed);
    m_history.prepend(trimmed);
    if (m_history.size() > historyLimit)
        m_history.resize(historyLimit);
    store().setValue(QLatin1String(historyKey), m_history);
    AppSettings::save(store());
    Q_EMIT historyChanged();
}

void ShellTools::clearHistory()
{
    m_history.clear();
    // Drops the key instead of storing an empty list.
    store().remove(QLatin1String(historyKey));
    AppSettings::save(store());
    Q_EMIT historyChanged();
}

bool ShellTools::isBookmarked(const QString &command) const
{
    return isBookmarked(command, m_bookmarks);
}

bool ShellTools::isBookmarked(const QString &command, const QList<ShellBookmark> &bookmarks)
{
    const QString trimmed = normalized(command);
    // An empty command counts as not bookmarked, even if a loaded entry has an empty command.
    if (trimmed.isEmpty())
        return false;
    return std::any_of(bookmarks.cbegin(), bookmarks.cend(),
                       [&](const ShellBookmark &bookmark) { return bookmark.command == trimmed; });
}

// Rewrites the whole list as one compact JSON array, so callers must change m_bookmarks first.
void ShellTools::persist()
{
    QJsonArray array;
    for (const auto &bookmark : std::as_const(m_bookmarks))
        array.append(bookmark.toJson());
    store().setValue(QLatin1String(bookmarkKey), QJsonDocument(array).toJson(QJsonDocument::Compact));
    AppSettings::save(store());
}
