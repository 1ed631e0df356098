#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QListView>
#include <functional>

// One row of a RowActionList: outside text shown as it is, on one line each.
struct ActionRow {
    QString first;       // the row's text, also what assistive technology reads first
    QString second;      // a smaller second line in the secondary colour, or empty
    QString copy;        // what Copy puts on the clipboard (empty: `first`)
    QIcon icon;          // drawn before the text when not null
};

// The rows of a RowActionList; replaced as a whole (a reset, no widgets per row).
class ActionRowModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { SecondLineRole = Qt::UserRole + 1, CopyRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<ActionRow> rows);
    const QList<ActionRow> &rows() const { return m_rows; }
    // Whether any row has a second line (all rows are then as tall).
    bool twoLines() const { return m_twoLines; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<ActionRow> m_rows;
    bool m_twoLines = false;
};

// An action offered on every row: a button painted at the row's end, an entry of
// the row's context menu and a key on the current row.
struct RowAction {
    QString id;
    QString text;         // our English text, shown through L()
    QKeySequence key;     // may be empty
    bool destructive = false;
};

// A list of many rows painted by a delegate, each with the same buttons at its
// end. The list is as tall as its rows (the page scrolls, not the list) and never
// wider because of its text: long texts are elided. Every action is also in the
// row's context menu (right click, the menu key) and on its key; Copy copies the
// current row. Rows are items of the list for assistive technology.
class RowActionList : public QListView
{
    Q_OBJECT
public:
    enum class Separators { None, BetweenRows, AfterEveryRow };

    explicit RowActionList(QList<RowAction> actions, QWidget *parent = nullptr);

    ActionRowModel *rows() const { return m_rows; }
    const QList<RowAction> &actions() const { return m_actions; }

    void setSeparators(Separators separators);
    void setFirstLineFont(const QFont &font);
    // Whether an action may be used on a row; all may by default. Call
    // refreshActions() when the answer changes.
    void setEnabledTest(std::function<bool(const QString &id, int row)> test);
    void refreshActions();
    bool actionEnabled(const QString &id, int row) const;

    // Runs an action on a row as a click would (nothing when it is disabled).
    void trigger(const QString &id, int row);
    // Where an action's button is drawn on a row, in viewport coordinates.
    QRect buttonRect(int row, const QString &id) const;
    int rowHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void triggered(const QString &id, int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class RowActionDelegate;
    void measureButtons();
    // The action under a point of the viewport, or an empty id.
    std::pair<int, QString> actionAt(const QPoint &point) const;

    QList<RowAction> m_actions;
    ActionRowModel *m_rows;
    Separators m_separators = Separators::BetweenRows;
    QFont m_firstLineFont;
    std::function<bool(const QString &, int)> m_enabled;
    QList<int> m_buttonWidths;
    int m_buttonHeight = 0;
    std::pair<int, QString> m_pressed{-1, QString()};
};
