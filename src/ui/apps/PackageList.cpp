/*
 * Shows the installed packages as a searchable list whose rows carry their own painted buttons.
 * PackageListModel copies the package IDs from the app model and answers per-row questions,
 * PackageFilterModel narrows them by type and search text, and PackageRowDelegate paints each row
 * and turns clicks into actions. The delegate's button geometry is the shared reference: painting,
 * hit testing, the context menu and the keyboard all ask buttonRects which actions a row offers.
 * Nothing is carried out here; the delegate and the view emit triggered with a package ID and an
 * action.
 */
#include "PackageList.h"

#include "AppIcons.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "HomeStyle.h"
#include "RowPainter.h"
#include "ShownName.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>

using PackageList::Action;

namespace {

// Row measurements in logical pixels. Painting and hit testing both build on them, so a changed
// value moves the visible controls and their click areas together.
constexpr int padding = 6;
constexpr int pickSize = 20;
constexpr int symbolSize = 24;
constexpr int gap = 8;
constexpr int buttonGap = 6;
constexpr int lineGap = 1;

QFont nameFont(const QFont &base)
{
    return HomeStyle::font(HomeStyle::Font::Headline, base);
}

// The system's fixed-width font is looked up on the first call and then kept, because every row
// asks for it while painting and measuring.
QFont idFont()
{
    static const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return font;
}

QFont typeFont(const QFont &base)
{
    return HomeStyle::font(HomeStyle::Font::Caption, base);
}

QString typeText(bool system)
{
    return L(system ? QStringLiteral("System App") : QStringLiteral("User App"));
}

}

// These are keys as well as English titles: filterAcceptsRow compares them literally, so they must
// stay untranslated here and match the strings there. All has no test of its own and therefore
// lets every type through.
QStringList PackageList::filters()
{
    return {QStringLiteral("All"), QStringLiteral("User"), QStringLiteral("System"), QStringLiteral("Disabled"),
            QStringLiteral("Enabled")};
}

// --- List model -------------------------------------------------------------------------

PackageListModel::PackageListModel(AppModel *model, QObject *parent) : QAbstractListModel(parent), m_model(model)
{
    // Only a new package list resets the model. The other signals change how existing rows look,
    // and reporting them as data changes keeps the view's current row and scroll position.
    connect(model, &AppModel::packagesChanged, this, &PackageListModel::reload);
    connect(model, &AppModel::appNamesChanged, this, &PackageListModel::namesChanged);
    connect(model, &AppModel::systemPackagesChanged, this, &PackageListModel::allRowsChanged);
    connect(model, &AppModel::frozenPackagesChanged, this, &PackageListModel::allRowsChanged);
    m_names = model->appNames();
    reload();
}

// Takes a fresh copy of the IDs and rebuilds the map from ID to row between the reset calls, so
// views never see the two disagree. Picked marks are stored by ID and not touched here, so they
// stay with their packages when the rows move.
void PackageListModel::reload()
{
    beginResetModel();
    m_ids = m_model->packages();
    m_rows.clear();
    m_rows.reserve(m_ids.size());
    for (int row = 0; row < m_ids.size(); ++row)
        m_rows.insert(m_ids.at(row), row);
    m_names = m_model->appNames();
    endResetModel();
}

// A new name changes its row alone; the lookup adds names one at a time.
void PackageListModel::namesChanged()
{
    const QMap<QString, QString> names = m_model->appNames();
    // Fewer names than before means some were removed, which the walk below does not look for, so
    // every row is refreshed instead.
    if (names.size() < m_names.size()) {
        m_names = names;
        allRowsChanged();
        return;
    }
    QStringList changed;
    // Both maps are sorted by key, so one pass over the two finds new and altered names. With old
    // a, c and new a, b, c, the old iterator has moved on to c when b is examined, the keys
    // differ, and only b is reported.
    auto old = m_names.constBegin();
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        while (old != m_names.constEnd() && old.key() < it.key())
            ++old;
        if (old == m_names.constEnd() || old.key() != it.key() || old.value() != it.value())
            changed << it.key();
    }
    // Stored before any signal goes out, so that slots reading the model already meet the new
    // names.
    m_names = names;
    for (const QString &id : std::as_const(changed))
        rowChanged(id);
}

void PackageListModel::allRowsChanged()
{
    // An empty list has no valid first or last index to report; the last row would come out as -1.
    if (!m_ids.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1));
}

void PackageListModel::rowChanged(const QString &id)
{
    // The ID may belong to a package that is not listed, for instance a name known for something
    // since removed; then there is no row to refresh.
    const auto row = m_rows.constFind(id);
    if (row != m_rows.constEnd())
        Q_EMIT dataChanged(index(*row), index(*row));
}

// The row has to be a valid source row, as at() does not tolerate one out of range. Rows of the
// filter model must be mapped first.
bool PackageListModel::isSystem(int row) const
{
    return m_model->systemPackages().contains(m_ids.at(row));
}

bool PackageListModel::isFrozen(int row) const
{
    return m_model->frozenPackages().contains(m_ids.at(row));
}

int PackageListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows, so a valid parent reports none.
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant PackageListModel::data(const QModelIndex &index, int role) const
{
    // Anything outside the current list gets an empty value rather than an out-of-range access.
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    const int row = index.row();
    const QString &id = m_ids.at(row);
    switch (role) {
    case Qt::DisplayRole:
    case PackageList::IdRole:
        return id;
    case PackageList::NameRole:
        return name(row);
    case PackageList::SystemRole:
        return isSystem(row);
    case PackageList::FrozenRole:
        return isFrozen(row);
    case PackageList::PickedRole:
        return m_picked.contains(id);
    // Screen readers hear the name and then the ID, as in "Clock, com.example.clock", or the ID
    // alone when there is no name.
    case Qt::AccessibleTextRole: {
        const QString label = ShownName::visible(name(row));
        return label.isEmpty() ? id : label + QStringLiteral(", ") + ShownName::visible(id);
    }
    // Puts into words what a row shows by colour, icon and tick, for example "User App · Disabled
    // · selected" in the interface language.
    case Qt::AccessibleDescriptionRole: {
        QStringList parts{typeText(isSystem(row))};
        if (isFrozen(row))
            parts << L(QStringLiteral("Disabled"));
        if (m_picked.contains(id))
            parts << L(QStringLiteral("selected"));
        return parts.join(QStringLiteral(" · "));
    }
    default:
        return {};
    }
}

void PackageListModel::setPicked(const QSet<QString> &picked)
{
    // An unchanged set returns early and saves a repaint of the whole list.
    if (picked == m_picked)
        return;
    m_picked = picked;
    allRowsChanged();
}

// The ID is taken by value because a caller may pass a reference to the very element stored in
// m_picked, which remove would destroy before rowChanged uses it.
void PackageListModel::togglePicked(QString id)
{
    // remove reports whether the ID was present, so one lookup decides between unmarking and
    // marking.
    if (!m_picked.remove(id))
        m_picked.insert(id);
    rowChanged(id);
}

// --- Filter -------------------------------------------------------------------------------

PackageFilterModel::PackageFilterModel(PackageListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), m_source(source)
{
    setSourceModel(source);
}

void PackageFilterModel::setType(const QString &type)
{
    // Filtering runs over every package, so setting the same type again does nothing.
    if (type == m_type)
        return;
    m_type = type;
    invalidateFilter();
}

void PackageFilterModel::setSearch(const QString &search)
{
    if (search == m_search)
        return;
    m_search = search;
    invalidateFilter();
}

// Lists the IDs that pass the filter, in view order. Each proxy row is mapped back first, because
// row 0 here may be row 7 of the source.
QStringList PackageFilterModel::shown() const
{
    QStringList ids;
    ids.reserve(rowCount());
    for (int row = 0; row < rowCount(); ++row)
        ids << m_source->id(mapToSource(index(row, 0)).row());
    return ids;
}

// A row must pass the type test and then the search. The search ignores letter case and accepts a
// match in either the ID or the name, so a package without a known name can still be found by its
// ID.
bool PackageFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    if (m_type == QLatin1String("System") && !m_source->isSystem(sourceRow))
        return false;
    if (m_type == QLatin1String("User") && m_source->isSystem(sourceRow))
        return false;
    if (m_type == QLatin1String("Disabled") && !m_source->isFrozen(sourceRow))
        return false;
    if (m_type == QLatin1String("Enabled") && m_source->isFrozen(sourceRow))
        return false;
    if (m_search.isEmpty() || m_source->id(sourceRow).contains(m_search, Qt::CaseInsensitive))
        return true;
    const QString name = m_source->name(sourceRow);
    return !name.isEmpty() && name.contains(m_search, Qt::CaseInsensitive);
}

// --- Row delegate --------------------------------------------------------------------------

PackageRowDelegate::PackageRowDelegate(Buttons buttons, Enabled enabled, QObject *parent)
    : QStyledItemDelegate(parent),
      m_buttons(buttons),
      m_enabled(std::move(enabled)),
      // Looked up once: a theme lookup per row and paint would cost more than the row.
      m_pickedIcon(AppIcons::icon(QStringLiteral("checkmark.circle.fill"))),
      m_unpickedIcon(AppIcons::icon(QStringLiteral("circle"))),
      m_appIcon(AppIcons::icon(QStringLiteral("app.dashed"))),
      m_disabledIcon(AppIcons::icon(QStringLiteral("snowflake")))
{
}

// The taller of the text block and a button, plus padding above and below. With font heights of
// 20, 16 and 14 the text takes 50 + 2 = 52; a button in an 18-pixel font takes 30, so the row is
// 52 + 12 = 64. Three lines are always counted, even without a name, which keeps all rows equally
// high as the view's uniform item sizes require.
int PackageRowDelegate::rowHeight(const QFont &font) const
{
    const int text = QFontMetrics(nameFont(font)).height() + QFontMetrics(idFont()).height()
        + QFontMetrics(typeFont(font)).height() + 2 * lineGap;
    const int button = QFontMetrics(font).height() + 12;
    return std::max(text, button) + 2 * padding;
}

QSize PackageRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), rowHeight(option.font)};
}

QString PackageRowDelegate::buttonText(Action action, bool frozen)
{
    switch (action) {
    case Action::Copy:
        return L(QStringLiteral("Copy"));
    case Action::Freeze:
        // The label names what a click will do, so a frozen package offers Enable.
        return L(frozen ? QStringLiteral("Enable") : QStringLiteral("Disable"));
    case Action::Extract:
        return L(QStringLiteral("Extract"));
    case Action::Uninstall:
        return L(QStringLiteral("Uninstall"));
    case Action::Pick:
        break;
    }
    return {};
}

// Centred vertically at the left edge. Both paint and editorEvent use it, so the icon and its
// click area coincide.
QRect PackageRowDelegate::pickRect(const QRect &row) const
{
    return {row.left() + padding, row.center().y() - pickSize / 2, pickSize, pickSize};
}

// Lays the buttons out from the right edge inwards and returns them in that order, so the last
// entry is the leftmost button. paint takes the end of the text area from it, and menuFor reverses
// the order. Widths depend on the translated label, the font and the frozen state, so callers have
// to pass the option and index of the row in question.
QList<std::pair<Action, QRect>> PackageRowDelegate::buttonRects(const QStyleOptionViewItem &option,
                                                                const QModelIndex &index) const
{
    QList<Action> actions{Action::Copy, Action::Freeze};
    if (m_buttons.extract)
        actions << Action::Extract;
    if (m_buttons.uninstall)
        actions << Action::Uninstall;
    const bool frozen = index.data(PackageList::FrozenRole).toBool();
    const QFontMetrics metrics(option.font);
    const int height = metrics.height() + 10;
    const int top = option.rect.center().y() - height / 2;
    int right = option.rect.right() - padding;
    QList<std::pair<Action, QRect>> rects;
    for (auto it = actions.crbegin(); it != actions.crend(); ++it) {
        const int width = metrics.horizontalAdvance(buttonText(*it, frozen)) + 24;
        // QRect counts its right edge as part of the rectangle, hence the + 1. With right at 593
        // and a width of 80, the button covers 514 to 593, and the next one ends at 593 - 86 =
        // 507.
        rects.append({*it, QRect(right - width + 1, top, width, height)});
        right -= width + buttonGap;
    }
    return rects;
}

void PackageRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowPainter row(painter, option);
    const QRect area = option.rect;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    row.selection();
    row.focusFrame();
    const bool picked = index.data(PackageList::PickedRole).toBool();
    const bool frozen = index.data(PackageList::FrozenRole).toBool();
    const bool system = index.data(PackageList::SystemRole).toBool();
    const QString id = index.data(PackageList::IdRole).toString();
    const QString name = index.data(PackageList::NameRole).toString();

    const QRect pick = pickRect(area);
    (picked ? m_pickedIcon : m_unpickedIcon).paint(painter, pick);
    const QRect symbol(pick.right() + gap, area.center().y() - symbolSize / 2, symbolSize, symbolSize);
    m_appIcon.paint(painter, symbol);

    const auto buttons = buttonRects(option, index);
    const int textLeft = symbol.right() + gap + 2;
    // The text ends a gap before the leftmost button. In a very narrow list this could go
    // negative, so the width below never drops under 20.
    const int textRight = (buttons.isEmpty() ? area.right() : buttons.last().second.left()) - gap;
    const int width = std::max(20, textRight - textLeft);

    const QFont nameF = nameFont(option.font);
    const QFont typeF = typeFont(option.font);
    const QFontMetrics nameMetrics(nameF);
    const QFontMetrics idMetrics(idFont());
    const QFontMetrics typeMetrics(typeF);
    // Without a name only two lines are counted, so the ID and type are centred together instead
    // of leaving a hole above them.
    const int textHeight = (name.isEmpty() ? 0 : nameMetrics.height() + lineGap) + idMetrics.height() + lineGap
        + typeMetrics.height();
    int y = area.center().y() - textHeight / 2;
    // Outside text: shown as it is, a table key exactly excepted, its direction
    // controls as visible markers (a label cannot reverse itself). A line
    // holds one line of text: a newline is a blank, a long label is elided.
    if (!name.isEmpty()) {
        row.line(QRect(textLeft, y, width, nameMetrics.height()), ShownName::visible(LExact(name)), nameF, row.text());
        y += nameMetrics.height() + lineGap;
    }
    // Elided in the middle, because package IDs often share their beginning and differ at the end.
    row.line(QRect(textLeft, y, width, idMetrics.height()), ShownName::visible(LExact(id)), idFont(), row.text(),
             Qt::ElideMiddle);
    y += idMetrics.height() + lineGap;
    const QString type = typeText(system);
    row.line(QRect(textLeft, y, width, typeMetrics.height()), type, typeF, row.secondary(), Qt::ElideNone);
    // The snowflake and its word follow the type on the same line, starting where the measured
    // type text ends. The width is clamped at 0 for rows where the text area is already used up.
    if (frozen) {
        int x = textLeft + typeMetrics.horizontalAdvance(type) + gap;
        const int iconSize = typeMetrics.height();
        m_disabledIcon.paint(painter, QRect(x, y, iconSize, iconSize));
        x += iconSize + 3;
        row.line(QRect(x, y, std::max(0, textLeft + width - x), typeMetrics.height()), L(QStringLiteral("Disabled")),
                 typeF, HomeStyle::blue, Qt::ElideNone);
    }

    painter->setFont(option.font);
    for (const auto &[action, rect] : buttons)
        painter->drawPixmap(rect.topLeft(), buttonPixmap(action, frozen, rect.size(), option, style));

    // The last row gets no divider. The count comes from the index's own model, so with a filter
    // in place it is the last visible row that matters.
    if (index.row() + 1 < index.model()->rowCount())
        row.divider(area, 0.12, textLeft);
}

// Every row shows the same few buttons: each look is drawn by the style once and
// kept, so a screenful of rows paints in a fraction of the time.
QPixmap PackageRowDelegate::buttonPixmap(Action action, bool frozen, const QSize &size,
                                         const QStyleOptionViewItem &option, QStyle *style) const
{
    const bool enabled = m_enabled(action);
    const QString text = buttonText(action, frozen);
    const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    // The key lists values that alter the drawing; the label also covers language and frozen
    // state. A new input that changes the look has to be added here, or a cached button with the
    // old look is returned.
    const QString key = QStringLiteral("nerav-row-button:%1:%2:%3x%4:%5:%6:%7:%8")
                            .arg(text)
                            .arg(int(action))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(enabled)
                            .arg(option.palette.cacheKey())
                            .arg(option.font.key())
                            .arg(ratio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // The pixmap is sized in device pixels and then told its ratio, so the drawing below can stay
    // in logical ones. A button of 80 by 28 at ratio 1.5 gets 120 by 42 real pixels and stays
    // sharp.
    pixmap = QPixmap((QSizeF(size) * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, and the style may leave the corners unpainted, so it
    // is cleared to let the row show through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setFont(option.font);
    const QStyleOptionButton button = RowPainter::buttonOption(QRect(QPoint(0, 0), size), text, option.palette,
                                                               option.font, enabled, false,
                                                               action == Action::Uninstall);
    style->drawControl(QStyle::CE_PushButton, &button, &painter, option.widget);
    // The painter must release the pixmap before it is shared with the cache.
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Turns left clicks on the painted controls into triggered signals, since the buttons are not
// widgets. Returning false leaves the event to the view, so a click beside the controls still
// selects the row.
bool PackageRowDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                     const QModelIndex &index)
{
    if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonPress
        && event->type() != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint point = mouse->position().toPoint();
    std::optional<Action> hit;
    if (pickRect(option.rect).contains(point))
        hit = Action::Pick;
    // The rectangles are computed again from the row's current state, so they agree with what
    // paint draws for the same option.
    for (const auto &[action, rect] : buttonRects(option, index)) {
        if (rect.contains(point))
            hit = action;
    }
    if (!hit)
        return false;
    // The press and double click on a control are taken too, so they neither
    // start a drag nor act twice.
    if (event->type() == QEvent::MouseButtonRelease && (*hit == Action::Pick || m_enabled(*hit)))
        Q_EMIT triggered(index.data(PackageList::IdRole).toString(), *hit);
    return true;
}

// --- View ------------------------------------------------------------------------------------

PackageListView::PackageListView(QWidget *parent) : QListView(parent)
{
    // Lets the view measure one row and use that height for all, which matters with hundreds of
    // packages.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(false);
}

// Gives null when the installed delegate is of another class. menuFor and keyPressEvent rely on
// the result, so a PackageRowDelegate has to be set before either runs.
PackageRowDelegate *PackageListView::rowDelegate() const
{
    return qobject_cast<PackageRowDelegate *>(itemDelegate());
}

// Emits for the current row without asking whether the action is enabled; keyPressEvent makes that
// check before calling.
void PackageListView::actOnCurrent(Action action)
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return;
    Q_EMIT triggered(index.data(PackageList::IdRole).toString(), action);
}

// Builds the menu without showing it, leaving its placement and lifetime to the caller. An invalid
// index yields an empty menu.
QMenu *PackageListView::menuFor(const QModelIndex &index, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("packageMenu"));
    if (!index.isValid())
        return menu;
    const QString id = index.data(PackageList::IdRole).toString();
    const bool frozen = index.data(PackageList::FrozenRole).toBool();
    PackageRowDelegate *delegate = rowDelegate();
    const auto add = [&](Action action, const QString &text, const QKeySequence &keys) {
        QAction *item = menu->addAction(text);
        item->setShortcut(keys);
        item->setData(int(action));
        // The ID is captured instead of the index, because the list may be reset while the menu is
        // open and the row could then hold another package.
        connect(item, &QAction::triggered, this, [this, id, action] { Q_EMIT triggered(id, action); });
        return item;
    };
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    QList<Action> actions;
    // Only the actions are wanted here, not the rectangles. Prepending turns the right-to-left
    // order around, giving Copy, Disable or Enable, then Extract and Uninstall where the delegate
    // offers them.
    for (const auto &[action, rect] : delegate->buttonRects(option, index))
        actions.prepend(action);
    for (const Action action : std::as_const(actions)) {
        const QKeySequence keys = action == Action::Copy        ? QKeySequence(QKeySequence::Copy)
            : action == Action::Freeze                          ? QKeySequence(Qt::CTRL | Qt::Key_D)
            : action == Action::Extract                         ? QKeySequence(Qt::CTRL | Qt::Key_E)
                                                                : QKeySequence(Qt::Key_Delete);
        QAction *item = add(action, PackageRowDelegate::buttonText(action, frozen), keys);
        // Copy stays available in the menu whatever the delegate's enabled test says.
        item->setEnabled(action == Action::Copy || delegate->isEnabled(action));
    }
    menu->addSeparator();
    QAction *pick = add(Action::Pick, L(QStringLiteral("Select for batch operation")), QKeySequence(Qt::Key_Space));
    pick->setCheckable(true);
    pick->setChecked(index.data(PackageList::PickedRole).toBool());
    return menu;
}

void PackageListView::keyPressEvent(QKeyEvent *event)
{
    // Tells whether the current row offers the button at all, so that a shortcut cannot start an
    // action the list was set up without.
    const auto shown = [this](Action action) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(currentIndex());
        for (const auto &[candidate, rect] : rowDelegate()->buttonRects(option, currentIndex())) {
            if (candidate == action)
                return true;
        }
        return false;
    };
    std::optional<Action> action;
    // Modifiers are compared exactly, so Ctrl+Shift+D is not taken for Ctrl+D. The combinations
    // match the shortcuts displayed by menuFor and have to be changed in both places.
    if (event->matches(QKeySequence::Copy))
        action = Action::Copy;
    else if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier)
        action = Action::Pick;
    else if (event->key() == Qt::Key_D && event->modifiers() == Qt::ControlModifier)
        action = Action::Freeze;
    else if (event->key() == Qt::Key_E && event->modifiers() == Qt::ControlModifier)
        action = Action::Extract;
    else if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier)
        action = Action::Uninstall;
    // Other keys, such as the arrows, keep their usual list behaviour, and so do these keys when
    // no row is current.
    if (!action || !currentIndex().isValid()) {
        QListView::keyPressEvent(event);
        return;
    }
    // Accepted even if the action turns out to be unavailable, so the key press does not travel on
    // to a parent widget.
    event->accept();
    if (*action == Action::Pick || *action == Action::Copy || (shown(*action) && rowDelegate()->isEnabled(*action)))
        actOnCurrent(*action);
}

void PackageListView::contextMenuEvent(QContextMenuEvent *event)
{
    // A menu opened from the keyboard belongs to the current row, wherever the mouse happens to
    // be; one opened by mouse belongs to the row under the pointer.
    const QModelIndex index = event->reason() == QContextMenuEvent::Keyboard ? currentIndex()
                                                                              : indexAt(event->pos());
    if (!index.isValid())
        return;
    // The row becomes current first, so the highlighted row is the one the menu acts on.
    setCurrentIndex(index);
    QMenu *menu = menuFor(index, this);
    // popup returns at once while the menu is still open, so the menu has to delete itself on
    // closing; otherwise each opening would leave one behind as a child of the view.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Both positions are in viewport coordinates, as mapToGlobal below expects. From the keyboard
    // the menu opens at the row's lower left corner.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? visualRect(index).bottomLeft() : event->pos();
    menu->popup(viewport()->mapToGlobal(at));
}
