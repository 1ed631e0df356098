/*
 * Turns a list of device entries into painted rows and turns keys and clicks on them into
 * row-number signals. The model holds the entries and one flag for whether actions may be used;
 * the delegate reads both straight from the model and draws icon, text and controls without child
 * widgets. Since those controls exist only as paint, zoneRect() gives their place both to the
 * delegate and to the hit test in zoneAt(), which keeps a click in line with what is drawn. The
 * view acts on nothing itself except copying a name: whoever receives its signals must check that
 * the action is allowed.
 */
#include "DeviceFileList.h"

#include "AppIcons.h"
#include "Capacity.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "PlainText.h"
#include "RowPainter.h"
#include "ShownName.h"

#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>

namespace {

// Pixel sizes shared by paint() and zoneRect(). The column header in DeviceFilesView.cpp repeats
// them as plain numbers (6 + 18 + 8, 90, 135 + 24 + 4), so a change here has to be made there too.
constexpr int padding = 6;
constexpr int gap = 8;
constexpr int rowIconSize = 18;
constexpr int sizeWidth = 90;
constexpr int modifiedWidth = 135;
constexpr int menuWidth = 24;

// The words are fixed and untranslated because data() compares them and hands them out as
// KindRole. An entry flagged as both directory and link counts as a folder.
QString kind(const DeviceFile &file)
{
    if (file.directory)
        return QStringLiteral("folder");
    return file.symbolicLink ? QStringLiteral("link") : QStringLiteral("file");
}

// Looked up once: finding a themed icon searches the icon theme on disk.
const QIcon &icon(const QString &symbol)
{
    static QHash<QString, QIcon> icons;
    auto found = icons.find(symbol);
    if (found == icons.end())
        found = icons.insert(symbol, AppIcons::icon(symbol));
    // The reference points into the hash, and a later insert can move the entries, so use it
    // before looking up another symbol.
    return *found;
}

const QIcon &icon(const DeviceFile &file)
{
    if (file.directory)
        return icon(QStringLiteral("folder.fill"));
    return icon(file.symbolicLink ? QStringLiteral("link") : QStringLiteral("doc.fill"));
}

// A name shown on one line: line breaks and tabs would break the row apart,
// bidi controls could make it read as another name.
QString oneLine(const QString &name)
{
    QString text = ShownName::visible(name);
    for (QChar &c : text) {
        // Swaps one character for one, so the length stays the same. It changes the local copy;
        // the entry keeps its real name.
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = QChar(0x2423);
    }
    return text;
}

QString downloadText()
{
    return L(QStringLiteral("Download"));
}

// Measured from the translated label, so the button grows with the language but is at least 80
// wide: a 50 pixel label gives 80, a 70 pixel one 94.
int buttonWidth(const QFont &font)
{
    return std::max(80, QFontMetrics(font).horizontalAdvance(downloadText()) + 24);
}

class RowDelegate : public QStyledItemDelegate
{
public:
    // The view is the parent and so deletes the delegate; m_view stays valid as long as the
    // delegate lives.
    explicit RowDelegate(DeviceFileListView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {m_view->viewport()->width(), m_view->rowHeight()};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const DeviceFileListModel *model = m_view->fileModel();
        const DeviceFile &file = model->file(index.row());
        const QRect area = option.rect;
        RowPainter row(painter, option);
        row.selection(m_view->hasFocus() ? 0.22 : 0.12);
        const bool enabled = model->actionsEnabled();

        // Centred by the spare height: in a row 28 high the 18 pixel icon starts 5 pixels down.
        const QRect iconRect(area.left() + padding, area.top() + (area.height() - rowIconSize) / 2, rowIconSize, rowIconSize);
        icon(file).paint(painter, iconRect);
        const int left = iconRect.right() + gap;
        const QFont caption = HomeStyle::font(HomeStyle::Font::Caption, option.font);

        // The columns are placed from the right edge inwards and the name gets what is left. In a
        // row from x 0 to 599 the menu starts at 570, the date at 431 and the size at 333; the
        // name runs from 31 for 294 pixels.
        if (m_view->layout() == DeviceFileListView::Layout::Browser) {
            const QRect menu = m_view->zoneRect(area, DeviceFileListView::Zone::Menu);
            const QRect modified(menu.left() - 4 - modifiedWidth, area.top(), modifiedWidth, area.height());
            const QRect size(modified.left() - gap - sizeWidth, area.top(), sizeWidth, area.height());
            const QRect name(left, area.top(), std::max(20, size.left() - gap - left), area.height());
            row.line(name, oneLine(file.name()), option.font,
                     file.directory && enabled ? HomeStyle::accent(m_view) : row.text(), Qt::ElideMiddle);
            row.line(size, DeviceFileListModel::sizeText(file), caption, row.text(), Qt::ElideLeft, Qt::AlignRight);
            row.line(modified.adjusted(gap, 0, 0, 0), DeviceFileListModel::modifiedText(file), caption,
                     row.secondary());
            // Trims the full-height menu zone to a strip 16 high. The clickable area stays the
            // larger zone.
            const QRect ellipsis = menu.adjusted(2, (menu.height() - 16) / 2, -2, -(menu.height() - 16) / 2);
            icon(QStringLiteral("ellipsis"))
                .paint(painter, ellipsis, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        } else {
            const QRect button = m_view->zoneRect(area, DeviceFileListView::Zone::Button);
            const QRect size(button.left() - gap - sizeWidth, area.top(), sizeWidth, area.height());
            const int width = std::max(20, size.left() - gap - left);
            const QFontMetrics nameMetrics(option.font);
            const QFontMetrics captionMetrics(caption);
            // Centres name and path as one block: with lines of 17 and 14 pixels in a row of 41,
            // the name starts at 5 and the path at 22.
            const int top = area.top() + (area.height() - nameMetrics.height() - captionMetrics.height()) / 2;
            row.line(QRect(left, top, width, nameMetrics.height()), oneLine(file.name()), option.font, row.text(),
                     Qt::ElideMiddle);
            row.line(QRect(left, top + nameMetrics.height(), width, captionMetrics.height()), oneLine(file.path),
                     caption, row.secondary(), Qt::ElideMiddle);
            row.line(size, DeviceFileListModel::sizeText(file), caption, row.secondary(), Qt::ElideLeft,
                     Qt::AlignRight);
            // Folders and links get a disabled button. That is only its look: the view still emits
            // openRequested for a click on it.
            row.button(m_view, button, downloadText(), enabled && !file.directory && !file.symbolicLink);
        }

        // A divider under every row but the last.
        if (index.row() + 1 < model->rowCount())
            row.divider(area);
    }

private:
    DeviceFileListView *m_view;
};

}

// --- Model -------------------------------------------------------------------------

void DeviceFileListModel::setFiles(const QList<DeviceFile> &files, qsizetype limit)
{
    beginResetModel();
    // A limit of 0 shows nothing, and one above the size shows everything. The reset also clears
    // the view's current row and selection.
    m_files = limit >= 0 && files.size() > limit ? files.first(limit) : files;
    endResetModel();
}

// Called on every change of the busy state or device, so an unchanged value returns early and
// spares a repaint. A real change reports all rows, because the flag alters how each is painted.
void DeviceFileListModel::setActionsEnabled(bool enabled)
{
    if (m_actionsEnabled == enabled)
        return;
    m_actionsEnabled = enabled;
    if (!m_files.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_files.size()) - 1));
}

int DeviceFileListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

QString DeviceFileListModel::sizeText(const DeviceFile &file)
{
    return file.directory ? QStringLiteral("—") : Capacity::formatted(file.size);
}

QString DeviceFileListModel::modifiedText(const DeviceFile &file)
{
    // The locale is read at each call and the text is not stored, so a repaint is enough to show a
    // new date format.
    return QLocale().toString(file.modified.toLocalTime(), QLocale::ShortFormat);
}

QVariant DeviceFileListModel::data(const QModelIndex &index, int role) const
{
    // An index kept from before a shorter list was set can point past the end.
    if (!index.isValid() || index.row() >= m_files.size())
        return {};
    const DeviceFile &file = m_files.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return ShownName::visible(file.name());
    case Qt::AccessibleDescriptionRole:
        return L(kind(file) == QLatin1String("folder") ? QStringLiteral("Folder")
                 : kind(file) == QLatin1String("link") ? QStringLiteral("Link")
                                                        : QStringLiteral("File"))
            + QStringLiteral(", ") + sizeText(file) + QStringLiteral(", ") + modifiedText(file);
    case Qt::ToolTipRole:
        // Escaped: a tooltip that looks like markup is taken for rich text.
        return PlainText::toolTip(ShownName::visible(file.path));
    // The raw path for use by code; the tooltip shows the same path made visible and escaped.
    case PathRole:
        return file.path;
    case SizeTextRole:
        return sizeText(file);
    case ModifiedTextRole:
        return modifiedText(file);
    case KindRole:
        return kind(file);
    default:
        return {};
    }
}

// --- View --------------------------------------------------------------------------

DeviceFileListView::DeviceFileListView(Layout layout, DeviceFileListModel *model, QWidget *parent)
    : QListView(parent), m_model(model), m_layout(layout)
{
    setModel(model);
    // setItemDelegate() does not take ownership; the parent given to the delegate does.
    setItemDelegate(new RowDelegate(this));
    // Lets the view measure one row and use that height for all, so rowHeight() must not depend on
    // the entry.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setMouseTracking(true);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        const QModelIndex index = indexAt(point);
        if (!index.isValid())
            return;
        // A right click makes its row current first, so the highlighted row is the one the menu
        // acts on.
        setCurrentIndex(index);
        Q_EMIT menuRequested(index.row(), viewport()->mapToGlobal(point));
    });
}

// Text height plus 10, with a minimum per layout. In Browser a 16 pixel font gives 28 and a 22
// pixel font 32.
int DeviceFileListView::rowHeight() const
{
    const QFontMetrics metrics(font());
    if (m_layout == Layout::Browser)
        return std::max(28, metrics.height() + 10);
    const QFontMetrics small(HomeStyle::font(HomeStyle::Font::Caption, font()));
    return std::max(40, metrics.height() + small.height() + 10);
}

QRect DeviceFileListView::zoneRect(const QRect &rowRect, Zone zone) const
{
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 wherever a left edge is
    // worked out from it below.
    const int right = rowRect.right() - padding;
    if (m_layout == Layout::Browser) {
        const QRect menu(right - menuWidth + 1, rowRect.top(), menuWidth, rowRect.height());
        if (zone == Zone::Menu)
            return menu;
        // Repeats the column sums of paint(); if a column is added or resized there, this has to
        // follow or the clickable area drifts from the name.
        if (zone == Zone::Name) {
            const int left = rowRect.left() + padding + rowIconSize + gap;
            const int sizeLeft = menu.left() - 4 - modifiedWidth - gap - sizeWidth;
            return QRect(left, rowRect.top(), std::max(20, sizeLeft - gap - left), rowRect.height());
        }
        // A zone the layout does not have is an empty rectangle. It contains no point, so zoneAt()
        // can try every zone in both layouts.
        return {};
    }
    if (zone != Zone::Button)
        return {};
    const int width = buttonWidth(font());
    const int height = std::min(rowRect.height() - 8, QFontMetrics(font()).height() + 10);
    return QRect(right - width + 1, rowRect.top() + (rowRect.height() - height) / 2, width, height);
}

DeviceFileListView::Zone DeviceFileListView::zoneAt(const QRect &rowRect, const QPoint &point,
                                                    const QModelIndex &index) const
{
    if (!index.isValid())
        return Zone::None;
    // Menu comes first because the name's 20 pixel minimum can reach under it in a very narrow
    // row; the menu then wins.
    for (const Zone zone : {Zone::Menu, Zone::Button, Zone::Name}) {
        if (zoneRect(rowRect, zone).contains(point))
            return zone;
    }
    return Zone::None;
}

// Keys handled here return without reaching the base class, so it does not act on them a second
// time. With no current row, or F10 without Shift, the base class gets the event.
void DeviceFileListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex index = currentIndex();
    if (index.isValid()) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Q_EMIT openRequested(index.row());
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            Q_EMIT deleteRequested(index.row());
            return;
        case Qt::Key_Menu:
            Q_EMIT menuRequested(index.row(), viewport()->mapToGlobal(visualRect(index).center()));
            return;
        case Qt::Key_F10:
            if (event->modifiers() & Qt::ShiftModifier) {
                Q_EMIT menuRequested(index.row(), viewport()->mapToGlobal(visualRect(index).center()));
                return;
            }
            break;
        default:
            if (event->matches(QKeySequence::Copy)) {
                // Copies the real name. The base class would copy the display text, which has gone
                // through ShownName::visible().
                QApplication::clipboard()->setText(m_model->file(index.row()).name());
                return;
            }
        }
    }
    QListView::keyPressEvent(event);
}

void DeviceFileListView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class finishes its selection handling before a request goes out, since the receiver
    // may reload the list.
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid())
        return;
    const Zone zone = zoneAt(visualRect(index), event->position().toPoint(), index);
    if (zone == Zone::Menu) {
        const QRect menu = zoneRect(visualRect(index), Zone::Menu);
        Q_EMIT menuRequested(index.row(), viewport()->mapToGlobal(menu.bottomLeft()));
    } else if (zone == Zone::Button || (zone == Zone::Name && m_model->file(index.row()).directory)) {
        // The result's Download button; a folder's name opens it, as a button would.
        Q_EMIT openRequested(index.row());
    }
}

// In Browser a double click anywhere on a row opens it. In Results openRequested stands for the
// Download button, so a double click elsewhere on the row must not send it.
void DeviceFileListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && m_layout == Layout::Browser)
        Q_EMIT openRequested(index.row());
    else
        QListView::mouseDoubleClickEvent(event);
}
