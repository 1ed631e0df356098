/*
 * Lists discovered wireless services and saved devices, takes addresses typed by hand, and renames
 * saved entries in a small sheet. Rows are drawn from the model's discovery results and from the
 * bookmark store, in the same order, so an action comes back as an id and a row number that index
 * those lists again. Changes are handed to the model, and the lists are redrawn when the store or
 * the model signals a change, not by the action itself. Row order and list order must therefore
 * stay equal.
 */
#include "WirelessBookmarksPanel.h"

#include "ADBError.h"
#include "AppModel.h"
#include "CompanionFormat.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "PlainText.h"
#include "RowActionList.h"
#include "WirelessBookmarks.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These ids link the buttons of a row to the branches in resultAction() and savedAction(). They
// are compared, not shown, so they stay the same in every language; both lists share "connect".
const QString connectId = QStringLiteral("connect");
const QString saveId = QStringLiteral("save");
const QString renameId = QStringLiteral("rename");
const QString removeId = QStringLiteral("remove");

// Only blanks and tabs count as empty here: a line break is something typed.
bool blank(const QString &text)
{
    // all_of() is true for an empty range, so "" and " \t" are blank, while "\n" is not.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

// The button is made without text or parent: retranslate() sets the text, and the layout it is put
// in gives it a parent.
QPushButton *plainButton(const char *name)
{
    auto *button = new QPushButton;
    button->setObjectName(QLatin1String(name));
    // Return in a text field of the wireless sheet must not press a button.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The device is taken by value, so the sheet keeps its own copy and stays valid if the saved list
// changes while it is open.
WirelessRenameSheet::WirelessRenameSheet(AppModel *model, SavedWirelessDevice device, QWidget *parent)
    : QDialog(parent),
      m_model(model),
      m_device(std::move(device)),
      m_title(new QLabel),
      m_address(new ElidedLabel),
      m_alias(new QLineEdit),
      m_caption(HomeStyle::hint()),
      m_cancel(new QPushButton),
      m_save(new QPushButton)
{
    setObjectName(QStringLiteral("renameSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);

    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(HomeStyle::font(HomeStyle::Font::Title2, font()));
    m_address->setObjectName(QStringLiteral("renameAddress"));
    m_address->setFont(HomeStyle::monospaced(HomeStyle::Font::Caption));
    HomeStyle::makeSecondary(m_address);
    m_address->setFullText(m_device.address);
    m_alias->setObjectName(QStringLiteral("renameAlias"));
    m_alias->setText(m_device.alias);
    m_cancel->setObjectName(QStringLiteral("renameCancel"));
    // Buttons in a QDialog are auto-default unless told otherwise. With this off and Save as the
    // default, Return in the alias field saves and does not cancel.
    m_cancel->setAutoDefault(false);
    m_save->setObjectName(QStringLiteral("saveAlias"));
    m_save->setDefault(true);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &WirelessRenameSheet::save);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(m_title);
    column->addWidget(m_address);
    column->addWidget(m_alias);
    column->addWidget(m_caption);
    column->addLayout(buttons);
    followLanguage(this, [this] { retranslate(); });
}

void WirelessRenameSheet::retranslate()
{
    setWindowTitle(L(QStringLiteral("Rename Wireless Device")));
    m_title->setText(L(QStringLiteral("Rename Wireless Device")));
    m_alias->setPlaceholderText(L(QStringLiteral("Alias")));
    m_caption->setText(L(QStringLiteral("Aliases are limited to 40 characters and are stored only on this computer.")));
    m_cancel->setText(HomeStyle::noMnemonic(L(QStringLiteral("Cancel"))));
    m_save->setText(HomeStyle::noMnemonic(L(QStringLiteral("Save Alias"))));
}

// The draft goes to the model as typed, together with the entry the sheet was opened for; the
// 40-character limit named in the caption is not applied here.
void WirelessRenameSheet::save()
{
    // Closed either way: a refused alias is reported by the model's alert and is
    // not offered again.
    const QString draft = m_alias->text();
    m_model->renameWirelessDevice(m_device, draft);
    accept();
}

WirelessBookmarksPanel::WirelessBookmarksPanel(AppModel *model, WirelessBookmarks *wireless, QWidget *parent)
    : QGroupBox(parent),
      m_model(model),
      m_wireless(wireless),
      m_discover(plainButton("discoverWireless")),
      m_spinner(new QProgressBar),
      m_count(new QLabel),
      m_results(new RowActionList({{connectId, QStringLiteral("Connect"), QKeySequence(Qt::Key_Return)},
                                   {saveId, QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S)}})),
      m_resultsLine(new QFrame),
      m_address(new QLineEdit),
      m_alias(new QLineEdit),
      m_saveDevice(plainButton("saveDevice")),
      m_saved(new RowActionList({{connectId, QStringLiteral("Connect"), QKeySequence(Qt::Key_Return)},
                                 {renameId, QStringLiteral("Rename"), QKeySequence(Qt::Key_F2)},
                                 {removeId, QStringLiteral("Remove"), QKeySequence(Qt::Key_Delete), true}})),
      m_empty(HomeStyle::hint())
{
    setObjectName(QStringLiteral("WirelessBookmarksPanel"));

    // A small spinning indicator while a discovery runs.
    m_spinner->setObjectName(QStringLiteral("discoverySpinner"));
    // Equal minimum and maximum of 0 put a QProgressBar in its busy mode, which shows movement
    // without a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(60, 10);
    m_count->setObjectName(QStringLiteral("savedCount"));
    m_count->setTextFormat(Qt::PlainText);
    m_count->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    HomeStyle::makeSecondary(m_count);
    connect(m_discover, &QPushButton::clicked, m_model, &AppModel::discoverWirelessDevices);
    auto *discoveryRow = new QHBoxLayout;
    discoveryRow->addWidget(m_discover);
    discoveryRow->addWidget(m_spinner);
    discoveryRow->addStretch();
    discoveryRow->addWidget(m_count);

    m_results->setObjectName(QStringLiteral("discoveredList"));
    m_results->setFirstLineFont(HomeStyle::monospaced(HomeStyle::Font::Caption));
    m_results->setSeparators(RowActionList::Separators::None);
    connect(m_results, &RowActionList::triggered, this, &WirelessBookmarksPanel::resultAction);
    m_resultsLine->setFrameShape(QFrame::HLine);
    m_resultsLine->setFrameShadow(QFrame::Sunken);

    m_address->setObjectName(QStringLiteral("manualAddress"));
    m_alias->setObjectName(QStringLiteral("manualAlias"));
    m_alias->setFixedWidth(180);
    // textChanged also fires for changes made by code, so the clear() in saveManual() turns the
    // button off again without a call of its own.
    connect(m_address, &QLineEdit::textChanged, this, &WirelessBookmarksPanel::updateSaveDevice);
    connect(m_saveDevice, &QPushButton::clicked, this, &WirelessBookmarksPanel::saveManual);
    auto *manualRow = new QHBoxLayout;
    manualRow->addWidget(m_address, 1);
    manualRow->addWidget(m_alias);
    manualRow->addWidget(m_saveDevice);

    m_saved->setObjectName(QStringLiteral("savedList"));
    connect(m_saved, &RowActionList::triggered, this, &WirelessBookmarksPanel::savedAction);
    m_empty->setObjectName(QStringLiteral("noSavedDevices"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);
    column->addLayout(discoveryRow);
    column->addWidget(m_results);
    column->addWidget(m_resultsLine);
    column->addLayout(manualRow);
    column->addWidget(m_saved);
    column->addWidget(m_empty);

    // The discover button depends on two model states, so both signals lead to the same slot,
    // which reads both.
    connect(m_model, &AppModel::discoveringWirelessChanged, this, &WirelessBookmarksPanel::updateDiscovery);
    connect(m_model, &AppModel::busyChanged, this, &WirelessBookmarksPanel::updateDiscovery);
    connect(m_model, &AppModel::discoveredWirelessChanged, this, &WirelessBookmarksPanel::updateResults);
    connect(m_wireless, &WirelessBookmarks::devicesChanged, this, &WirelessBookmarksPanel::updateSaved);
    // The signals report changes only, so the state at opening is read here. updateSaved() is not
    // in this list because its rows hold translated words and retranslate() calls it.
    updateDiscovery();
    updateResults();
    updateSaveDevice();
    followLanguage(this, [this] { retranslate(); });
}

void WirelessBookmarksPanel::retranslate()
{
    setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Saved Wireless Devices & mDNS Discovery"))));
    m_discover->setText(HomeStyle::noMnemonic(L(QStringLiteral("Discover Wireless Devices"))));
    m_address->setPlaceholderText(L(QStringLiteral("Address, e.g. 192.168.1.10:42555")));
    m_alias->setPlaceholderText(L(QStringLiteral("Alias (optional)")));
    m_saveDevice->setText(HomeStyle::noMnemonic(L(QStringLiteral("Save Device"))));
    m_empty->setText(L(QStringLiteral(
        "No saved wireless devices yet. Discover or add one to reconnect without typing the address again.")));
    // "Last connected" is drawn in the rows.
    updateSaved();
}

void WirelessBookmarksPanel::updateDiscovery()
{
    const bool discovering = m_model->discoveringWireless();
    // Any running operation blocks a new discovery, but the spinner follows discovery alone: busy
    // without discovering gives a disabled button and no spinner.
    m_discover->setEnabled(!discovering && !m_model->busy());
    m_spinner->setVisible(discovering);
}

void WirelessBookmarksPanel::updateResults()
{
    QList<ActionRow> rows;
    const auto &services = m_model->discoveredWireless();
    rows.reserve(services.size());
    // One row per service, none skipped: resultAction() uses the row number as an index into this
    // same list.
    for (const DiscoveredService &service : services)
        rows.append({service.name, service.endpoint(), service.endpoint(), {}});
    m_results->rows()->setRows(rows);
    // The line below the results goes with them, or it would separate nothing from the manual
    // entry row.
    m_results->setVisible(!rows.isEmpty());
    m_resultsLine->setVisible(!rows.isEmpty());
}

void WirelessBookmarksPanel::updateSaved()
{
    const auto &devices = m_wireless->devices();
    m_count->setText(QString::number(devices.size()));
    const QString lastConnected = L(QStringLiteral("Last connected")) + QLatin1Char(' ');
    const QString never = L(QStringLiteral("Never connected"));
    QList<ActionRow> rows;
    rows.reserve(devices.size());
    for (const SavedWirelessDevice &device : devices) {
        // lastConnected may be unset, so it is tested before it is read; an entry without it shows
        // the "Never connected" text. As with the results, no entry may be skipped, since
        // savedAction() indexes the store by row.
        rows.append({device.display(),
                     device.lastConnected ? lastConnected + CompanionFormat::timestamp(*device.lastConnected) : never,
                     device.display(), {}});
    }
    m_saved->rows()->setRows(rows);
    // Exactly one of the two is visible: the list when it has rows, else the hint.
    m_saved->setVisible(!rows.isEmpty());
    m_empty->setVisible(rows.isEmpty());
}

void WirelessBookmarksPanel::updateSaveDevice()
{
    // Only blank input is held back here. An address such as "abc" enables the button and is left
    // for the model to judge.
    m_saveDevice->setEnabled(!blank(m_address->text()));
}

void WirelessBookmarksPanel::saveManual()
{
    // Both texts are copied before the fields are emptied; reading them afterwards would pass on
    // empty strings.
    const QString address = m_address->text();
    const QString alias = m_alias->text();
    // Emptied whatever the outcome: a refused entry is reported by the alert.
    m_address->clear();
    m_alias->clear();
    // A typed address has no discovered service, so the third argument is empty; resultAction()
    // passes the service name there.
    m_model->saveWirelessDevice(address, alias, QString());
}

void WirelessBookmarksPanel::resultAction(const QString &id, int row)
{
    const auto &services = m_model->discoveredWireless();
    // The list is read anew at the time of the action, so the row number is checked against its
    // present size before it is used.
    if (row < 0 || row >= services.size())
        return;
    // Connect and Save use one entry: the endpoint checked as a typed one is, the
    // name fitted to the alias rules.
    SavedWirelessDevice device;
    // savedDevice() throws when it cannot turn the service into an entry. Qt does not support
    // exceptions leaving a slot, so it is caught here and its message becomes the model's error;
    // nothing is then connected or saved.
    try {
        device = MDNSDiscovery::savedDevice(services.at(row));
    } catch (const std::exception &error) {
        m_model->setError(errorMessage(error));
        return;
    }
    if (id == connectId)
        m_model->reconnectWirelessDevice(device);
    else if (id == saveId)
        m_model->saveWirelessDevice(device.address, device.alias, device.service);
}

void WirelessBookmarksPanel::savedAction(const QString &id, int row)
{
    const auto &devices = m_wireless->devices();
    if (row < 0 || row >= devices.size())
        return;
    // A copy, not a reference: the calls below may change the store's list, and a reference into
    // it could then dangle.
    const SavedWirelessDevice device = devices.at(row);
    if (id == connectId)
        m_model->reconnectWirelessDevice(device);
    else if (id == renameId)
        openRename(device);
    else if (id == removeId)
        m_model->removeWirelessDevice(device);
}

void WirelessBookmarksPanel::openRename(const SavedWirelessDevice &device)
{
    // At most one rename sheet is kept per panel. Closing the earlier one drops its draft, since
    // close() on a dialog rejects it and does not run save().
    if (m_renameSheet)
        m_renameSheet->close();
    m_renameSheet = new WirelessRenameSheet(m_model, device, this);
    // The sheet deletes itself once closed, by either button or by the line above. m_renameSheet
    // is a QPointer, so it turns null then and the test above stays valid.
    m_renameSheet->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and leaves the sheet modal to its window; the new alias reaches the
    // model later, from the sheet's save().
    m_renameSheet->open();
}
