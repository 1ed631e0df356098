/*
 * Builds the window once and then keeps it in step with AppModel, whose change signals lead to
 * small update methods that read the model afresh. Navigation from the sidebar, the sub-page
 * picker or a page ends in setPage(), which rebuilds the picker and lets showActivePage() swap the
 * page widget. Sheets follow the model's state too; one created while the window is hidden waits
 * for showEvent() to open it. showEvent() also starts the polling coroutine, and a generation
 * counter raised by hideEvent() and the destructor ends it.
 */
#include "MainWindow.h"

#include "AppIcons.h"
#include "AppModel.h"
#include "HomeStyle.h"
#include "InstallPreviewView.h"
#include "Localized.h"
#include "LogStream.h"
#include "Message.h"
#include "OutputBox.h"
#include "PageRouter.h"
#include "Pages.h"
#include "Questions.h"
#include "RiskSheet.h"
#include "WirelessSheet.h"

#include <QActionGroup>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace {
// The device's own words are isolated inside the row, so their direction
// controls cannot reorder our words around them.
QString deviceLabel(const Device &device)
{
    return Message::isolated(LExact(device.model)) + QStringLiteral(" · ") + L(device.transport);
}
}

// The page members get their values before the body runs because buildSidebar() already compares
// its entries with m_page. The three group members remember which sub-page each group shows,
// starting with these defaults.
MainWindow::MainWindow(AppModel *model, QWidget *parent)
    : QMainWindow(parent),
      m_model(model),
      m_page(Pages::home),
      m_appPage(Pages::installApps),
      m_screenPage(Pages::mirroring),
      m_advancedPage(Pages::shell)
{
    setObjectName(QStringLiteral("main"));
#if defined(Q_OS_MACOS)
    setWindowTitle(QStringLiteral("Nerav ADB For macOS"));
#else
    setWindowTitle(QStringLiteral("Nerav ADB"));
#endif
    setMinimumSize(960, 680);
    resize(1180, 780);

    // Everything updateRiskState() has to lock sits in this one widget. The sheets are created
    // with the window itself as parent, so disabling this widget leaves them usable.
    m_central = new QWidget;
    auto *columns = new QHBoxLayout(m_central);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(buildSidebar());
    auto *separator = new QFrame;
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    columns->addWidget(separator);
    columns->addWidget(buildDetail(), 1);
    setCentralWidget(m_central);

    connect(m_model, &AppModel::devicesChanged, this, &MainWindow::rebuildDeviceMenu);
    connect(m_model, &AppModel::watchIDsChanged, this, &MainWindow::rebuildDeviceMenu);
    connect(m_model, &AppModel::selectedChanged, this, [this] {
        rebuildDeviceMenu();
        if (m_model->deviceReady())
            m_model->loadInfo();
    });
    connect(m_model, &AppModel::busyChanged, this, &MainWindow::updateBusy);
    connect(m_model, &AppModel::refreshingChanged, this, &MainWindow::updateBusy);
    connect(m_model, &AppModel::statusChanged, this, &MainWindow::updateStatus);
    connect(m_model, &AppModel::errorChanged, this, &MainWindow::showError);
    connect(m_model, &AppModel::noticesChanged, this, &MainWindow::showNotice);
    // An error or a notice said before the window existed (a damaged settings
    // store) is shown once the window is up.
    if (m_model->error())
        QMetaObject::invokeMethod(this, &MainWindow::showError, Qt::QueuedConnection);
    if (!m_model->notices().isEmpty())
        QMetaObject::invokeMethod(this, &MainWindow::showNotice, Qt::QueuedConnection);
    connect(m_model, &AppModel::riskAcceptedChanged, this, &MainWindow::updateRiskState);
    connect(m_model, &AppModel::riskPromptChanged, this, &MainWindow::updateRiskState);
    connect(m_model, &AppModel::installationChanged, this, &MainWindow::updateInstallSheet);

    // The builders leave translated texts unset, and retranslate() fills them in. It uses the
    // labels, the list, the menu and the picker without null checks, so both builders must have
    // run before this point.
    followLanguage(this, [this] { retranslate(); });
    // The signals report only later changes, so the starting state is applied by hand here.
    showActivePage(true);
    updateBusy();
    updateRiskState();
    updateInstallSheet();
}

MainWindow::~MainWindow()
{
    // A suspended pollLoop() compares this counter when it resumes. Raising it ends the loop even
    // while the window is still being torn down, before the loop's QPointer turns null.
    ++m_pollGeneration;
}

QWidget *MainWindow::buildSidebar()
{
    auto *sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setFixedWidth(190);
    auto *layout = new QVBoxLayout(sidebar);
    layout->setSpacing(16);

    m_appTitle = new QLabel;
    m_appTitle->setObjectName(QStringLiteral("appTitle"));
    QFont titleFont = m_appTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    m_appTitle->setFont(titleFont);
    auto *appSymbol = new QLabel;
    appSymbol->setObjectName(QStringLiteral("appSymbol"));
    const int symbolSize = QFontMetrics(titleFont).height();
    appSymbol->setPixmap(AppIcons::icon(QStringLiteral("cable.connector")).pixmap(symbolSize, symbolSize));
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(appSymbol);
    titleRow->addWidget(m_appTitle, 1);
    auto *version = new QLabel(AppVersion::display());
    version->setObjectName(QStringLiteral("version"));
    version->setStyleSheet(QStringLiteral("color: orange;"));
    QFont caption = version->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    version->setFont(caption);
    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    titleBlock->addLayout(titleRow);
    titleBlock->addWidget(version);
    layout->addLayout(titleBlock);

    m_sidebarList = new QListWidget;
    m_sidebarList->setObjectName(QStringLiteral("pages"));
    m_sidebarList->setFrameShape(QFrame::NoFrame);
    for (const auto &entry : Pages::sidebar()) {
        auto *item = new QListWidgetItem(AppIcons::icon(entry.symbol), entry.id);
        // The page id is kept apart from the visible text, because retranslate() replaces the text
        // and needs the id again as the translation key.
        item->setData(Qt::UserRole, entry.id);
        m_sidebarList->addItem(item);
        if (entry.id == m_page)
            m_sidebarList->setCurrentItem(item);
    }
    // The list's selection is bound to the page: clicks and the arrow keys alike.
    // Showing a page moves the current row too, which then names the page shown
    // already and changes nothing.
    const auto choose = [this](QListWidgetItem *item) {
        if (!item)
            return;
        const QString page = item->data(Qt::UserRole).toString();
        if (page != m_page)
            setPage(page);
    };
    connect(m_sidebarList, &QListWidget::currentItemChanged, this, choose);
    // A click on the row that is already current emits no currentItemChanged. That matters after
    // setPage() showed a page without a row here: the old row stays current, and only this signal
    // brings the user back to it. When both signals report one click, the second finds m_page
    // already set and does nothing.
    connect(m_sidebarList, &QListWidget::itemClicked, this, choose);
    layout->addWidget(m_sidebarList, 1);

    m_sidebarCaption = new QLabel;
    m_sidebarCaption->setFont(caption);
    m_sidebarCaption->setEnabled(false);
    layout->addWidget(m_sidebarCaption);
    return sidebar;
}

QWidget *MainWindow::buildDetail()
{
    auto *detail = new QWidget;
    auto *layout = new QVBoxLayout(detail);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);

    m_pageTitle = new QLabel;
    m_pageTitle->setObjectName(QStringLiteral("pageTitle"));
    m_pageTitle->setTextFormat(Qt::PlainText);
    QFont large = m_pageTitle->font();
    large.setBold(true);
    large.setPointSizeF(large.pointSizeF() * 1.8);
    m_pageTitle->setFont(large);

    m_deviceMenu = new QToolButton;
    m_deviceMenu->setObjectName(QStringLiteral("deviceMenu"));
    m_deviceMenu->setPopupMode(QToolButton::InstantPopup);
    m_deviceMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_deviceMenu->setIcon(AppIcons::icon(QStringLiteral("cable.connector")));
    // The button owns this one menu for its whole life; rebuildDeviceMenu() replaces only the
    // actions in it.
    m_deviceMenu->setMenu(new QMenu(m_deviceMenu));

    m_wirelessButton = new QPushButton;
    m_wirelessButton->setObjectName(QStringLiteral("wirelessButton"));
    m_wirelessButton->setIcon(AppIcons::icon(QStringLiteral("wifi")));
    connect(m_wirelessButton, &QPushButton::clicked, this, &MainWindow::openWirelessSheet);

    m_refreshButton = new QToolButton;
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_refreshButton->setIcon(AppIcons::icon(QStringLiteral("arrow.clockwise")));
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { refreshNow(); });

    auto *header = new QHBoxLayout;
    header->addWidget(m_pageTitle);
    header->addStretch();
    header->addWidget(m_deviceMenu);
    header->addWidget(m_wirelessButton);
    header->addWidget(m_refreshButton);
    layout->addLayout(header);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("pageArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *area = new QWidget;
    m_pageLayout = new QVBoxLayout(area);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(18);
    m_pickerRow = new QWidget;
    m_pickerLayout = new QHBoxLayout(m_pickerRow);
    m_pickerLayout->setContentsMargins(0, 0, 0, 0);
    m_pickerLayout->setSpacing(0);
    m_picker = new QButtonGroup(this);
    m_picker->setExclusive(true);
    // The order in this layout is fixed: picker row at index 0, then the stretch. showActivePage()
    // inserts the page at index 1, between the two, so anything added before it would shift the
    // page.
    m_pageLayout->addWidget(m_pickerRow);
    m_pageLayout->addStretch();
    scroll->setWidget(area);
    layout->addWidget(scroll, 1);

    m_busyIndicator = new QProgressBar;
    m_busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    // An empty range makes the bar show a moving busy animation instead of a percentage.
    m_busyIndicator->setRange(0, 0);
    m_busyIndicator->setFixedSize(60, 10);
    m_busyIndicator->setTextVisible(false);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setEnabled(false);
    // Long status texts are cut off after about three lines so that they cannot squeeze the page:
    // with a line spacing of 17 pixels the limit is 17 * 3 + 4 = 55.
    m_status->setMaximumHeight(m_status->fontMetrics().lineSpacing() * 3 + 4);
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(m_busyIndicator);
    statusRow->addWidget(m_status, 1);
    layout->addLayout(statusRow);
    return detail;
}

// Sets the texts the window itself owns. The page widget is not recreated here, so a page has to
// follow a language change by itself.
void MainWindow::retranslate()
{
    // The application's name is the same in every language.
    m_appTitle->setText(QStringLiteral("Nerav ADB"));
    for (int row = 0; row < m_sidebarList->count(); ++row) {
        QListWidgetItem *item = m_sidebarList->item(row);
        item->setText(L(item->data(Qt::UserRole).toString()));
    }
#if defined(Q_OS_MACOS)
    m_sidebarCaption->setText(L(QStringLiteral("Android & Wear OS\nDebugging Tool for macOS")));
#else
    m_sidebarCaption->setText(L(QStringLiteral("Android & Wear OS\nDebugging Tool")));
#endif
    m_pageTitle->setText(L(m_page));
    m_wirelessButton->setText(L(QStringLiteral("Wireless Connection…")));
    m_refreshButton->setToolTip(L(QStringLiteral("Refresh")));
    rebuildDeviceMenu();
    rebuildSubPagePicker();
    updateStatus();
}

// Runs on every change of the devices, the watch ids, the selection or the language. The button's
// label is set each time, while the actions are replaced only when their content differs from the
// last fill.
void MainWindow::rebuildDeviceMenu()
{
    // What the menu would show: (text, device id or none, checked) per option.
    struct Option {
        QString text;
        std::optional<QString> id;
        bool checked;
    };
    const auto current = m_model->device();
    const QString label = HomeStyle::noMnemonic(current ? deviceLabel(*current) : L(QStringLiteral("Select Device")));
    const QString title = L(QStringLiteral("Connected Devices"));
    // The first option carries no id and stands for no selection; it is checked when the model has
    // none selected.
    QList<Option> options{{L(QStringLiteral("Select Device")), std::nullopt, !m_model->selected()}};
    for (const Device &device : m_model->devices()) {
        const QString watch = m_model->watchIDs().contains(device.id) ? QStringLiteral("⌚ ") : QString();
        options.append({HomeStyle::noMnemonic(watch + deviceLabel(device) + QStringLiteral(" · ")
                                              + Message::isolated(device.id) + QStringLiteral(" · ")
                                              + Message::isolated(LExact(device.state))),
                        device.id, m_model->selected() == device.id});
    }

    m_deviceMenu->setText(label);
    QMenu *menu = m_deviceMenu->menu();
    menu->setTitle(title);
    // Every poll may report the same list again: the menu is rebuilt only when
    // what it shows changed, so it stays stable (and open) in between.
    QStringList shown;
    // Each option becomes one string of text, id and check mark. The separator keeps the fields
    // apart: without it, text "ab" with id "c" would equal text "a" with id "bc". The check mark
    // is included so that a new selection alone also causes a rebuild.
    for (const Option &option : options)
        shown << option.text + QChar(0x1f) + option.id.value_or(QString()) + QChar(0x1f) + QChar(option.checked ? u'1' : u'0');
    if (shown == m_deviceMenuShown)
        return;
    m_deviceMenuShown = shown;

    // Deleting the actions also takes them out of the one group of the menu.
    menu->clear();
    // The group is created once and belongs to the menu, so it survives menu->clear() and is
    // filled again on each rebuild.
    if (!m_deviceGroup) {
        m_deviceGroup = new QActionGroup(menu);
        m_deviceGroup->setExclusive(true);
    }
    for (const Option &option : options) {
        QAction *action = menu->addAction(option.text);
        action->setCheckable(true);
        action->setChecked(option.checked);
        if (option.id)
            action->setData(*option.id);
        m_deviceGroup->addAction(action);
        const std::optional<QString> id = option.id;
        // The signal triggered comes from choosing the action and not from setChecked(), so
        // filling the menu never writes a selection back to the model. The id is captured by value
        // because the options are local to this call.
        connect(action, &QAction::triggered, this, [this, id] { m_model->setSelected(id); });
    }
}

// Replaces all picker buttons with those of the current page. It reads m_page and, through
// activePage(), the remembered sub-page, so both must be up to date before the call.
void MainWindow::rebuildSubPagePicker()
{
    const QStringList subPages = Pages::subPages(m_page);
    // This may run inside the clicked signal of one of these very buttons, by way of navigate()
    // and setPage(), so they are deleted later and not at once. The loop walks a copy of the
    // group's list, which makes removing buttons from the group possible meanwhile.
    for (QAbstractButton *button : m_picker->buttons()) {
        m_picker->removeButton(button);
        button->deleteLater();
    }
    m_pickerRow->setVisible(!subPages.isEmpty());
    const QString active = activePage();
    for (const QString &subPage : subPages) {
        auto *button = new QToolButton;
        button->setObjectName(QStringLiteral("subPage:") + subPage);
        button->setText(HomeStyle::noMnemonic(L(Pages::pickerLabel(subPage))));
        button->setCheckable(true);
        button->setChecked(subPage == active);
        button->setAutoRaise(false);
        m_picker->addButton(button);
        m_pickerLayout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, subPage] { navigate(subPage); });
    }
    m_pickerLayout->addStretch();
    // Remove stretches left from earlier rebuilds.
    for (int i = m_pickerLayout->count() - 2; i >= 0; --i) {
        // Goes backwards from the item before the last, so the stretch just added is kept and
        // removals do not shift indexes still to be visited. With two old buttons, an old stretch,
        // two new buttons and the new stretch, the count is 6: the loop starts at index 4 and
        // removes only index 2.
        if (m_pickerLayout->itemAt(i)->spacerItem())
            delete m_pickerLayout->takeAt(i);
    }
}

// Turns the sidebar's page into the one really shown: a group gives its remembered sub-page, and a
// page without sub-pages gives itself.
QString MainWindow::activePage() const
{
    if (m_page == Pages::appManagement)
        return m_appPage;
    if (m_page == Pages::screenTools)
        return m_screenPage;
    if (m_page == Pages::advanced)
        return m_advancedPage;
    return m_page;
}

// Takes a sub-page or a sidebar page. For a page whose group is Pages::advanced, the id goes to
// m_advancedPage and setPage() gets the group, after which activePage() yields the id again. The
// sub-page must be stored first, because setPage() shows the active page right away.
void MainWindow::navigate(const QString &pageId)
{
    const QString group = Pages::groupOf(pageId);
    if (group == Pages::appManagement)
        m_appPage = pageId;
    else if (group == Pages::screenTools)
        m_screenPage = pageId;
    else if (group == Pages::advanced)
        m_advancedPage = pageId;
    setPage(group.isEmpty() ? pageId : group);
}

void MainWindow::setPage(const QString &page)
{
    // Must come before the row is moved: setCurrentRow() can emit currentItemChanged, and the
    // sidebar's handler would call setPage() again if m_page still held the old page.
    m_page = page;
    m_pageTitle->setText(L(m_page));
    // A page without a row in the sidebar then leaves no row highlighted.
    m_sidebarList->clearSelection();
    for (int row = 0; row < m_sidebarList->count(); ++row) {
        if (m_sidebarList->item(row)->data(Qt::UserRole).toString() == page)
            m_sidebarList->setCurrentRow(row);
    }
    rebuildSubPagePicker();
    showActivePage(false);
}

// Replaces the page widget, but keeps it when the active page stays the same. The initial call
// comes from the constructor and only builds the widget, without touching the log, loading files
// or emitting pageChanged.
void MainWindow::showActivePage(bool initial)
{
    const QString active = activePage();
    if (!initial && active == m_shownActivePage)
        return;
    m_shownActivePage = active;
    if (m_pageWidget) {
        m_pageLayout->removeWidget(m_pageWidget);
        // The request to navigate may come from the old page itself, through the context's
        // navigate callback, so its widget must outlive the current call.
        m_pageWidget->deleteLater();
    }
    PageRouter::Context context;
    context.model = m_model;
    context.navigate = [this](const QString &pageId) { navigate(pageId); };
    // The state belongs to the window, so what is kept in it outlasts the page widgets, which are
    // created anew on each change of page.
    context.state = &m_state;
    context.outputBox = [this] { return new OutputBox(m_model); };
    m_pageWidget = PageRouter::create(active, context);
    m_pageLayout->insertWidget(1, m_pageWidget, 1);
    if (initial)
        return;
    if (active != Pages::logcat)
        m_model->logs()->stop();
    // The file browser starts with the current folder of a ready device.
    if (active == Pages::fileManager && m_model->files().isEmpty() && m_model->deviceReady())
        m_model->loadFiles();
    // Emitted last, so a receiver already finds the new widget through pageWidget().
    Q_EMIT pageChanged(active);
}

// Serves both the accepted flag and the prompt. The prompt's id decides whether the sheet on
// screen still fits: the same id keeps it, another id replaces it, and no prompt hides and deletes
// it.
void MainWindow::updateRiskState()
{
    m_central->setEnabled(m_model->riskAccepted());
    if (m_model->riskPrompt()) {
        if (!m_riskSheet || m_riskSheet->prompt().id != m_model->riskPrompt()->id) {
            if (m_riskSheet)
                m_riskSheet->deleteLater();
            m_riskSheet = new RiskSheet(m_model, *m_model->riskPrompt(), this);
            connect(m_riskSheet, &RiskSheet::quitRequested, this, &MainWindow::quitRequested);
            if (isVisible())
                m_riskSheet->open();
        }
    } else if (m_riskSheet) {
        m_riskSheet->hide();
        m_riskSheet->deleteLater();
    }
}

void MainWindow::updateBusy()
{
    const bool busy = m_model->busy();
    m_busyIndicator->setVisible(busy);
    m_deviceMenu->setEnabled(!busy);
    m_wirelessButton->setEnabled(!busy);
    // A refresh without other work blocks only this button, so the device menu and the wireless
    // button stay usable during it.
    m_refreshButton->setEnabled(!busy && !m_model->refreshing());
}

void MainWindow::updateStatus()
{
    // adb's own words (a failed device list) are shown as they are.
    m_status->setText(m_model->statusText().shown());
}

// Covers three cases: no error closes an open alert, an error while the alert is open replaces its
// text, and otherwise a new alert is opened. Errors in quick succession therefore do not pile up
// windows.
void MainWindow::showError()
{
    const auto &error = m_model->error();
    if (!error) {
        if (m_alert)
            m_alert->close();
        return;
    }
    const QString text = m_model->errorText().shown();
    if (m_alert) {
        Questions::setText(m_alert, text);
        return;
    }
    m_alert = Questions::tell(this, "errorAlert", L(QStringLiteral("Operation Failed")), text, QMessageBox::Warning);
    // Any way of closing the alert clears the error.
    connect(m_alert, &QMessageBox::finished, this, [this] { m_model->setError(std::nullopt); });
}

// One notice at a time, in an alert of its own: an error arriving meanwhile
// opens the error alert and leaves the notice where it is.
void MainWindow::showNotice()
{
    if (m_noticeAlert)
        return;
    const MessageList &notices = m_model->notices();
    if (notices.isEmpty())
        return;
    m_noticeAlert = Questions::tell(this, "noticeAlert", L(QStringLiteral("Settings")), notices.first().shown());
    // Any way of closing it is having seen it; the next one, if any, follows.
    connect(m_noticeAlert, &QMessageBox::finished, this, [this] {
        // Cleared before the notice is dismissed: the box may still exist at this moment, and
        // showNotice() would return early for the next notice if the pointer were still set.
        m_noticeAlert = nullptr;
        m_model->dismissNotice();
    });
}

void MainWindow::updateInstallSheet()
{
    const auto &installation = m_model->installation();
    // A sheet shows one preview for its whole life: another preview gets a new one.
    if (m_installSheet && (!installation || m_installSheet->preview().id != installation->id)) {
        InstallPreviewView *old = m_installSheet;
        // Cleared at once, because the deferred deletion would leave the pointer set and the next
        // block would create nothing. Going from preview A to B runs both blocks, from A to none
        // only this one, and the same preview again neither.
        m_installSheet = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (installation && !m_installSheet) {
        m_installSheet = new InstallPreviewView(m_model, *installation, this);
        if (isVisible())
            m_installSheet->open();
    }
}

void MainWindow::openWirelessSheet()
{
    auto *sheet = new WirelessSheet(m_model, &m_state, this);
    // No pointer to the sheet is kept and open() returns immediately, so the sheet has to delete
    // itself when closed.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Sheets created while the window was hidden are opened here, since their update methods open
    // them only in a visible window.
    if (m_riskSheet && !m_riskSheet->isVisible())
        m_riskSheet->open();
    if (m_installSheet && !m_installSheet->isVisible())
        m_installSheet->open();
    Q_EMIT shown();
    // Restoring a minimised window can bring another show event while the loop is still running;
    // the flag prevents a second loop.
    if (!m_polling)
        pollLoop();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // While the risk sheet is up, the window behind it is disabled: the keyboard
    // belongs in the sheet even when the window manager activates this window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_riskSheet && m_riskSheet->isVisible())
        m_riskSheet->takeFocus();
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (event->spontaneous())
        return;  // minimised: the contents are still there
    // The old loop may still be asleep. The new number makes it stop when it wakes, and the
    // cleared flag lets the next showEvent() start a fresh loop without waiting for that.
    ++m_pollGeneration;
    m_polling = false;
    m_model->logs()->stop();
}

// Each loop keeps the number it started with and ends once the counter has moved on. The first
// loop gets 1, hiding the window makes it 2, and showing it again starts a loop with 3: when the
// first one wakes, 1 is not 3 and it ends, so two loops never go on side by side.
QCoro::Task<void> MainWindow::pollLoop()
{
    QPointer<MainWindow> self(this);
    const int generation = ++m_pollGeneration;
    m_polling = true;
    // The pointer is tested first, so the counter is not read from a window that is gone. The
    // window can disappear during any co_await, which is why this check follows each of them
    // before a member is used.
    const auto running = [&] { return self && generation == m_pollGeneration; };
    while (running()) {
        co_await m_model->refresh(false);
        if (!running())
            break;
        if (m_page == Pages::home)
            co_await m_model->refreshMetrics();
        if (!running())
            break;
        // The pause starts after the requests have finished, so a round takes 5 seconds plus their
        // duration and rounds of one loop cannot overlap.
        co_await QCoro::sleepFor(std::chrono::seconds(pollSeconds));
    }
}

// The button's handler drops the returned task; a QCoro task starts at once and goes on without
// it. The polling loop is not involved and keeps its own rhythm.
QCoro::Task<void> MainWindow::refreshNow()
{
    co_await m_model->refresh(true);
}
