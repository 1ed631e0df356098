#include "NeravApplication.h"

#include "AppIcons.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "BackupManager.h"
#include "BackupMenu.h"
#include "BackupTray.h"
#include "FileChoosers.h"
#include "FileManagerReveal.h"
#include "Localized.h"
#include "LogStream.h"
#include "MainWindow.h"
#include "MirrorSession.h"
#include "ProcessRegistry.h"
#include "QtTranslations.h"
#include "Questions.h"
#include "ToolSettings.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QTimer>
#include <QStandardPaths>
#include <QUrl>
#include <QMenuBar>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void NeravApplication::returnLargeBuffers()
{
#if defined(__GLIBC__)
    // Setting the threshold keeps it where it is: its default value, fixed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

NeravApplication::NeravApplication(AppModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    // Qt's own dialogs speak the interface language from the first window on.
    new QtTranslations(this);
    m_mainWindow = new MainWindow(model);
    m_mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(m_mainWindow, &MainWindow::quitRequested, this, &NeravApplication::quit);
    connect(m_mainWindow, &MainWindow::shown, m_model->backups(), &BackupManager::startMonitoring);

    auto *settings = new QWidget;
    settings->setObjectName(QStringLiteral("settingsWindow"));
    settings->setFixedWidth(620);
    auto *layout = new QVBoxLayout(settings);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(new ToolSettings);
    m_settingsWindow = settings;
    followLanguage(settings, [this, settings] {
        settings->setWindowTitle(L(QStringLiteral("Settings")));
        // Both windows take the locale of the interface language.
        const QLocale locale(AppLanguage::identifier());
        settings->setLocale(locale);
        m_mainWindow->setLocale(locale);
    });
    connect(model, &AppModel::riskAcceptedChanged, this, &NeravApplication::updateRiskLock);
    updateRiskLock();

    // Where the model asks the user for a file and shows what it wrote.
    model->setSavePanel([this](const QString &title, const QString &proposedName, AppModel::SaveAnswer answer) {
        FileChoosers::Request request;
        request.kind = FileChoosers::Kind::SaveFile;
        request.title = title;
        request.proposedName = proposedName;
        FileChoosers::ask(request, m_mainWindow, [answer](const QStringList &paths) {
            answer(paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.first()));
        });
    });
    model->setReveal([](const QString &path) { FileManagerReveal::show(path); });

    // One item of the one type "image/png": the bytes as the device sent them.
    model->setClipboard([](const QByteArray &png) {
        auto *data = new QMimeData;
        data->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(data);
    });

    buildMenus();
    qApp->installEventFilter(this);
    // Once, at application level: quitting from the tray with the main window
    // closed must stop the same work as quitting from the window.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &NeravApplication::shutDown);
}

NeravApplication::~NeravApplication()
{
    delete m_mainWindow;
    delete m_settingsWindow;
    // The menu has no parent (the tray or the menu bar only shows it) and
    // refers to the model's backup manager.
    delete m_backupMenu;
}

void NeravApplication::buildMenus()
{
    QMenu *appMenu = m_mainWindow->menuBar()->addMenu(QStringLiteral("Nerav ADB"));
    QAction *about = appMenu->addAction(QString(), this, &NeravApplication::showAbout);
    about->setMenuRole(QAction::AboutRole);
    QAction *preferences = appMenu->addAction(QString(), this, &NeravApplication::showSettings);
    preferences->setMenuRole(QAction::PreferencesRole);
    preferences->setShortcut(QKeySequence::Preferences);
    QAction *quitAction = appMenu->addAction(QString(), this, &NeravApplication::quit);
    quitAction->setMenuRole(QAction::QuitRole);
    quitAction->setShortcut(QKeySequence::Quit);
    followLanguage(appMenu, [about, preferences, quitAction] {
        about->setText(L(QStringLiteral("About Nerav ADB")));
        preferences->setText(L(QStringLiteral("Settings")) + QStringLiteral("…"));
        quitAction->setText(L(QStringLiteral("Quit")));
    });

    m_backupMenu = new BackupMenu(m_model, m_model->backups());
    connect(m_backupMenu, &BackupMenu::openMainWindow, this, &NeravApplication::showMainWindow);
    connect(m_backupMenu, &BackupMenu::quitRequested, this, &NeravApplication::quit);
    if (BackupTray::available()) {
        m_tray = new QSystemTrayIcon(AppIcons::icon(QStringLiteral("externaldrive")), this);
        m_tray->setToolTip(QStringLiteral("Nerav ADB"));
        m_tray->setContextMenu(m_backupMenu);
        m_tray->show();
        // The tray keeps the application (and its automatic backups) alive.
        QApplication::setQuitOnLastWindowClosed(false);
    } else {
        // No tray on this desktop: the same menu lives in the main window's menu
        // bar, under its own title ("Backups").
        m_mainWindow->menuBar()->addMenu(m_backupMenu);
    }
}

void NeravApplication::updateRiskLock()
{
    if (m_settingsWindow)
        m_settingsWindow->setEnabled(m_model->riskAccepted());
}

void NeravApplication::showMainWindow()
{
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void NeravApplication::showSettings()
{
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void NeravApplication::showAbout()
{
    if (!m_about) {
        m_about = Questions::tell(m_mainWindow, "aboutBox", L(QStringLiteral("About Nerav ADB")),
                                  QStringLiteral("Nerav ADB\n") + AppVersion::display());
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull())
            m_about->setIconPixmap(icon.pixmap(64));
    }
    m_about->raise();
    m_about->activateWindow();
}

QMessageBox *NeravApplication::aboutBox() const
{
    return m_about;
}

void NeravApplication::quit()
{
    QCoreApplication::quit();
}

bool NeravApplication::eventFilter(QObject *watched, QEvent *event)
{
    // Every way of quitting (menu, tray, last window, a signal) arrives as this event.
    if (watched == qApp && event->type() == QEvent::Quit && !m_quitReleased && m_model->mirror()->childAlive()) {
        holdQuitForMirroring();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void NeravApplication::holdQuitForMirroring()
{
    if (m_quitHeld)
        return;
    m_quitHeld = true;
    MirrorSession *mirror = m_model->mirror();
    connect(mirror, &MirrorSession::childrenEnded, this, &NeravApplication::releaseQuit, Qt::QueuedConnection);
    QTimer::singleShot(mirrorQuitWaitMs, this, &NeravApplication::releaseQuit);
    mirror->stop();
}

void NeravApplication::releaseQuit()
{
    if (m_quitReleased)
        return;
    m_quitReleased = true;
    QCoreApplication::quit();
}

void NeravApplication::shutDown()
{
    m_model->logs()->stop();
    m_model->mirror()->stop();
    m_model->backups()->endRunAtQuit();
    m_model->backups()->stopMonitoring();
    m_model->endRunningCommands();
    ProcessRegistry::instance().killAll();
    // Last, after what the steps above record, and while the application still
    // runs: the copy of a damaged settings file made now is named as any other
    // and told at the next start.
    AppSettings::writeOutAtQuit();
}
