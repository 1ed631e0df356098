/*
 * Builds the menu's rows once without text and leaves their wording and state to a single refresh,
 * which the manager's signals and a language change trigger. The menu keeps no backup state of its
 * own: it reads the manager on each refresh, and choices go out as signals or straight to the
 * manager.
 */
#include "BackupMenu.h"

#include "BackupManager.h"
#include "Localized.h"

BackupMenu::BackupMenu(AppModel *model, BackupManager *manager, QWidget *parent)
    : QMenu(parent), m_manager(manager)
{
    Q_UNUSED(model)
    setObjectName(QStringLiteral("backupMenu"));
    m_status = addAction(QString());
    // Disabled because the row only displays the status and has nothing to trigger.
    m_status->setEnabled(false);
    m_open = addAction(QString(), this, &BackupMenu::openMainWindow);
    m_cancel = addAction(QString(), manager, &BackupManager::cancel);
    addSeparator();
    m_caption = addAction(QString());
    m_caption->setEnabled(false);
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_caption->setFont(caption);
    // The monitor stops first, so no automatic backup starts while quitting.
    m_quit = addAction(QString(), this, [this] {
        m_manager->stopMonitoring();
        Q_EMIT quitRequested();
    });
    connect(manager, &BackupManager::runningChanged, this, &BackupMenu::refresh);
    connect(manager, &BackupManager::messageChanged, this, &BackupMenu::refresh);
    followLanguage(this, [this] { refresh(); });
}

void BackupMenu::refresh()
{
    // Its title in the menu bar, where it lives when there is no tray.
    setTitle(L(QStringLiteral("Backups")));
    m_status->setText(m_manager->messageText().shown());
    m_open->setText(L(QStringLiteral("Open Nerav ADB")));
    m_cancel->setText(L(QStringLiteral("Cancel Backup")));
    // While a backup runs, Cancel is shown and Quit is greyed out; afterwards Cancel disappears
    // and Quit works again.
    m_cancel->setVisible(m_manager->running());
    m_caption->setText(L(QStringLiteral("Automatic backups require this app to remain running.")));
    m_quit->setText(L(QStringLiteral("Quit")));
    m_quit->setEnabled(!m_manager->running());
}
