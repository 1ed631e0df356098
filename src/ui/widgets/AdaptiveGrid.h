#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QGridLayout;

// Widgets in as many equal columns, at least `minimumColumnWidth` wide, as fit
// the width; re-laid out when the width changes.
class AdaptiveGrid : public QWidget
{
    Q_OBJECT
public:
    explicit AdaptiveGrid(int minimumColumnWidth, QWidget *parent = nullptr);

    // Takes the widgets over, in order; the previous ones are deleted.
    void setWidgets(const QList<QWidget *> &widgets);
    QList<QWidget *> widgets() const;
    int columns() const { return m_columns; }

    // Never wider than one column: the grid gives up columns as it narrows.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout(bool force);

    int m_minimum;
    int m_columns = 0;
    QGridLayout *m_layout;
    QList<QPointer<QWidget>> m_widgets;
};
