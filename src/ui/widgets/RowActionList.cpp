/*
 * Shows rows that all carry the same action buttons, painted by the delegate instead of being
 * widgets of their own. Rows come in through ActionRowModel::setRows, whose reset drops a held
 * button and asks for a new size. Painting and mouse hits both take a button's place from
 * buttonRect, which relies on the widths and height stored by measureButtons. Clicks, keys and
 * context menu entries all end in trigger, which checks the row and the enabled test before it
 * emits triggered.
 */
#include "RowActionList.h"

#include "HomeStyle.h"
#include "Localized.h"
#include "PlainText.h"
#include "RowPainter.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

namespace {

constexpr int rowPadding = 6;
constexpr int lineGap = 2;
constexpr int buttonGap = 6;
constexpr int textGap = 10;
constexpr int iconSize = 16;
constexpr int iconGap = 8;

QFont secondLineFont(const QWidget *view)
{
    return HomeStyle::font(HomeStyle::Font::SmallCaption, view->font());
}

} // namespace

// Paints a row: the icon, one or two lines of elided text, the buttons at the
// end, and the separator the list asks for.
class RowActionDelegate : public QStyledItemDelegate
{
public:
    explicit RowActionDelegate(RowActionList *list) : QStyledItemDelegate(list), m_list(list) {}

    // Every row gets the same height, which setUniformItemSizes(true) in the list's constructor
    // relies on.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {1, m_list->rowHeight()};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        RowPainter row(painter, option);
        // The selection goes first, so that icon, text and buttons land on top of it.
        row.selection();
        const QRect area = option.rect;
        const int rowIndex = index.row();

        int left = area.left() + 4;
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            icon.paint(painter, QRect(left, area.center().y() - iconSize / 2, iconSize, iconSize));
            left += iconSize + iconGap;
        }
        // Finds the left edge of the buttons by walking back from the row's end, with a gap
        // between neighbours but none after the last. Widths of 60 and 80 take 80 + 60 + 6 = 146
        // pixels. The sum must match the steps in buttonRect, or text would run under a button.
        int buttonsLeft = area.right() + 1;
        for (qsizetype i = m_list->m_actions.size() - 1; i >= 0; --i)
            buttonsLeft -= m_list->m_buttonWidths.value(i) + (i + 1 < m_list->m_actions.size() ? buttonGap : 0);
        const int width = std::max(1, buttonsLeft - textGap - left);

        const QString second = index.data(ActionRowModel::SecondLineRole).toString();
        const QFont secondFont = secondLineFont(m_list);
        const QFontMetrics firstMetrics(m_list->m_firstLineFont);
        const QFontMetrics secondMetrics(secondFont);
        const int textHeight =
            firstMetrics.height() + (second.isEmpty() ? 0 : lineGap + secondMetrics.height());
        // The text is centred by its own height, so a row without a second line sits in the middle
        // of a row sized for two.
        int y = area.top() + (area.height() - textHeight) / 2;
        row.line(QRect(left, y, width, firstMetrics.height()), PlainText::oneLine(index.data().toString()),
                 m_list->m_firstLineFont, row.text());
        if (!second.isEmpty()) {
            y += firstMetrics.height() + lineGap;
            row.line(QRect(left, y, width, secondMetrics.height()), PlainText::oneLine(second), secondFont,
                     row.secondary());
        }

        for (const RowAction &action : m_list->m_actions) {
            row.button(m_list, m_list->buttonRect(rowIndex, action.id), L(action.text),
                       m_list->actionEnabled(action.id, rowIndex),
                       m_list->m_pressed == std::make_pair(rowIndex, action.id), action.destructive);
        }

        const int rows = index.model()->rowCount();
        // With BetweenRows, a list of three rows gets dividers under rows 0 and 1 only.
        if (m_list->m_separators == RowActionList::Separators::AfterEveryRow
            || (m_list->m_separators == RowActionList::Separators::BetweenRows && rowIndex + 1 < rows))
            row.divider(area, 0.15);
    }

private:
    RowActionList *m_list;
};

void ActionRowModel::setRows(QList<ActionRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // One row with a second line makes all rows two lines high. This is settled before
    // endResetModel, because the sizes asked for after the reset depend on it.
    m_twoLines = std::any_of(m_rows.cbegin(), m_rows.cend(), [](const ActionRow &row) { return !row.second.isEmpty(); });
    endResetModel();
}

int ActionRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ActionRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ActionRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.first;
    case Qt::AccessibleTextRole:
        return row.second.isEmpty() ? row.first : row.first + QStringLiteral(", ") + row.second;
    case Qt::ToolTipRole:
        return PlainText::toolTip(row.first);
    case Qt::DecorationRole:
        return row.icon.isNull() ? QVariant() : QVariant(row.icon);
    case SecondLineRole:
        return row.second;
    case CopyRole:
        return row.copy.isEmpty() ? row.first : row.copy;
    default:
        return {};
    }
}

RowActionList::RowActionList(QList<RowAction> actions, QWidget *parent)
    : QListView(parent), m_actions(std::move(actions)), m_rows(new ActionRowModel(this)), m_firstLineFont(font())
{
    HomeStyle::makePageList(this);
    setUniformItemSizes(true);
    setItemDelegate(new RowActionDelegate(this));
    setModel(m_rows);
    // After a reset a remembered row number may mean another row, so a press begun before it must
    // not fire. The number of rows and their height may have changed too, hence the new geometry.
    connect(m_rows, &QAbstractItemModel::modelReset, this, [this] {
        m_pressed = {-1, QString()};
        updateGeometry();
    });
    followLanguage(this, [this] { measureButtons(); });
}

void RowActionList::setSeparators(Separators separators)
{
    m_separators = separators;
    viewport()->update();
}

void RowActionList::setFirstLineFont(const QFont &font)
{
    m_firstLineFont = font;
    // The buttons don't use this font, but the row height does; measureButtons also ends with the
    // geometry update and repaint that a new height needs.
    measureButtons();
}

void RowActionList::setEnabledTest(std::function<bool(const QString &, int)> test)
{
    m_enabled = std::move(test);
    refreshActions();
}

// Results of the enabled test are not stored: painting, clicks, keys and menus ask it each time.
// When its outcome changes, a repaint is therefore enough.
void RowActionList::refreshActions()
{
    viewport()->update();
}

bool RowActionList::actionEnabled(const QString &id, int row) const
{
    return !m_enabled || m_enabled(id, row);
}

void RowActionList::trigger(const QString &id, int row)
{
    // The range is checked first, so from here the enabled test is not asked about a row that
    // doesn't exist.
    if (row < 0 || row >= m_rows->rowCount() || !actionEnabled(id, row))
        return;
    Q_EMIT triggered(id, row);
}

int RowActionList::rowHeight() const
{
    const int text = QFontMetrics(m_firstLineFont).height()
        + (m_rows->twoLines() ? lineGap + QFontMetrics(secondLineFont(this)).height() : 0);
    // The taller of text and buttons decides: 16 pixels of text beside a 24 pixel button give 24 +
    // 12 = 36.
    return std::max(text, m_buttonHeight) + 2 * rowPadding;
}

QRect RowActionList::buttonRect(int row, const QString &id) const
{
    // The result is in viewport coordinates, as mouse positions are. An unknown row or id gives a
    // null rectangle, which contains no point.
    const QRect area = visualRect(m_rows->index(row));
    if (!area.isValid())
        return {};
    int right = area.right() + 1;
    for (qsizetype i = m_actions.size() - 1; i >= 0; --i) {
        const int width = m_buttonWidths.value(i);
        const QRect rect(right - width, area.top() + (area.height() - m_buttonHeight) / 2, width, m_buttonHeight);
        // The first match from the end wins, so ids must differ within one list for each button to
        // have its own place.
        if (m_actions.at(i).id == id)
            return rect;
        right -= width + buttonGap;
    }
    return {};
}

QSize RowActionList::sizeHint() const
{
    // The height covers all rows, and as the minimum is the same, a layout is asked not to squeeze
    // the list. Five rows of 36 with a frame of 1 give 182; an empty list gives just the frame.
    return {200, int(m_rows->rowCount()) * rowHeight() + 2 * frameWidth()};
}

QSize RowActionList::minimumSizeHint() const
{
    return sizeHint();
}

void RowActionList::measureButtons()
{
    // Widths are stored in the order of m_actions and looked up by index, so the list is rebuilt
    // whole. The tallest button sets the height for all.
    m_buttonWidths.clear();
    m_buttonHeight = 0;
    for (const RowAction &action : std::as_const(m_actions)) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.text = L(action.text);
        const QSize text = fontMetrics().size(Qt::TextShowMnemonic, option.text);
        const QSize size = style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this);
        m_buttonWidths << size.width();
        m_buttonHeight = std::max(m_buttonHeight, size.height());
    }
    updateGeometry();
    viewport()->update();
}

std::pair<int, QString> RowActionList::actionAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {-1, QString()};
    for (const RowAction &action : m_actions) {
        if (buttonRect(index.row(), action.id).contains(point))
            return {index.row(), action.id};
    }
    return {-1, QString()};
}

void RowActionList::keyPressEvent(QKeyEvent *event)
{
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    // Copy is tested before the actions, so it wins over an action given the same key.
    if (row >= 0 && event->matches(QKeySequence::Copy)) {
        QApplication::clipboard()->setText(currentIndex().data(ActionRowModel::CopyRole).toString());
        return;
    }
    if (row >= 0) {
        QKeyCombination pressed = event->keyCombination();
        // The keypad's Enter does what Return does.
        if (pressed.key() == Qt::Key_Enter)
            pressed = QKeyCombination(pressed.keyboardModifiers() & ~Qt::KeypadModifier, Qt::Key_Return);
        for (const RowAction &action : std::as_const(m_actions)) {
            if (!action.key.isEmpty() && action.key[0] == pressed) {
                // The key is used up even when the action is disabled, so the view doesn't also
                // act on it.
                trigger(action.id, row);
                return;
            }
        }
    }
    QListView::keyPressEvent(event);
}

void RowActionList::mousePressEvent(QMouseEvent *event)
{
    const auto hit = actionAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && hit.first >= 0) {
        // A press on a button makes its row current even if the button is disabled, and is kept
        // from the view's own press handling.
        setCurrentIndex(m_rows->index(hit.first));
        if (actionEnabled(hit.second, hit.first)) {
            m_pressed = hit;
            viewport()->update();
        }
        return;
    }
    QListView::mousePressEvent(event);
}

void RowActionList::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressed.first >= 0 && event->button() == Qt::LeftButton) {
        // The press is copied and cleared before trigger runs, as a receiver may replace the rows,
        // and the reset overwrites m_pressed. Releasing anywhere but on the button that was
        // pressed cancels the click.
        const auto pressed = m_pressed;
        m_pressed = {-1, QString()};
        viewport()->update();
        if (actionAt(event->position().toPoint()) == pressed)
            trigger(pressed.second, pressed.first);
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void RowActionList::contextMenuEvent(QContextMenuEvent *event)
{
    const bool byMouse = event->reason() == QContextMenuEvent::Mouse;
    // A menu opened from the keyboard belongs to the current row, wherever the mouse is.
    const QModelIndex index = byMouse ? indexAt(event->pos()) : currentIndex();
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    const int row = index.row();
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const RowAction &action : std::as_const(m_actions)) {
        QAction *entry = menu->addAction(HomeStyle::noMnemonic(L(action.text)));
        entry->setObjectName(action.id);
        entry->setShortcut(action.key);
        entry->setEnabled(actionEnabled(action.id, row));
        // The id and row are captured by value, since the menu outlives this call. The action may
        // become disabled while the menu is open; trigger asks again.
        connect(entry, &QAction::triggered, this, [this, id = action.id, row] { trigger(id, row); });
    }
    // A changed list makes the row number stale: the menu goes with it.
    connect(m_rows, &QAbstractItemModel::modelReset, menu, &QMenu::close);
    const QPoint at = byMouse ? event->globalPos() : viewport()->mapToGlobal(visualRect(index).center());
    menu->popup(at);
}

void RowActionList::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    updateGeometry();
}
