#include "ShellTools.h"

#include "AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

ShellTools::ShellTools(QSettings *store, QObject *parent) : QObject(parent), m_store(store)
{
    const QVariant stored = this->store().value(QLatin1String(bookmarkKey));
    if (stored.typeId() == QMetaType::QByteArray) {
        const QJsonDocument document = QJsonDocument::fromJson(stored.toByteArray());
        QList<ShellBookmark> bookmarks;
        bool readable = document.isArray();
        for (const QJsonValue &value : document.array()) {
            auto bookmark = ShellBookmark::fromJson(value);
            if (!bookmark) {
                readable = false;
                break;
            }
            bookmarks.append(*bookmark);
        }
        if (readable)
            m_bookmarks = bookmarks;
    }
    const QVariant history = this->store().value(QLatin1String(historyKey));
    if (history.typeId() == QMetaType::QStringList || history.typeId() == QMetaType::QVariantList)
        m_history = history.toStringList();
    else if (history.typeId() == QMetaType::QString)
        m_history = QStringList{history.toString()};  // INI stores a one-element list as a plain value
}

QSettings &ShellTools::store() const
{
    return m_store ? *m_store : AppSettings::store();
}

bool ShellTools::toggle(const QString &command, const QString &label)
{
    const QString trimmed = normalized(command);
    if (trimmed.isEmpty())
        return false;
    for (qsizetype i = 0; i < m_bookmarks.size(); ++i) {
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
    m_bookmarks.removeIf([&](const ShellBookmark &entry) { return entry.id == bookmark.id; });
    persist();
    Q_EMIT bookmarksChanged();
}

void ShellTools::recordHistory(const QString &command)
{
    const QString trimmed = normalized(command);
    if (trimmed.isEmpty())
        return;
    m_history.removeAll(trimmed);
    m_history.prepend(trimmed);
    if (m_history.size() > historyLimit)
        m_history.resize(historyLimit);
    store().setValue(QLatin1String(historyKey), m_history);
    Q_EMIT historyChanged();
}

void ShellTools::clearHistory()
{
    m_history.clear();
    store().remove(QLatin1String(historyKey));
    Q_EMIT historyChanged();
}

bool ShellTools::isBookmarked(const QString &command) const
{
    return isBookmarked(command, m_bookmarks);
}

bool ShellTools::isBookmarked(const QString &command, const QList<ShellBookmark> &bookmarks)
{
    const QString trimmed = normalized(command);
    if (trimmed.isEmpty())
        return false;
    return std::any_of(bookmarks.cbegin(), bookmarks.cend(),
                       [&](const ShellBookmark &bookmark) { return bookmark.command == trimmed; });
}

void ShellTools::persist()
{
    QJsonArray array;
    for (const auto &bookmark : std::as_const(m_bookmarks))
        array.append(bookmark.toJson());
    store().setValue(QLatin1String(bookmarkKey), QJsonDocument(array).toJson(QJsonDocument::Compact));
}
