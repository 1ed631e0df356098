/*
 * Draws the rows of a LogLines model itself and keeps the newest line in view while the user stays
 * at the end. Each change of the rows arrives through rowsFollowed, which first refits the row
 * size to the widest line and then scrolls down if the view was at the end. The scroll bar's value
 * decides whether following is active. Font and viewport changes refit the rows as well, since
 * painting, hit testing and scrolling all rely on that common size.
 */
#include "LogLinesView.h"

#include "LogLines.h"
#include "Localized.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

namespace {
constexpr int textInset = 4;   // between a row's start and its text
constexpr int rowPadding = 12; // beside the widest line, for the selection's end
}

LogLinesView::LogLinesView(LogLines *lines, QWidget *parent) : QListView(parent), m_lines(lines)
{
    setModel(m_lines);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTextElideMode(Qt::ElideNone);
    setWordWrap(false);
    // All rows share one height, so the view need not measure each line of a long log.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Bars that are always present keep the viewport from changing size as they come and go, which
    // would in turn change the row width computed from it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(11);
    setFont(mono);
    updateRowSize();

    connect(m_lines, &LogLines::rowsFollowed, this, &LogLinesView::followRows);
    // Scrolling away from the end stops the following; scrolling back resumes it.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) { m_atEnd = value >= verticalScrollBar()->maximum(); });
    followLanguage(this, [this] { setAccessibleName(L(QStringLiteral("Device log"))); });
}

void LogLinesView::setPlaceholderText(const QString &text)
{
    if (text == m_placeholder)
        return;
    m_placeholder = text;
    viewport()->update();
}

QString LogLinesView::selectedText() const
{
    QModelIndexList chosen = selectionModel()->selectedRows();
    // The selection model gives no promise of row order, so rows are sorted to copy lines as they
    // appear in the log.
    std::sort(chosen.begin(), chosen.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList text;
    text.reserve(chosen.size());
    for (const QModelIndex &index : std::as_const(chosen))
        text << m_lines->line(index.row());
    return text.join(u'\n');
}

void LogLinesView::copySelection() const
{
    const QString text = selectedText();
    // With nothing selected the clipboard keeps its content.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void LogLinesView::keyPressEvent(QKeyEvent *event)
{
    // Handled before the base class, which would copy only the current item instead of all
    // selected rows.
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void LogLinesView::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    // popup returns at once, so the menu has to live on the heap and delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copy = menu->addAction(L(QStringLiteral("Copy")), this, &LogLinesView::copySelection);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(selectionModel()->hasSelection());
    menu->popup(event->globalPos());
}

// Only the rows in sight are drawn, as plain text: no item delegate and no
// style per row, so a redraw costs the same for a full log as for a short one.
void LogLinesView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    if (m_lines->rowCount() == 0) {
        if (m_placeholder.isEmpty())
            return;
        QColor colour = palette().color(QPalette::Text);
        colour.setAlphaF(0.5);
        painter.setPen(colour);
        painter.drawText(viewport()->rect().adjusted(textInset, 0, -textInset, 0),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_placeholder);
        return;
    }
    // Painting starts at the row under the top of the exposed area and stops below its bottom, so
    // rows outside it are not visited.
    const QModelIndex top = indexAt(QPoint(0, area.top()));
    if (!top.isValid())
        return;
    const QFontMetrics metrics(font());
    const QItemSelectionModel *selection = selectionModel();
    const QModelIndex current = currentIndex();
    const bool focused = hasFocus();
    for (int row = top.row(); row < m_lines->rowCount(); ++row) {
        const QModelIndex index = m_lines->index(row);
        const QRect rect = visualRect(index);
        if (rect.top() > area.bottom())
            break;
        const bool selected = selection->isSelected(index);
        if (selected)
            painter.fillRect(rect, palette().brush(focused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
        painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
        // drawText with a point expects the baseline. For a row 20 high with a font height of 16
        // and ascent of 12, that is 2 + 12 = 14 below the row's top.
        painter.drawText(QPoint(rect.left() + textInset, rect.top() + (rect.height() - metrics.height()) / 2 + metrics.ascent()),
                         m_lines->line(row));
        if (focused && index == current) {
            QPen dotted(palette().color(QPalette::Text), 1, Qt::DotLine);
            painter.setPen(dotted);
            // A one-pixel outline extends one pixel past the rectangle's width and height, so both
            // shrink by one to stay inside the row.
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
        }
    }
}

void LogLinesView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateRowSize();
}

void LogLinesView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    updateRowSize();
}

// Every row is as wide as the widest line (and at least as the view), so the
// view scrolls sideways to the end of any line and a selected row is marked
// across the view.
void LogLinesView::updateRowSize()
{
    const QFontMetrics metrics(font());
    // At 100 columns of 7 pixels the widest line needs 712; a viewport of 900 pixels then wins.
    // The sum is done in qsizetype and capped at 16777216 before the conversion to int, so a huge
    // line cannot overflow it.
    const qsizetype widest = m_lines->widestRow() * metrics.horizontalAdvance(u'0') + rowPadding;
    const QSize size(int(std::min<qsizetype>(std::max<qsizetype>(widest, viewport()->width()), 1 << 24)),
                     metrics.lineSpacing() + 2);
    // Setting the grid size makes the view lay out again, so an unchanged size is skipped.
    if (size != gridSize())
        setGridSize(size);
}

// The size comes first so that the scroll uses the new layout. Added rows raise the bar's maximum
// without changing its value, so m_atEnd still tells where the user was before the batch.
void LogLinesView::followRows()
{
    updateRowSize();
    if (m_atEnd)
        scrollToBottom();
}
