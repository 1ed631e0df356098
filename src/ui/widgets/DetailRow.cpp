/*
 * Builds a row from a wrapping title label and a value label handed in by the caller, which takes
 * the remaining width. setTitle() feeds both the visible label and the accessible name that the
 * grouping interface reports. alignTitles() works across rows once their titles are set.
 */
#include "DetailRow.h"

#include "HomeStyle.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// A row is a group to assistive technology: its name is read with what is in it.
QAccessibleInterface *rowInterface(const QString &className, QObject *object)
{
    // Qt offers each factory the class names of many objects; null passes the object on to the
    // others.
    if (className == QLatin1String("DetailRow") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Grouping);
    return nullptr;
}

} // namespace

DetailRow::DetailRow(QLabel *value, int spacing, QWidget *parent)
    : QWidget(parent), m_title(new QLabel), m_value(value)
{
    // A static initializer runs once, so the first row built installs the factory for all later
    // ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(rowInterface);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_title->setBuddy(m_value);
    HomeStyle::makeSecondary(m_title);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(m_title, 0, Qt::AlignTop);
    layout->addWidget(m_value, 1, Qt::AlignTop);
}

void DetailRow::setTitle(const QString &title)
{
    m_title->setText(title);
    setAccessibleName(title);
}

void DetailRow::alignTitles(const QList<DetailRow *> &rows)
{
    // Titles 80 and 130 pixels wide both get a minimum of 130. An empty list changes nothing.
    int widest = 0;
    for (const DetailRow *row : rows)
        widest = std::max(widest, row->m_title->sizeHint().width());
    for (DetailRow *row : rows)
        row->m_title->setMinimumWidth(widest);
}
