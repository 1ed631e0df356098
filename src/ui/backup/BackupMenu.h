#pragma once

#include <QMenu>

class AppModel;
class BackupManager;

// The menu of the tray icon (or, without a tray, the window's "Backups" menu):
// the backup status, opening the main window, cancelling a running backup, a
// caption, and quitting (not while a backup runs; the backup monitor is stopped
// first).
class BackupMenu : public QMenu
{
    Q_OBJECT
public:
    BackupMenu(AppModel *model, BackupManager *manager, QWidget *parent = nullptr);

Q_SIGNALS:
    void openMainWindow();
    void quitRequested();

private:
    void refresh();

    BackupManager *m_manager;
    QAction *m_status;
    QAction *m_open;
    QAction *m_cancel;
    QAction *m_caption;
    QAction *m_quit;
};
