#pragma once

#include "ShellBookmark.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QSettings;

// Shell bookmarks (newest first, stored as JSON under "shellBookmarks") and the
// history of recent commands (most recent first, at most 30, under "shellHistory").
class ShellTools : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<ShellBookmark> bookmarks READ bookmarks NOTIFY bookmarksChanged)
    Q_PROPERTY(QStringList history READ history NOTIFY historyChanged)

public:
    static constexpr auto bookmarkKey = "shellBookmarks";
    static constexpr auto historyKey = "shellHistory";
    static constexpr qsizetype historyLimit = 30;

    explicit ShellTools(QSettings *store = nullptr, QObject *parent = nullptr);

    const QList<ShellBookmark> &bookmarks() const { return m_bookmarks; }
    const QStringList &history() const { return m_history; }

    // Adds the command as a new bookmark (true), or removes the bookmark holding it.
    bool toggle(const QString &command, const QString &label);
    void remove(const ShellBookmark &bookmark);
    void recordHistory(const QString &command);
    void clearHistory();
    bool isBookmarked(const QString &command) const;

    static bool isBookmarked(const QString &command, const QList<ShellBookmark> &bookmarks);
    static QString normalized(const QString &command) { return command.trimmed(); }

Q_SIGNALS:
    void bookmarksChanged();
    void historyChanged();

private:
    QSettings &store() const;
    void persist();

    QSettings *m_store;
    QList<ShellBookmark> m_bookmarks;
    QStringList m_history;
};
