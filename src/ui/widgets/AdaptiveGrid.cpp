/*
 * Lays its widgets out row by row in equally stretched columns and picks the column count from its
 * own width. setWidgets() replaces the contents and forces a layout, while a width change goes
 * through resizeEvent() and rebuilds the grid only when the count differs. Both end in relayout(),
 * which is where m_columns is set.
 */
#include "AdaptiveGrid.h"

#include <QGridLayout>
#include <QResizeEvent>

AdaptiveGrid::AdaptiveGrid(int minimumColumnWidth, QWidget *parent)
    : QWidget(parent), m_minimum(minimumColumnWidth), m_layout(new QGridLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setHorizontalSpacing(12);
    m_layout->setVerticalSpacing(12);
    m_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
}

QSize AdaptiveGrid::minimumSizeHint() const
{
    return {m_minimum, m_layout->minimumSize().height()};
}

QSize AdaptiveGrid::sizeHint() const
{
    return {std::max(m_minimum, m_layout->sizeHint().width()), m_layout->sizeHint().height()};
}

void AdaptiveGrid::setWidgets(const QList<QWidget *> &widgets)
{
    for (const QPointer<QWidget> &old : std::as_const(m_widgets)) {
        // A widget present in both lists is kept, so a caller may reorder or extend the current
        // set. The QPointer reads null for one already destroyed elsewhere.
        if (old && !widgets.contains(old.data()))
            delete old.data();
    }
    m_widgets.clear();
    for (QWidget *widget : widgets)
        m_widgets.append(widget);
    relayout(true);
}

QList<QWidget *> AdaptiveGrid::widgets() const
{
    QList<QWidget *> result;
    for (const QPointer<QWidget> &widget : m_widgets) {
        if (widget)
            result.append(widget.data());
    }
    return result;
}

void AdaptiveGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        relayout(false);
}

void AdaptiveGrid::relayout(bool force)
{
    const int spacing = m_layout->horizontalSpacing();
    // The last column needs no gap after it, so one spacing is added to the width: with a minimum
    // of 200 and spacing 12, a width of 624 gives 636 / 212 = 3 columns, and 623 gives 2.
    const int columns = std::max(1, (width() + spacing) / (m_minimum + spacing));
    if (!force && columns == m_columns)
        return;
    m_columns = columns;
    const QList<QWidget *> shown = widgets();
    for (QWidget *widget : shown)
        m_layout->removeWidget(widget);
    // QGridLayout never lowers its column count, so columns left over from a wider layout would
    // keep their stretch and take space while empty.
    for (int column = 0; column < m_layout->columnCount(); ++column)
        m_layout->setColumnStretch(column, 0);
    for (qsizetype i = 0; i < shown.size(); ++i)
        m_layout->addWidget(shown.at(i), int(i / columns), int(i % columns));
    for (int column = 0; column < columns; ++column)
        m_layout->setColumnStretch(column, 1);
    updateGeometry();
}
