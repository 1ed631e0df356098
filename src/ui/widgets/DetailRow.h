#pragma once

#include <QList>
#include <QWidget>

class QLabel;

// One title-and-value row of a details grid. The value label speaks its value;
// the row around both speaks the title, so assistive technology reads
// "Package ID, com.example.hello" rather than the title twice. The title label
// is the value's buddy as well.
class DetailRow : public QWidget
{
    Q_OBJECT
public:
    // The row takes `value`, the label that shows the value.
    explicit DetailRow(QLabel *value, int spacing = 12, QWidget *parent = nullptr);

    // The title as shown (already translated): the title label and the row's name.
    void setTitle(const QString &title);

    QLabel *titleLabel() const { return m_title; }
    QLabel *valueLabel() const { return m_value; }

    // Gives the titles of rows shown one under the other the width of the
    // widest, so their values line up.
    static void alignTitles(const QList<DetailRow *> &rows);

private:
    QLabel *m_title;
    QLabel *m_value;
};
