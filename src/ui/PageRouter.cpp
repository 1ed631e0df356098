/*
 * Creates a new parentless PlaceholderPage for whatever page id arrives, leaving ownership to the
 * caller.
 */
#include "PageRouter.h"

#include "Pages.h"
#include "PlaceholderPage.h"

QWidget *PageRouter::create(const QString &activePage, const Context &context)
{
    Q_UNUSED(context)
    QWidget *page = new PlaceholderPage(activePage);
    page->setObjectName(QStringLiteral("page:") + activePage);
    return page;
}
