/*
 * Shows the bookmarks and the latest history held by ShellTools and runs a command from either
 * through the model. Edits go to the store, and its bookmarksChanged and historyChanged signals
 * make the panel rebuild the list concerned, so the panel keeps no commands of its own apart from
 * those its buttons captured. Changes of the device or of the accepted risk rebuild nothing; they
 * only refresh the actions of the bookmark rows.
 */
#include "ShellBookmarksPanel.h"

#include "AppIcons.h"
#include "AppModel.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "PlainText.h"
#include "RowActionList.h"
#include "ShellTools.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These ids tie the actions declared in the constructor to the enabled test and to bookmarkAction,
// which tell them apart by comparing the strings.
const QString runId = QStringLiteral("run");
const QString removeId = QStringLiteral("remove");

} // namespace

ShellBookmarksPanel::ShellBookmarksPanel(AppModel *model, ShellTools *tools, QWidget *parent)
    : QGroupBox(parent),
      m_model(model),
      m_tools(tools),
      m_draft(new QLineEdit),
      m_add(new QPushButton),
      m_bookmarks(new RowActionList({{runId, QStringLiteral("Run"), QKeySequence(Qt::Key_Return)},
                                     {removeId, QStringLiteral("Remove"), QKeySequence(Qt::Key_Delete), true}})),
      m_noBookmarks(HomeStyle::hint()),
      m_recent(new QLabel),
      m_clearHistory(new QPushButton),
      m_noHistory(HomeStyle::hint()),
      m_historyColumn(new QVBoxLayout)
{
    setObjectName(QStringLiteral("ShellBookmarksPanel"));
    m_draft->setObjectName(QStringLiteral("bookmarkDraft"));
    m_add->setObjectName(QStringLiteral("addBookmark"));
    m_add->setAutoDefault(false);
    // A draft that normalizes to nothing, such as an empty one, keeps the button off. The signal
    // comes only with a change, so the constructor also switches the button off once itself.
    connect(m_draft, &QLineEdit::textChanged, this,
            [this] { m_add->setEnabled(!ShellTools::normalized(m_draft->text()).isEmpty()); });
    connect(m_add, &QPushButton::clicked, this, &ShellBookmarksPanel::addBookmark);
    auto *draftRow = new QHBoxLayout;
    draftRow->addWidget(m_draft, 1);
    draftRow->addWidget(m_add);

    m_bookmarks->setObjectName(QStringLiteral("bookmarkList"));
    m_bookmarks->setFirstLineFont(HomeStyle::monospaced(HomeStyle::Font::Caption));
    m_bookmarks->setSeparators(RowActionList::Separators::AfterEveryRow);
    // Busy plays no part: the model ignores a press while an operation runs, and
    // the command is still recorded.
    m_bookmarks->setEnabledTest([this](const QString &id, int) {
        // Remove is available whatever the device's state; only Run is tested. The row number is
        // not used, so every bookmark gets the same answer.
        return id != runId || (m_model->shellAccepted() && m_model->deviceReady());
    });
    connect(m_bookmarks, &RowActionList::triggered, this, &ShellBookmarksPanel::bookmarkAction);
    m_noBookmarks->setObjectName(QStringLiteral("noBookmarks"));

    m_recent->setTextFormat(Qt::PlainText);
    QFont recentFont = HomeStyle::font(HomeStyle::Font::Caption, font());
    recentFont.setBold(true);
    m_recent->setFont(recentFont);
    HomeStyle::makeSecondary(m_recent);
    m_clearHistory->setObjectName(QStringLiteral("clearHistory"));
    m_clearHistory->setAutoDefault(false);
    connect(m_clearHistory, &QPushButton::clicked, m_tools, &ShellTools::clearHistory);
    auto *historyHeader = new QHBoxLayout;
    historyHeader->addWidget(m_recent);
    historyHeader->addStretch();
    historyHeader->addWidget(m_clearHistory);
    m_noHistory->setObjectName(QStringLiteral("noHistory"));
    m_historyColumn->setContentsMargins(0, 0, 0, 0);
    m_historyColumn->setSpacing(0);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);
    column->addLayout(draftRow);
    column->addWidget(m_bookmarks);
    column->addWidget(m_noBookmarks);
    column->addLayout(historyHeader);
    column->addWidget(m_noHistory);
    column->addLayout(m_historyColumn);

    connect(m_tools, &ShellTools::bookmarksChanged, this, &ShellBookmarksPanel::updateBookmarks);
    connect(m_tools, &ShellTools::historyChanged, this, &ShellBookmarksPanel::updateHistory);
    connect(m_model, &AppModel::riskAcceptedChanged, this, &ShellBookmarksPanel::updateRunnable);
    connect(m_model, &AppModel::devicesChanged, this, &ShellBookmarksPanel::updateRunnable);
    connect(m_model, &AppModel::selectedChanged, this, &ShellBookmarksPanel::updateRunnable);
    m_add->setEnabled(false);
    // The store's signals tell of later changes only, so both lists are filled once by hand.
    updateBookmarks();
    updateHistory();
    followLanguage(this, [this] { retranslate(); });
}

void ShellBookmarksPanel::retranslate()
{
    setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Shell Bookmarks & History"))));
    m_draft->setPlaceholderText(L(QStringLiteral("Command to bookmark")));
    m_add->setText(HomeStyle::noMnemonic(L(QStringLiteral("Add Bookmark"))));
    m_noBookmarks->setText(L(QStringLiteral("Bookmark frequently used shell commands to run them with one click.")));
    m_recent->setText(L(QStringLiteral("Recent Commands")));
    m_clearHistory->setText(HomeStyle::noMnemonic(L(QStringLiteral("Clear History"))));
    m_noHistory->setText(L(QStringLiteral("Commands you run are listed here for quick reuse.")));
}

// Builds one row per bookmark in the store's order, so a row number is also an index into
// bookmarks(). bookmarkAction depends on this: sorting or skipping rows here would make it run or
// remove the wrong command. The list and the caption for an empty list take turns, so exactly one
// of them is set visible.
void ShellBookmarksPanel::updateBookmarks()
{
    const QIcon star = AppIcons::icon(QStringLiteral("star.fill"));
    QList<ActionRow> rows;
    rows.reserve(m_tools->bookmarks().size());
    for (const ShellBookmark &bookmark : m_tools->bookmarks())
        rows.append({bookmark.display(), QString(), bookmark.command, star});
    m_bookmarks->rows()->setRows(rows);
    m_bookmarks->setVisible(!rows.isEmpty());
    m_noBookmarks->setVisible(rows.isEmpty());
}

void ShellBookmarksPanel::updateHistory()
{
    // A rebuild could be set off while one of these buttons is still handling its click, so
    // deletion is left to the event loop. Until then the button is out of the layout and hidden,
    // and cannot show beside its successors.
    for (ElidedButton *button : std::as_const(m_historyButtons)) {
        m_historyColumn->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
    m_historyButtons.clear();
    const QStringList &history = m_tools->history();
    const QFont font = HomeStyle::monospaced(HomeStyle::Font::Caption);
    // Takes at most the first ten commands: of 25 it shows 10, of 3 all 3, as mid stops at the end
    // of the list. Each button captures its own copy of the command, so later changes to the
    // history do not alter what it runs.
    for (const QString &command : history.mid(0, shownHistory)) {
        auto *button = new ElidedButton(command);
        button->setObjectName(QStringLiteral("historyCommand"));
        button->setFlat(true);
        button->setAutoDefault(false);
        button->setFont(font);
        // Runs the command as it was recorded; nothing is recorded again.
        connect(button, &QPushButton::clicked, this, [this, command] { m_model->requestShell(command); });
        m_historyColumn->addWidget(button);
        m_historyButtons << button;
    }
    // Both tests look at the whole history, not at the buttons shown, since Clear History empties
    // the commands beyond the first ten too.
    m_noHistory->setVisible(history.isEmpty());
    m_clearHistory->setEnabled(!history.isEmpty());
}

void ShellBookmarksPanel::updateRunnable()
{
    m_bookmarks->refreshActions();
}

void ShellBookmarksPanel::addBookmark()
{
    // The store trims; a command already bookmarked is removed instead.
    m_tools->toggle(m_draft->text(), QString());
    // Clearing the field fires textChanged, which turns the Add button off again.
    m_draft->clear();
}

void ShellBookmarksPanel::bookmarkAction(const QString &id, int row)
{
    const auto &bookmarks = m_tools->bookmarks();
    // The row comes from the list widget, so a number that no longer fits the store, or a negative
    // one, is ignored.
    if (row < 0 || row >= bookmarks.size())
        return;
    // A copy, not a reference: remove changes the very list that a reference would point into.
    const ShellBookmark bookmark = bookmarks.at(row);
    if (id == runId) {
        m_model->requestShell(bookmark.command);
        m_tools->recordHistory(bookmark.command);
    } else if (id == removeId) {
        m_tools->remove(bookmark);
    }
}
