/*
 * Turns a page identifier into a newly built widget: create() compares it with the constants in
 * Pages and stacks the matching blocks one under the other. The caller's context brings the model,
 * the shared content state, the navigation callback and the output box, which is fetched only for
 * the pages that show it. The returned widget has no parent, so the caller must place it somewhere
 * or delete it.
 */
#include "PageRouter.h"

#include "ADBServerPanel.h"
#include "APKInstallationView.h"
#include "AppModel.h"
#include "AuditLogPanel.h"
#include "AppIcons.h"
#include "BackupView.h"
#include "DeviceFilesView.h"
#include "DeviceOverview.h"
#include "LogPage.h"
#include "MirrorView.h"
#include "PackageManagerView.h"
#include "Pages.h"
#include "RestartControls.h"
#include "ScreenParametersView.h"
#include "ScreenshotBlock.h"
#include "ScreenshotShelfPanel.h"
#include "ShellBlock.h"
#include "ToolSettings.h"
#include "Localized.h"
#include "WirelessBookmarksPanel.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A page made of several blocks laid out one under the other.
QWidget *stack(const QString &pageId, const QList<QWidget *> &blocks)
{
    // Adding a block to the layout makes the page its parent, so deleting the page deletes its
    // blocks too. A block that belongs to someone else, such as the output box, has to be moved
    // out first if it is to outlive the page.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    for (QWidget *block : blocks)
        layout->addWidget(block);
    // The stretch takes the spare height, so blocks of fixed height stay at the top of a tall
    // window.
    layout->addStretch();
    page->setObjectName(QStringLiteral("page:") + pageId);
    return page;
}

// The File Manager page: a way to the backups above the browser.
QWidget *fileManager(const PageRouter::Context &context)
{
    auto *openBackups = new QPushButton(AppIcons::icon(QStringLiteral("externaldrive")), QString());
    openBackups->setObjectName(QStringLiteral("openBackups"));
    // Copied, because a click comes after create() has returned, when the context reference may no
    // longer be valid.
    const PageRouter::Navigate navigate = context.navigate;
    QObject::connect(openBackups, &QPushButton::clicked, openBackups, [navigate] {
        if (navigate)
            navigate(Pages::backups);
    });
    followLanguage(openBackups, [openBackups] { openBackups->setText(L(QStringLiteral("Open Backups"))); });
    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(openBackups);
    rowLayout->addStretch();
    return stack(Pages::fileManager, {row, new DeviceFilesView(context.model)});
}

}

QWidget *PageRouter::create(const QString &activePage, const Context &context)
{
    AppModel *model = context.model;
    QWidget *page = nullptr;
    if (activePage == Pages::home) {
        page = stack(activePage, {new DeviceOverview(model, context.navigate)});
    } else if (activePage == Pages::shell) {
        // outputBox is called without a check here and in the other branches that use it, so the
        // context must carry a callable one for these pages.
        page = stack(activePage, {new ShellBlock(model, context.state), context.outputBox()});
    } else if (activePage == Pages::logcat) {
        page = stack(activePage, {new LogPage(model, model->logs())});
    } else if (activePage == Pages::restartAndConnection) {
        page = stack(activePage, {new ADBServerPanel(model), new WirelessBookmarksPanel(model, model->wireless()),
                                  new RestartControls(model, context.state),
                                  new AuditLogPanel(model, model->auditor()), context.outputBox()});
    } else if (activePage == Pages::fileManager) {
        page = fileManager(context);
    } else if (activePage == Pages::screenshot) {
        // The output box sits between the capture button and the shelf: the
        // shelf's messages would show nowhere else.
        page = stack(activePage, {new ScreenshotBlock(model), context.outputBox(),
                                  new ScreenshotShelfPanel(model, model->screenshots())});
    } else if (activePage == Pages::mirroring) {
        page = stack(activePage, {new MirrorView(model, model->mirror())});
    } else if (activePage == Pages::displaySettings) {
        page = stack(activePage, {new ScreenParametersView(model)});
    } else if (activePage == Pages::backups) {
        page = stack(activePage, {new BackupView(model, model->backups())});
    } else if (activePage == Pages::inspectPackages || activePage == Pages::uninstallApps
               || activePage == Pages::disableApps || activePage == Pages::extractApps) {
        // One view serves four pages; the identifier passed on tells it which of them to be.
        page = stack(activePage, {new PackageManagerView(model, activePage)});
    } else if (activePage == Pages::installApps) {
        page = stack(activePage, {new APKInstallationView(model)});
    } else {
        // Settings has no branch of its own: it ends up here, as does any identifier not matched
        // above, a group such as "App Management" included.
        page = stack(activePage, {new ToolSettings});
    }
    // Home gives "page:Home". stack() has already set the same name, so this line matters only for
    // a page built without it.
    page->setObjectName(QStringLiteral("page:") + activePage);
    return page;
}
