#pragma once

#include "ContentState.h"

#include <QMainWindow>
#include <QPointer>
#include <qcoro/qcorotask.h>

class AppModel;
class InstallPreviewView;
class QActionGroup;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class RiskSheet;

// The main window: a sidebar of pages, a header with the device menu, the page
// area and the status line. It keeps the navigation state, routes the active page
// to its widget, polls the device list every 5 seconds while shown, and presents
// the risk sheet, the installation check sheet and the error alert.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(AppModel *model, QWidget *parent = nullptr);
    ~MainWindow() override;

    void navigate(const QString &pageId);
    const QString &page() const { return m_page; }
    QString activePage() const;
    QWidget *pageWidget() const { return m_pageWidget; }
    ContentState &state() { return m_state; }
    AppModel *model() const { return m_model; }

    // The polling loop runs while the window is shown.
    bool polling() const { return m_polling; }
    static constexpr int pollSeconds = 5;

Q_SIGNALS:
    void shown();
    void quitRequested();
    void pageChanged(const QString &activePage);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *buildDetail();
    void retranslate();
    void rebuildDeviceMenu();
    void rebuildSubPagePicker();
    void setPage(const QString &page);
    void showActivePage(bool initial);
    void updateRiskState();
    void updateBusy();
    void updateStatus();
    void showError();
    void showNotice();
    void updateInstallSheet();
    void openWirelessSheet();
    QCoro::Task<void> pollLoop();
    QCoro::Task<void> refreshNow();

    AppModel *m_model;
    ContentState m_state;
    QString m_page;
    QString m_appPage;
    QString m_screenPage;
    QString m_advancedPage;
    QString m_shownActivePage;

    QWidget *m_central = nullptr;
    QLabel *m_appTitle = nullptr;
    QListWidget *m_sidebarList = nullptr;
    QLabel *m_sidebarCaption = nullptr;
    QLabel *m_pageTitle = nullptr;
    QToolButton *m_deviceMenu = nullptr;
    QActionGroup *m_deviceGroup = nullptr;
    QStringList m_deviceMenuShown;
    QPushButton *m_wirelessButton = nullptr;
    QToolButton *m_refreshButton = nullptr;
    QWidget *m_pickerRow = nullptr;
    QHBoxLayout *m_pickerLayout = nullptr;
    QButtonGroup *m_picker = nullptr;
    QVBoxLayout *m_pageLayout = nullptr;
    QWidget *m_pageWidget = nullptr;
    QProgressBar *m_busyIndicator = nullptr;
    QLabel *m_status = nullptr;
    QPointer<RiskSheet> m_riskSheet;
    QPointer<InstallPreviewView> m_installSheet;
    QPointer<QMessageBox> m_alert;
    QPointer<QMessageBox> m_noticeAlert;
    bool m_polling = false;
    int m_pollGeneration = 0;
};
