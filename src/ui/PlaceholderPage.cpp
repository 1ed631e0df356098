/*
 * Builds a blank page named after its id, with a margin-free layout holding only a stretch.
 */
#include "PlaceholderPage.h"

#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(const QString &pageId, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("page:") + pageId);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
}
