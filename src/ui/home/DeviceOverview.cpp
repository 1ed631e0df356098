/*
 * Builds the home page once as a column of sections and then keeps it in step with AppModel. The
 * build functions create widgets mostly without text; retranslate() fills in the fixed words and
 * then runs refresh() and rebuildTiles(), so a language change updates the whole page. Model
 * signals about the device, its connection or a running task lead to refresh(), which reads the
 * state anew, while each metric signal updates just its own card. Shortcut tiles come from the
 * settings store and are recreated when the editor reports a change. Page changes go out through
 * the navigate callback.
 */
#include "DeviceOverview.h"

#include "AppIcons.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "BatteryCard.h"
#include "CPUCard.h"
#include "CapacityCard.h"
#include "DetailRow.h"
#include "DeviceIllustration.h"
#include "DiagnosticsExportButton.h"
#include "HomeShortcuts.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "Message.h"
#include "Pages.h"
#include "ShortcutEditor.h"
#include "ShortcutTile.h"
#include "USBConnectionGuide.h"
#include "UnauthorizedDeviceGuide.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shown in a detail cell that has no value; the cell's tool tip stays empty in that case.
const QString noValue = QStringLiteral("—");

// The detail grid: rows of (label, label) pairs.
const QList<std::pair<QString, QString>> &detailRows()
{
    // The words serve both as keys into the model's info and as the text handed to L(), so
    // changing one affects the lookup in refresh() as well as the label.
    static const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("Manufacturer"), QStringLiteral("Android")},
        {QStringLiteral("Model"), QStringLiteral("API")},
        {QStringLiteral("Serial"), QStringLiteral("Connection")},
    };
    return rows;
}

// A property read from the device, or none when it is missing or empty.
std::optional<QString> readProperty(const AppModel &model, const QString &key)
{
    const QString value = model.info().value(key);
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

}

// The model is kept as a plain pointer and not owned, so it has to outlive the page. The callback
// is invoked without a check, so an empty std::function would throw on the first click.
DeviceOverview::DeviceOverview(AppModel *model, std::function<void(const QString &)> navigate, QWidget *parent)
    : QWidget(parent), m_model(model), m_navigate(std::move(navigate))
{
    setObjectName(QStringLiteral("DeviceOverview"));
    // Built each time the page comes into view: the old list is carried over once.
    HomeShortcuts::migrate(AppSettings::store());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(buildHeader());
    column->addWidget(buildDetails());
    column->addWidget(buildCards());
    auto *unauthorized = new UnauthorizedDeviceGuide(m_model, this);
    column->addWidget(unauthorized);
    // Created without a parent; adding it to the column makes this page its parent and owner, as
    // with the sections returned by the build functions.
    column->addWidget(new USBConnectionGuide);
    column->addWidget(buildShortcuts());
    column->addWidget(buildDiagnostics());

    // These signals share one slot because refresh() works out the complete state and does not
    // care which part changed. A signal put in this list must have the same member function type
    // as the others, or the list's type cannot be deduced.
    for (auto signal : {&AppModel::selectedChanged, &AppModel::devicesChanged, &AppModel::infoChanged,
                        &AppModel::watchIDsChanged, &AppModel::busyChanged, &AppModel::refreshingChanged,
                        &AppModel::connectionMessageChanged, &AppModel::diagnosticsChanged})
        connect(m_model, signal, this, &DeviceOverview::refresh);
    // Metrics skip refresh(), so a new reading touches one card and leaves the header and details
    // alone.
    connect(m_model, &AppModel::cpuChanged, this, [this] { m_cpu->setCpu(m_model->cpu()); });
    connect(m_model, &AppModel::memoryChanged, this, [this] { m_memory->setCapacity(m_model->memory()); });
    connect(m_model, &AppModel::storageChanged, this, [this] { m_storage->setCapacity(m_model->storage()); });
    connect(m_model, &AppModel::batteryChanged, this, [this] { m_battery->setBattery(m_model->battery()); });
    // The signals report later changes only, so the cards are given the model's present values
    // here.
    m_cpu->setCpu(m_model->cpu());
    m_memory->setCapacity(m_model->memory());
    m_storage->setCapacity(m_model->storage());
    m_battery->setBattery(m_model->battery());

    // Comes last because retranslate() uses the labels, buttons and tile grid that the build
    // functions create; before them those pointers are still null.
    followLanguage(this, [this] { retranslate(); });
}

// The first match wins: a watch is recognised by its id before the model name and the reported
// device type are considered, and the phone is the answer for whatever is left, including no
// device at all.
QString DeviceOverview::deviceSymbol(const AppModel &model)
{
    const std::optional<Device> device = model.device();
    // With nothing selected, an empty id is looked up instead.
    if (model.watchIDs().contains(model.selected().value_or(QString())))
        return QStringLiteral("applewatch");
    if (device && device->model == QLatin1String("LX04"))
        return QStringLiteral("hifispeaker.fill");
    // A case-sensitive search within the value, so a list such as "nosdcard,tablet" matches too. A
    // missing property gives an empty text, which does not match.
    if (model.info().value(QStringLiteral("Device Type")).contains(QLatin1String("tablet")))
        return QStringLiteral("ipad");
    return QStringLiteral("iphone");
}

// Prefers the Model property read from the device, then the model name in the device entry, and
// asks for a connection when both are missing or empty. The second step gives a name while the
// info has not been loaded yet.
QString DeviceOverview::title(const AppModel &model)
{
    // The device's own name, never looked up in the translation table, and
    // isolated so that its direction controls stay inside it.
    if (auto name = readProperty(model, QStringLiteral("Model")))
        return Message::isolated(*name);
    if (const auto device = model.device(); device && !device->model.isEmpty())
        return Message::isolated(device->model);
    return L(QStringLiteral("Connect your Android device"));
}

// Lays out the illustration beside the title, the connection line, the tagline and two buttons.
// The labels stay blank here: retranslate() sets the fixed words, and refresh() the title and
// connection line.
QWidget *DeviceOverview::buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(26);
    m_illustration = new DeviceIllustration;
    row->addWidget(m_illustration, 0, Qt::AlignVCenter);

    m_title = new QLabel;
    m_title->setObjectName(QStringLiteral("deviceTitle"));
    // The title can be a name reported by the device, so it is shown literally and never
    // interpreted as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont titleFont = font();
    titleFont.setPixelSize(26);
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    m_connectionIcon = new QLabel;
    m_connection = new QLabel;
    m_connection->setObjectName(QStringLiteral("connectionLine"));
    m_connection->setTextFormat(Qt::PlainText);
    auto *connectionRow = new QHBoxLayout;
    connectionRow->setSpacing(6);
    connectionRow->addWidget(m_connectionIcon);
    connectionRow->addWidget(m_connection);
    connectionRow->addStretch();

    m_tagline = new QLabel;
    m_tagline->setTextFormat(Qt::PlainText);
    HomeStyle::makeSecondary(m_tagline);

    m_refreshInfo = new QPushButton;
    m_refreshInfo->setObjectName(QStringLiteral("refreshDeviceInfo"));
    // Wired straight to the model; refresh() disables the button while no device is ready or the
    // model is busy.
    connect(m_refreshInfo, &QPushButton::clicked, m_model, &AppModel::loadInfo);
    m_mirroring = new QPushButton;
    m_mirroring->setObjectName(QStringLiteral("screenMirroring"));
    m_mirroring->setIcon(AppIcons::icon(QStringLiteral("display")));
    connect(m_mirroring, &QPushButton::clicked, this, [this] { m_navigate(Pages::mirroring); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_refreshInfo);
    buttons->addWidget(m_mirroring);
    buttons->addStretch();

    auto *texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(m_title);
    texts->addLayout(connectionRow);
    texts->addWidget(m_tagline);
    texts->addLayout(buttons);
    row->addLayout(texts, 1);
    return header;
}

// Fills the grid from detailRows() and records each cell under its English key, which is how
// retranslate() and refresh() find the cells again.
QWidget *DeviceOverview::buildDetails()
{
    m_details = new QGroupBox;
    m_details->setObjectName(QStringLiteral("deviceInfo"));
    auto *grid = new QGridLayout(m_details);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);
    const QFont subheadline = HomeStyle::font(HomeStyle::Font::Subheadline, font());
    QFont valueFont = subheadline;
    valueFont.setWeight(QFont::Medium);
    // One empty list per grid column has to exist before the loop, which appends by index. A third
    // column would need a third list here.
    m_detailColumns = {{}, {}};
    int row = 0;
    // Each pair becomes one grid row: "Model" and "API" are the second pair, so they land in row
    // 1, columns 0 and 1.
    for (const auto &[first, second] : detailRows()) {
        int columnIndex = 0;
        for (const QString &key : {first, second}) {
            auto *value = new QLabel;
            value->setObjectName(QStringLiteral("value:") + key);
            value->setTextFormat(Qt::PlainText);
            value->setFont(valueFont);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // One line that fills its column; a longer value is cut, its full text is the tool tip.
            value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto *detail = new DetailRow(value, 24);
            detail->titleLabel()->setWordWrap(false);
            detail->titleLabel()->setFont(subheadline);
            grid->addWidget(detail, row, columnIndex);
            // The same cell goes into three lists: by key for its title, by key for its value, and
            // by column so that titles are aligned among the rows above and below each other.
            m_detailRows.append({key, detail});
            m_detailValues.append({key, value});
            m_detailColumns[columnIndex].append(detail);
            ++columnIndex;
        }
        ++row;
    }
    // Equal stretch keeps both columns the same width; the value labels ignore their own text
    // width, so a long value does not push the other column aside.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return m_details;
}

// Creates the four metric cards in a grid of two by two. They receive their readings afterwards in
// the constructor, which therefore has to call this first.
QWidget *DeviceOverview::buildCards()
{
    auto *cards = new QWidget;
    auto *grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    m_cpu = new CPUCard;
    m_memory = new CapacityCard(QStringLiteral("Runtime Memory"), QStringLiteral("System RAM · Used / Total"),
                                QStringLiteral("memorychip"), HomeStyle::blue);
    m_memory->setObjectName(QStringLiteral("memoryCard"));
    m_storage = new CapacityCard(QStringLiteral("Storage"), QStringLiteral("Data partition /data · Used / Total"),
                                 QStringLiteral("internaldrive"), HomeStyle::orange);
    m_storage->setObjectName(QStringLiteral("storageCard"));
    m_battery = new BatteryCard;
    grid->addWidget(m_cpu, 0, 0);
    grid->addWidget(m_memory, 0, 1);
    grid->addWidget(m_storage, 1, 0);
    grid->addWidget(m_battery, 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return cards;
}

QWidget *DeviceOverview::buildShortcuts()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_shortcutsTitle = new QLabel;
    m_shortcutsTitle->setTextFormat(Qt::PlainText);
    m_shortcutsTitle->setFont(HomeStyle::font(HomeStyle::Font::Title3, font()));
    m_customize = new QPushButton;
    m_customize->setObjectName(QStringLiteral("customizeShortcuts"));
    m_customize->setIcon(AppIcons::icon(QStringLiteral("slider.horizontal.3")));
    connect(m_customize, &QPushButton::clicked, this, &DeviceOverview::openEditor);
    auto *header = new QHBoxLayout;
    header->addWidget(m_shortcutsTitle);
    header->addStretch();
    header->addWidget(m_customize);
    column->addLayout(header);

    m_emptyShortcuts = HomeStyle::hint();
    m_emptyShortcuts->setObjectName(QStringLiteral("noShortcuts"));
    column->addWidget(m_emptyShortcuts);

    // The tiles get a widget and a grid of their own, because rebuildTiles() empties the grid
    // completely and would take anything else placed in it along.
    m_tileArea = new QWidget;
    m_tileGrid = new QGridLayout(m_tileArea);
    m_tileGrid->setContentsMargins(0, 0, 0, 0);
    m_tileGrid->setHorizontalSpacing(12);
    m_tileGrid->setVerticalSpacing(12);
    m_tileGrid->setColumnStretch(0, 1);
    m_tileGrid->setColumnStretch(1, 1);
    column->addWidget(m_tileArea);
    return section;
}

// Builds a section that starts folded. The toggle stays visible, and the message, buttons and
// diagnostics text sit in one content widget that is shown or hidden as a whole.
QWidget *DeviceOverview::buildDiagnostics()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_diagnosticsToggle = new QToolButton;
    m_diagnosticsToggle->setObjectName(QStringLiteral("connectionDiagnostics"));
    m_diagnosticsToggle->setCheckable(true);
    // The toggled signal is connected only at the end, so the folded state is set by hand in three
    // places that must agree: unchecked here, the arrow pointing right, and the content hidden.
    m_diagnosticsToggle->setChecked(false);
    m_diagnosticsToggle->setAutoRaise(true);
    m_diagnosticsToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_diagnosticsToggle->setArrowType(Qt::RightArrow);
    column->addWidget(m_diagnosticsToggle);

    m_diagnosticsContent = new QWidget;
    auto *content = new QVBoxLayout(m_diagnosticsContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(10);
    m_connectionMessage = new QLabel;
    m_connectionMessage->setObjectName(QStringLiteral("connectionMessage"));
    m_connectionMessage->setTextFormat(Qt::PlainText);
    m_connectionMessage->setWordWrap(true);
    m_connectionMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_checkConnection = new QPushButton;
    m_checkConnection->setObjectName(QStringLiteral("checkConnection"));
    connect(m_checkConnection, &QPushButton::clicked, m_model, &AppModel::diagnoseConnection);
    m_adbSettings = new QPushButton;
    m_adbSettings->setObjectName(QStringLiteral("adbSettings"));
    connect(m_adbSettings, &QPushButton::clicked, this, [this] { m_navigate(Pages::settings); });
    m_diagnostics = new QLabel;
    m_diagnostics->setObjectName(QStringLiteral("diagnostics"));
    m_diagnostics->setTextFormat(Qt::PlainText);
    m_diagnostics->setWordWrap(true);
    m_diagnostics->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_diagnostics->setFont(HomeStyle::monospaced(HomeStyle::Font::Caption));
    m_diagnostics->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    content->addWidget(m_connectionMessage);
    // The list's type is spelled out because its elements are pointers to different classes, from
    // which no common type would be deduced. The order here is the order on the page.
    for (QWidget *button : std::initializer_list<QWidget *>{m_checkConnection, new DiagnosticsExportButton(m_model),
                                                            m_adbSettings})
        content->addWidget(button, 0, Qt::AlignLeft);
    content->addWidget(m_diagnostics);
    m_diagnosticsContent->setVisible(false);
    column->addWidget(m_diagnosticsContent);

    // From here on the arrow and the content follow the checked state, whether it is changed by a
    // click or by code.
    connect(m_diagnosticsToggle, &QToolButton::toggled, this, [this](bool expanded) {
        m_diagnosticsToggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        m_diagnosticsContent->setVisible(expanded);
    });
    return section;
}

// Sets the words that depend on the language alone, then calls refresh() and rebuildTiles() for
// the parts that mix words with device state or settings. Any new fixed text on this page belongs
// here, or it would keep its old language after a switch.
void DeviceOverview::retranslate()
{
    m_illustration->setAccessibleName(L(QStringLiteral("Device illustration")));
    m_tagline->setText(L(QStringLiteral("Android & Wear OS Debugging Tool")));
    m_refreshInfo->setText(HomeStyle::noMnemonic(L(QStringLiteral("Refresh Device Info"))));
    m_mirroring->setText(HomeStyle::noMnemonic(L(QStringLiteral("Screen Mirroring"))));
    m_details->setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Device Info"))));
    for (const auto &[key, detail] : m_detailRows)
        detail->setTitle(L(key));
    // Aligned after the titles are set, since their widths change with the language. as_const
    // keeps the loop from detaching the list.
    for (const QList<DetailRow *> &column : std::as_const(m_detailColumns))
        DetailRow::alignTitles(column);
    m_shortcutsTitle->setText(L(QStringLiteral("Shortcuts")));
    m_customize->setText(HomeStyle::noMnemonic(L(QStringLiteral("Customize…"))));
    m_emptyShortcuts->setText(L(QStringLiteral("No shortcuts yet. Click Customize to add your favorite tools.")));
    m_diagnosticsToggle->setText(HomeStyle::noMnemonic(L(QStringLiteral("Connection Diagnostics"))));
    m_checkConnection->setText(HomeStyle::noMnemonic(L(QStringLiteral("Check Connection"))));
    m_adbSettings->setText(HomeStyle::noMnemonic(L(QStringLiteral("ADB Settings"))));
    refresh();
    rebuildTiles();
}

// Brings the header, detail values and diagnostics up to date from the model alone. It keeps no
// state of its own between calls, so it can run at any time after the widgets exist and as often
// as signals arrive.
void DeviceOverview::refresh()
{
    const std::optional<Device> device = m_model->device();
    // A device that is listed but not ready counts as waiting in the connection line, though its
    // name and transport can still appear elsewhere on the page.
    const bool ready = device && device->ready();

    m_illustration->setSymbol(deviceSymbol(*m_model));
    m_title->setText(title(*m_model));
    // The icon is as tall as a line of the label's font, so it fits the text beside it.
    const int iconSize = m_connection->fontMetrics().height();
    if (ready) {
        // The transport is one of our own words, so the line reads in one language.
        m_connection->setText(LFill(QStringLiteral("Connected · {0}"), {L(device->transport)}));
        HomeStyle::setTextColor(m_connection, HomeStyle::green);
        m_connectionIcon->setPixmap(
            AppIcons::icon(QStringLiteral("checkmark.circle.fill")).pixmap(iconSize, iconSize));
    } else {
        m_connection->setText(L(QStringLiteral("Waiting for a device")));
        // An empty palette removes colours set on the label itself and lets it inherit again,
        // before the secondary look is applied on top.
        m_connection->setPalette(QPalette());
        HomeStyle::makeSecondary(m_connection);
        m_connectionIcon->setPixmap(
            AppIcons::icon(QStringLiteral("cable.connector")).pixmap(iconSize, iconSize));
    }
    m_refreshInfo->setEnabled(ready && !m_model->busy());

    for (const auto &[key, value] : m_detailValues) {
        std::optional<QString> text;
        if (key == QLatin1String("Serial")) {
            text = readProperty(*m_model, key);
            // Until the device has reported a serial, the selected id stands in for it, provided
            // there is one and it is not empty.
            if (!text && m_model->selected() && !m_model->selected()->isEmpty())
                text = *m_model->selected();
        } else if (key == QLatin1String("Connection")) {
            // The transport is known from the device entry and needs no loaded info, so it shows
            // even when the device is not ready.
            if (device)
                text = L(device->transport);
        } else {
            // What the device reports, shown as it is.
            text = readProperty(*m_model, key);
        }
        // The device's words keep their direction controls to themselves.
        if (text && key != QLatin1String("Connection"))
            text = Message::isolated(*text);
        value->setText(text.value_or(noValue));
        // Holds the full value, which the cell may cut off. Without a value the tip is set to
        // empty, so one from an earlier device does not linger.
        value->setToolTip(text.value_or(QString()));
    }

    m_connectionMessage->setText(m_model->connectionMessageText().shown());
    // Needs no ready device, since checking is useful precisely when none is connected; only
    // running work blocks it.
    m_checkConnection->setEnabled(!m_model->busy() && !m_model->refreshing());
    // Offered only while the device list is empty. A listed device that is not ready already hides
    // the button.
    m_adbSettings->setVisible(m_model->devices().isEmpty());
    const Message &diagnostics = m_model->diagnosticsText();
    // An empty text hides the label, so it takes no room in the layout.
    m_diagnostics->setVisible(!diagnostics.isEmpty());
    m_diagnostics->setText(diagnostics.shown());
}

// Returns the tiles in the order they were added, which is the order of the shortcuts. The
// pointers become invalid at the next rebuildTiles().
QList<ShortcutTile *> DeviceOverview::tiles() const
{
    QList<ShortcutTile *> result;
    for (int index = 0; index < m_tileGrid->count(); ++index) {
        if (auto *tile = qobject_cast<ShortcutTile *>(m_tileGrid->itemAt(index)->widget()))
            result.append(tile);
    }
    return result;
}

bool DeviceOverview::showsEmptyShortcutsHint() const
{
    // Asks for the label's own hidden flag. isVisible() would also be false whenever the page or
    // one of its parents is not on screen.
    return !m_emptyShortcuts->isHidden();
}

// Gives the text as displayed, so a known label without a value returns the dash, while an unknown
// label returns an empty string. The label is the English key, whatever the language.
QString DeviceOverview::detailValue(const QString &label) const
{
    for (const auto &[key, value] : m_detailValues) {
        if (key == label)
            return value->text();
    }
    return {};
}

QString DeviceOverview::titleText() const
{
    return m_title->text();
}

QString DeviceOverview::connectionText() const
{
    return m_connection->text();
}

// Replaces the tiles with those in the settings. Runs after a language change and on each change
// reported by the editor.
void DeviceOverview::rebuildTiles()
{
    while (QLayoutItem *item = m_tileGrid->takeAt(0)) {
        // A layout item does not own its widget, so both are deleted; removing the item alone
        // would leave the old tile on the page.
        delete item->widget();
        delete item;
    }
    const QStringList ids = HomeShortcuts::selected(AppSettings::store());
    m_emptyShortcuts->setVisible(ids.isEmpty());
    // Ids without a table entry are dropped before positions are given out, so they leave no gaps
    // in the grid.
    const QList<HomeShortcuts::Shortcut> shown = HomeShortcuts::tiles(ids);
    for (qsizetype index = 0; index < shown.size(); ++index) {
        auto *tile = new ShortcutTile(shown.at(index));
        // Copied into the handler, because the list it comes from is gone when the tile is
        // clicked.
        const QString id = shown.at(index).id;
        connect(tile, &ShortcutTile::clicked, this, [this, id] { m_navigate(id); });
        // Two tiles to a row, filled from the left: index 3 goes to row 1, column 1, and index 4
        // starts row 2.
        m_tileGrid->addWidget(tile, int(index / 2), int(index % 2));
    }
}

// Keeps to one editor at a time: while one exists, another click only brings it to the front.
void DeviceOverview::openEditor()
{
    if (m_editor) {
        m_editor->raise();
        return;
    }
    m_editor = new ShortcutEditor(this);
    // Closing deletes the editor, which clears the QPointer m_editor, so the next click creates a
    // fresh one.
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_editor, &ShortcutEditor::shortcutsChanged, this, &DeviceOverview::rebuildTiles);
    m_editor->open();
}
