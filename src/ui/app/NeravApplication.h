#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include <QWidget>

#include "MainWindow.h"

class AppModel;
class BackupMenu;
class QMenu;
class QMessageBox;
class QSystemTrayIcon;

// The application's scenes and lifecycle: the one model, the main window, the
// settings window, the About command and the tray menu; and the shut-down
// sequence, joined once at application level so it also runs when the main
// window is closed and the application is quit from the tray.
class NeravApplication : public QObject
{
    Q_OBJECT
public:
    explicit NeravApplication(AppModel *model, QObject *parent = nullptr);
    ~NeravApplication() override;

    // Before anything is allocated: large buffers (a command's output runs to
    // MiB) are given back to the system when freed. The C library otherwise
    // raises its threshold after the first such buffer and keeps later ones in
    // its heap, and the app stays hundreds of MB larger after one big output.
    static void returnLargeBuffers();

    AppModel *model() const { return m_model; }
    MainWindow *mainWindow() const { return m_mainWindow; }
    QWidget *settingsWindow() const { return m_settingsWindow; }

    void showMainWindow();
    void showSettings();
    // The About box: window-modal, opened without waiting; one at a time.
    void showAbout();
    QMessageBox *aboutBox() const;
    void quit();

    // Stops the log stream and mirroring, ends a running backup (recording that
    // the quit cut it short) and stops backup monitoring, ends the adb commands
    // still running (recorded as failed, their working folders removed), then
    // every child process still running; then writes the settings store out.
    void shutDown();

    // How long quitting waits at most for the mirroring child to end after
    // SIGTERM (it gets SIGKILL after its own grace).
    static constexpr int mirrorQuitWaitMs = 2500;

protected:
    // Holds a quit back while a mirroring child runs: it gets SIGTERM and its
    // grace, with the event loop running, before the shut-down kills the rest
    // (a recording without its index is unplayable).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void holdQuitForMirroring();
    void releaseQuit();
    void updateRiskLock();

    AppModel *m_model;
    QPointer<MainWindow> m_mainWindow;
    QPointer<QWidget> m_settingsWindow;
    QPointer<QMessageBox> m_about;
    QSystemTrayIcon *m_tray = nullptr;
    BackupMenu *m_backupMenu = nullptr;
    bool m_quitHeld = false;
    bool m_quitReleased = false;
};
