#pragma once

#include <QGroupBox>
#include <QList>

class AppModel;
class ElidedButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class RowActionList;
class ShellTools;

// Bookmarked shell commands and the recent ones. Runs commands only through the
// model's requestShell; only a bookmark's "Run" records the command in the
// history (also when the model refused to run it).
class ShellBookmarksPanel : public QGroupBox
{
    Q_OBJECT
public:
    static constexpr int shownHistory = 10;

    ShellBookmarksPanel(AppModel *model, ShellTools *tools, QWidget *parent = nullptr);

    QLineEdit *draftField() const { return m_draft; }
    QPushButton *addButton() const { return m_add; }
    RowActionList *bookmarkList() const { return m_bookmarks; }
    QLabel *noBookmarksCaption() const { return m_noBookmarks; }
    QPushButton *clearHistoryButton() const { return m_clearHistory; }
    QLabel *noHistoryCaption() const { return m_noHistory; }
    const QList<ElidedButton *> &historyButtons() const { return m_historyButtons; }

private:
    void retranslate();
    void updateBookmarks();
    void updateHistory();
    void updateRunnable();
    void addBookmark();
    void bookmarkAction(const QString &id, int row);

    AppModel *m_model;
    ShellTools *m_tools;
    QLineEdit *m_draft;
    QPushButton *m_add;
    RowActionList *m_bookmarks;
    QLabel *m_noBookmarks;
    QLabel *m_recent;
    QPushButton *m_clearHistory;
    QLabel *m_noHistory;
    QVBoxLayout *m_historyColumn;
    QList<ElidedButton *> m_historyButtons;
};
