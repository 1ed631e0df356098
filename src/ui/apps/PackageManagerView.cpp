/*
 * Builds one package page whose mode decides its buttons and texts, and keeps it in step with
 * AppModel. The constructor creates the widgets section by section, then connects the model's
 * signals, because their handlers touch widgets of several sections. Texts are set in
 * retranslate(), which ends by running updateState() and updateDetails(); both read everything
 * afresh from the model. Row actions from the mouse, keys and context menu all meet in act().
 * Extracting and uninstalling first ask a question, and the answer is checked against the device
 * that was selected when it was asked.
 */
#include "PackageManagerView.h"

#include "ADBError.h"
#include "APKChoice.h"
#include "AndroidVersion.h"
#include "AppModel.h"
#include "AppNameOptions.h"
#include "AtomicFile.h"
#include "Density.h"
#include "DetailRow.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "Message.h"
#include "OperationOutput.h"
#include "Pages.h"
#include "Questions.h"
#include "ShownName.h"
#include "TextParsing.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

using PackageList::Action;

namespace {

// The list's minimum height in rows; buildList multiplies it by the delegate's row height, so it
// follows the list's font.
constexpr int visibleRows = 9;

// Gives the button an object name but no text: retranslate() sets the text, so a change of
// language reaches it too. The button has no parent until a layout takes it.
QPushButton *button(const QString &name)
{
    auto *result = new QPushButton;
    result->setObjectName(name);
    return result;
}

// Whether an answer may still act for `serial`, the device selected when the
// question was asked: the model is there, that device is still the selected,
// ready one (else `changed` is the error), and nothing is busy (the runner
// would refuse it without a word).
bool answerFits(const QPointer<AppModel> &model, const OptionalString &serial, const QString &changed)
{
    if (!model)
        return false;
    // An empty serial is refused on its own: with no device at the time of asking and none now,
    // the two selections would compare equal. A device that is still selected but no longer ready
    // also sets `changed` as the error.
    if (!serial || model->selected() != serial || !model->deviceReady()) {
        model->setError(changed);
        return false;
    }
    // Being busy turns the answer down without setting an error, unlike a changed device.
    return !model->busy();
}

// Makes the value side of a detail row. Empty text becomes a dash, so a row never looks
// unfinished.
QLabel *valueLabel(const QString &text)
{
    auto *label = new QLabel(text.isEmpty() ? QStringLiteral("—") : text);
    label->setObjectName(QStringLiteral("detailValue"));
    // Values can come from an APK. QLabel's default format would guess, and render a label such as
    // <b>x</b> as bold text instead of showing its characters.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A word wider than the line (a label of thousands of characters) is cut
    // at the label's edge rather than widening the page.
    label->setMinimumWidth(1);
    return label;
}

}

PackageManagerView::PackageManagerView(AppModel *model, const QString &mode, QWidget *parent)
    : QWidget(parent), m_model(model), m_mode(mode)
{
    setObjectName(QStringLiteral("PackageManagerView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_names = new AppNameOptions(model, true);
    layout->addWidget(m_names);
    m_subtitle = HomeStyle::hint();
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    layout->addWidget(m_subtitle);
    // The other modes don't build these widgets, which is why later code tests m_inspect or
    // m_details before using them.
    if (mode == Pages::inspectPackages)
        buildAPKInspection(layout);
    buildSelectionBar(layout);
    buildBatchReport(layout);
    buildLoadRow(layout);
    buildSearchAndCounts(layout);
    // Has to come after the load row and the search field, since it connects m_type and m_search
    // to the filter.
    buildList(layout);
    layout->addWidget(new OperationOutput(model));

    // Connected only now, because updateState() uses widgets from the selection bar down to the
    // list.
    followModel();
    followLanguage(this, [this] { retranslate(); });
}

// "Inspect Packages" only: Inspect Local APK… with the file's name, and the
// APK Details group.
void PackageManagerView::buildAPKInspection(QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    m_inspect = button(QStringLiteral("inspectLocalAPK"));
    m_apkName = HomeStyle::hint();
    m_apkName->setObjectName(QStringLiteral("apkFilename"));
    m_apkName->setWordWrap(false);
    m_apkName->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    row->addWidget(m_inspect);
    row->addWidget(m_apkName, 1);
    layout->addLayout(row);
    connect(m_inspect, &QPushButton::clicked, this, &PackageManagerView::chooseAPK);

    m_details = new QGroupBox;
    m_details->setObjectName(QStringLiteral("apkDetails"));
    auto *details = new QVBoxLayout(m_details);
    // The rows get a layout of their own, so updateDetails() can empty it without touching the
    // copy row and the note below.
    m_detailsForm = new QVBoxLayout;
    details->addLayout(m_detailsForm);
    auto *copyRow = new QHBoxLayout;
    m_copyPackage = button(QStringLiteral("copyPackageID"));
    m_installed = new QLabel;
    m_installed->setObjectName(QStringLiteral("installedOnDevice"));
    HomeStyle::setTextColor(m_installed, HomeStyle::green);
    copyRow->addWidget(m_copyPackage);
    copyRow->addWidget(m_installed);
    copyRow->addStretch();
    details->addLayout(copyRow);
    m_unresolved = HomeStyle::hint();
    m_unresolved->setObjectName(QStringLiteral("unresolvedLabel"));
    m_unresolved->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    details->addWidget(m_unresolved);
    layout->addWidget(m_details);
    // The metadata is looked up at the click, not when the page is built, as another APK may have
    // been read since. The ID is copied as it is, without the visible markers that the details row
    // may show.
    connect(m_copyPackage, &QPushButton::clicked, this, [this] {
        if (m_model->apkMetadata())
            QApplication::clipboard()->setText(m_model->apkMetadata()->package);
    });
}

// Select All Shown, Clear Selection, the count, and the three batch actions.
void PackageManagerView::buildSelectionBar(QVBoxLayout *layout)
{
    auto *bar = new QHBoxLayout;
    m_selectAll = button(QStringLiteral("selectAllShown"));
    m_clearSelection = button(QStringLiteral("clearSelection"));
    m_pickedCount = HomeStyle::hint();
    m_pickedCount->setObjectName(QStringLiteral("pickedCount"));
    m_pickedCount->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    m_disableSelected = button(QStringLiteral("disableSelected"));
    m_enableSelected = button(QStringLiteral("enableSelected"));
    m_extractSelected = button(QStringLiteral("extractSelected"));
    bar->addWidget(m_selectAll);
    bar->addWidget(m_clearSelection);
    bar->addWidget(m_pickedCount);
    bar->addStretch();
    bar->addWidget(m_disableSelected);
    bar->addWidget(m_enableSelected);
    bar->addWidget(m_extractSelected);
    layout->addLayout(bar);
    connect(m_selectAll, &QPushButton::clicked, this, &PackageManagerView::selectAllShown);
    connect(m_clearSelection, &QPushButton::clicked, this, &PackageManagerView::clearSelection);
    // Disable and Enable share one method; true means freeze, which the page calls disabling.
    connect(m_disableSelected, &QPushButton::clicked, this, [this] { freezeSelected(true); });
    connect(m_enableSelected, &QPushButton::clicked, this, [this] { freezeSelected(false); });
    connect(m_extractSelected, &QPushButton::clicked, this, &PackageManagerView::extractSelected);
}

// The model's last batch report, as composed.
void PackageManagerView::buildBatchReport(QVBoxLayout *layout)
{
    m_report = new QLabel;
    m_report->setObjectName(QStringLiteral("batchReport"));
    m_report->setTextFormat(Qt::PlainText);
    m_report->setFont(HomeStyle::monospaced(HomeStyle::Font::Caption));
    m_report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_report->setWordWrap(true);
    m_report->setFrameShape(QFrame::StyledPanel);
    m_report->setMargin(8);
    // A label normally lets its parent's background show through; filling it with the Base role
    // makes the report look like a text field.
    m_report->setAutoFillBackground(true);
    m_report->setBackgroundRole(QPalette::Base);
    layout->addWidget(m_report);
}

// Load or refresh the list, Install APK…, and the type filter.
void PackageManagerView::buildLoadRow(QVBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    m_load = button(QStringLiteral("loadPackages"));
    m_install = button(QStringLiteral("installAPK"));
    m_typeLabel = new QLabel;
    m_type = new QComboBox;
    m_type->setObjectName(QStringLiteral("typeFilter"));
    m_type->setFixedWidth(180);
    m_typeLabel->setBuddy(m_type);
    // Each entry starts with the English filter as both text and data. The text is translated
    // later, while the data stays English for setType() and setFilter(). Adding the first entry
    // selects it, but currentIndexChanged is not connected until buildList, so the filter model
    // isn't told; the first entry therefore has to agree with that model's initial type, "All".
    for (const QString &filter : PackageList::filters())
        m_type->addItem(filter, filter);
    row->addWidget(m_load);
    row->addWidget(m_install);
    row->addStretch();
    row->addWidget(m_typeLabel);
    row->addWidget(m_type);
    layout->addLayout(row);
    connect(m_load, &QPushButton::clicked, m_model, &AppModel::loadPackages);
    connect(m_install, &QPushButton::clicked, this, &PackageManagerView::installAPK);
}

// The search field, the counts with Export Package List…, and the hint shown
// before the first load.
void PackageManagerView::buildSearchAndCounts(QVBoxLayout *layout)
{
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);

    auto *countRow = new QHBoxLayout;
    m_counts = new QLabel;
    m_counts->setObjectName(QStringLiteral("counts"));
    m_counts->setTextFormat(Qt::PlainText);
    HomeStyle::makeSecondary(m_counts);
    m_exportList = button(QStringLiteral("exportPackageList"));
    countRow->addWidget(m_counts);
    countRow->addStretch();
    countRow->addWidget(m_exportList);
    layout->addLayout(countRow);
    connect(m_exportList, &QPushButton::clicked, this, &PackageManagerView::exportPackages);

    m_emptyHint = HomeStyle::hint();
    m_emptyHint->setObjectName(QStringLiteral("emptyHint"));
    m_emptyHint->setContentsMargins(0, 16, 0, 16);
    layout->addWidget(m_emptyHint);
}

// The rows under the filter and search, with the row buttons of this mode.
void PackageManagerView::buildList(QVBoxLayout *layout)
{
    const bool inspect = m_mode == Pages::inspectPackages;
    // Inspect Packages gets both buttons, the extract and uninstall pages get their own one, and
    // the disable page gets neither of these two.
    PackageRowDelegate::Buttons buttons;
    buttons.extract = inspect || m_mode == Pages::extractApps;
    buttons.uninstall = inspect || m_mode == Pages::uninstallApps;

    // The rows pass through three layers: m_packages holds the packages and the picks, m_filter
    // narrows them by type and search, and m_list shows what is left. Picks live below the filter,
    // so narrowing the list does not itself unpick a row.
    m_packages = new PackageListModel(m_model, this);
    m_filter = new PackageFilterModel(m_packages, this);
    m_list = new PackageListView;
    m_list->setObjectName(QStringLiteral("packageList"));
    // The delegate gets a callback rather than fixed flags, so it can ask for the present state.
    // It is given the list as its parent because setItemDelegate() does not take ownership.
    auto *delegate = new PackageRowDelegate(buttons, [this](Action action) { return enabled(action); }, m_list);
    m_list->setItemDelegate(delegate);
    m_list->setModel(m_filter);
    m_list->setMinimumHeight(delegate->rowHeight(m_list->font()) * visibleRows);
    layout->addWidget(m_list, 1);
    // The delegate reports clicks on the painted circle and buttons, the view reports keys and the
    // context menu. Both carry the ID and action, so act() need not know which it was.
    connect(delegate, &PackageRowDelegate::triggered, this, &PackageManagerView::act);
    connect(m_list, &PackageListView::triggered, this, &PackageManagerView::act);

    connect(m_search, &QLineEdit::textChanged, m_filter, &PackageFilterModel::setSearch);
    connect(m_type, &QComboBox::currentIndexChanged, this,
            [this] { m_filter->setType(m_type->currentData().toString()); });
    // Typing a search or changing the type alters the number of rows without any signal from
    // AppModel, so the counts follow the filter model itself.
    connect(m_filter, &QAbstractItemModel::modelReset, this, &PackageManagerView::updateCounts);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, &PackageManagerView::updateCounts);
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, &PackageManagerView::updateCounts);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, &PackageManagerView::updateCounts);
}

void PackageManagerView::followModel()
{
    // The braced list deduces a single pointer type, so it can hold only signals of the same
    // signature. A signal with another signature needs its own connect.
    for (const auto signal : {&AppModel::busyChanged, &AppModel::devicesChanged, &AppModel::packageUserIDChanged,
                              &AppModel::packagesChanged, &AppModel::frozenPackagesChanged,
                              &AppModel::batchReportChanged})
        connect(m_model, signal, this, &PackageManagerView::updateState);
    connect(m_model, &AppModel::selectedChanged, this, &PackageManagerView::updateState);
    // The package list matters to the details as well: whether the APK's package is installed is
    // looked up there. In this mode packagesChanged therefore runs both updateState() and
    // updateDetails().
    if (m_details) {
        connect(m_model, &AppModel::apkMetadataChanged, this, &PackageManagerView::updateDetails);
        connect(m_model, &AppModel::apkFilenameChanged, this, &PackageManagerView::updateDetails);
        connect(m_model, &AppModel::packagesChanged, this, &PackageManagerView::updateDetails);
    }
}

// Returns the English text, which retranslate() uses as the key for L(). A mode that matches none
// of the three tests gets the inspection text.
QString PackageManagerView::subtitle(const QString &mode)
{
    if (mode == Pages::disableApps)
        return QStringLiteral("Disabling an app preserves its data and prevents it from running. Enable it to "
                              "restore use. Changes apply to the current Android user.");
    if (mode == Pages::extractApps)
        return QStringLiteral("Saves the app installation files to your computer, including base.apk and all "
                              "split APKs. Private app data is not included.");
    if (mode == Pages::uninstallApps)
        return QStringLiteral("Choose an app to uninstall. Confirmation removes the app and its data. Some system "
                              "apps cannot be uninstalled directly.");
    return QStringLiteral("Inspect installed package IDs or choose a local APK to read its manifest.");
}

// Set as the model's error when Uninstall is confirmed after the selection has moved to another
// device.
QString PackageManagerView::deviceChangedMessage()
{
    return QStringLiteral("The selected device changed. Select the app to uninstall again.");
}

// Passed to answerFits(), which uses it both when another device is selected and when the same one
// is no longer ready.
QString PackageManagerView::extractDeviceChangedMessage()
{
    return QStringLiteral("The selected device changed. Choose the apps to extract again.");
}

// Sets every fixed text from its English key, so it can run again for each change of language.
// Texts put together from several parts are left to the two update calls at the end.
void PackageManagerView::retranslate()
{
    m_subtitle->setText(L(subtitle(m_mode)));
    // m_inspect stands for the whole inspection part: its widgets are built together or not at
    // all.
    if (m_inspect) {
        m_inspect->setText(HomeStyle::noMnemonic(L(QStringLiteral("Inspect Local APK…"))));
        m_details->setTitle(HomeStyle::noMnemonic(L(QStringLiteral("APK Details"))));
        m_copyPackage->setText(HomeStyle::noMnemonic(L(QStringLiteral("Copy Package ID"))));
        m_installed->setText(L(QStringLiteral("Installed on this device")));
        m_unresolved->setText(L(QStringLiteral("The app label could not be resolved. The raw resource ID is shown.")));
    }
    m_selectAll->setText(HomeStyle::noMnemonic(L(QStringLiteral("Select All Shown"))));
    m_clearSelection->setText(HomeStyle::noMnemonic(L(QStringLiteral("Clear Selection"))));
    m_disableSelected->setText(HomeStyle::noMnemonic(L(QStringLiteral("Disable Selected"))));
    m_enableSelected->setText(HomeStyle::noMnemonic(L(QStringLiteral("Enable Selected"))));
    m_extractSelected->setText(HomeStyle::noMnemonic(L(QStringLiteral("Extract Selected…"))));
    m_load->setText(HomeStyle::noMnemonic(L(m_mode == Pages::inspectPackages ? QStringLiteral("Load Device Packages")
                                                                              : QStringLiteral("Refresh App List"))));
    m_install->setText(HomeStyle::noMnemonic(L(QStringLiteral("Install APK…"))));
    m_typeLabel->setText(L(QStringLiteral("Type")));
    m_type->setAccessibleName(L(QStringLiteral("Type")));
    // Translates from the item's data, not from its present text, which after the first run may
    // already be in another language and would no longer work as a key.
    for (int i = 0; i < m_type->count(); ++i)
        m_type->setItemText(i, L(m_type->itemData(i).toString()));
    m_search->setPlaceholderText(L(QStringLiteral("Search by app name or package ID")));
    // The field has no label beside it, so its placeholder also serves as its name for assistive
    // technology.
    m_search->setAccessibleName(m_search->placeholderText());
    m_exportList->setText(HomeStyle::noMnemonic(L(QStringLiteral("Export Package List…"))));
    m_emptyHint->setText(L(QStringLiteral("Load the app list using the button above. App labels are read from APK "
                                          "resources, never guessed from package IDs.")));
    m_list->setAccessibleName(L(QStringLiteral("App Management")));
    // The picked count, the package counts and the detail rows contain translated parts, so they
    // have to be composed again.
    updateState();
    updateDetails();
    // The rows paint their texts in the new language.
    m_list->viewport()->update();
}

// The single rule for row actions, used by the delegate for its buttons and by act() before it
// runs one. Changes to the device need it ready and the model idle; Copy and Pick touch only the
// clipboard and the selection, so they work without a device.
bool PackageManagerView::enabled(Action action) const
{
    const bool ready = m_model->deviceReady() && !m_model->busy();
    switch (action) {
    case Action::Freeze:
        // Freezing also needs a known Android user. The test is for the presence of the ID, not
        // its value, so user 0 counts as known.
        return ready && m_model->packageUserID().has_value();
    case Action::Extract:
    case Action::Uninstall:
        return ready;
    case Action::Copy:
    case Action::Pick:
        break;
    }
    return true;
}

// Works out everything from the present state, whichever signal called it, so it may run at any
// time and more than once. Code that changes the picks has to call it, since no signal for picks
// is connected here.
void PackageManagerView::updateState()
{
    const bool busy = m_model->busy();
    const bool ready = m_model->deviceReady() && !busy;
    const bool picked = !m_packages->picked().isEmpty();
    if (m_inspect)
        m_inspect->setEnabled(!busy);
    m_clearSelection->setEnabled(picked);
    m_pickedCount->setText(QString::number(m_packages->picked().size()) + QLatin1Char(' ')
                           + L(QStringLiteral("selected")));
    m_disableSelected->setEnabled(ready && picked);
    m_enableSelected->setEnabled(ready && picked);
    m_extractSelected->setEnabled(ready && picked);
    m_report->setText(m_model->batchReport());
    m_report->setVisible(!m_model->batchReport().isEmpty());
    m_load->setEnabled(ready);
    // Install, like Inspect, needs only an idle model: an APK file can be chosen before a device
    // is ready.
    m_install->setEnabled(!busy);
    m_exportList->setEnabled(!m_model->packages().isEmpty());
    m_emptyHint->setVisible(m_model->packages().isEmpty());
    updateCounts();
    // Whether a row's button is enabled is not stored in the list's model, so a change of device
    // or busy state shows only when the rows are painted again.
    m_list->viewport()->update();
}

// Kept apart from updateState() because the filter can change the shown rows while the model stays
// the same.
void PackageManagerView::updateCounts()
{
    const int shown = m_filter->rowCount();
    m_selectAll->setEnabled(shown > 0);
    const auto user = m_model->packageUserID();
    // The first number counts the rows shown, the next two the model's whole lists, whatever the
    // filter. With 12 of 340 packages shown, 5 frozen and user 0, the English text is "12 / 340
    // packages · 5 disabled · User 0". An unknown user is a dash.
    m_counts->setText(LFill(QStringLiteral("{0} / {1} packages · {2} disabled · User {3}"),
                            {QString::number(shown), QString::number(m_model->packages().size()),
                             QString::number(m_model->frozenPackages().size()),
                             user ? QString::number(*user) : QStringLiteral("—")}));
}

// Rebuilds the details from nothing each time instead of updating rows in place. Does nothing in
// modes without the details group.
void PackageManagerView::updateDetails()
{
    if (!m_details)
        return;
    const QString filename = m_model->apkFilename();
    m_apkName->setText(ShownName::visible(LExact(filename)));
    m_apkName->setVisible(!filename.isEmpty());
    const auto &metadata = m_model->apkMetadata();
    m_details->setVisible(metadata.has_value());
    // takeAt() hands over the layout item but not the widget in it, so both are deleted. This
    // comes before the return for missing metadata, so the rows of an earlier APK never linger.
    while (QLayoutItem *item = m_detailsForm->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!metadata)
        return;
    const auto row = [this](const QString &key, const QString &value) {
        auto *detail = new DetailRow(valueLabel(value));
        detail->setTitle(L(key));
        // Every row lays itself out separately; one fixed title width keeps their values in a
        // column.
        detail->titleLabel()->setFixedWidth(130);
        m_detailsForm->addWidget(detail);
    };
    // What the APK says, with its direction controls as visible markers.
    const auto shown = [](const QString &text) { return ShownName::visible(LExact(text)); };
    const auto dash = [&shown](const QString &text) { return text.isEmpty() ? QStringLiteral("—") : shown(text); };
    row(QStringLiteral("Package ID"), shown(metadata->package));
    // Each part gets its own dash, because the joined text is never empty and valueLabel() would
    // not add one. An empty name with code 42 gives "— / 42".
    row(QStringLiteral("Version Name / Code"), dash(metadata->versionName) + QStringLiteral(" / ")
                                                   + dash(metadata->versionCode));
    row(QStringLiteral("App Label"), shown(metadata->label));
    row(QStringLiteral("Minimum Android"), AndroidVersion::translatedDescription(metadata->minimumSDK, 1));
    // The minimum is kept as text, so it is parsed to serve as the lower bound passed for the
    // target: "21" passes 21, and text that yields no number passes 1, as the minimum's own row
    // does.
    const std::optional<qint64> minimum = TextParsing::integer(metadata->minimumSDK);
    row(QStringLiteral("Target Android"),
        AndroidVersion::translatedDescription(metadata->targetSDK, minimum.value_or(1)));
    QString densities;
    // Tells an APK whose densities were read from one where they could not be. If they were read
    // but there are none, the joined text is empty and valueLabel() shows a dash.
    if (metadata->resourceDensityRead) {
        QStringList shown;
        for (const qint64 density : metadata->resourceDensities)
            shown << Density::translatedDisplay(QString::number(density));
        densities = shown.join(QStringLiteral(", "));
    } else {
        densities = L(QStringLiteral("Resource density information unavailable"));
    }
    row(QStringLiteral("DPI Resources"), densities);
    // Looked up in the loaded list only. Before a list is loaded the label stays hidden, even if
    // the device has the package.
    m_installed->setVisible(m_model->packages().contains(metadata->package));
    // A label that still starts with @ is a resource reference, so the note explains why no name
    // is shown.
    m_unresolved->setVisible(metadata->label.startsWith(QLatin1Char('@')));
}

// The IDs left by filter and search, in list order. Select All Shown and the exported file both
// work from this.
QStringList PackageManagerView::filtered() const
{
    return m_filter->shown();
}

// Refers to the list model's own set, which changes with the next pick; copy it to keep it.
const QSet<QString> &PackageManagerView::picked() const
{
    return m_packages->picked();
}

// Goes through the field, so the user sees the text and textChanged passes it on to the filter.
void PackageManagerView::setSearch(const QString &search)
{
    m_search->setText(search);
}

// Looks for the English name stored as data, so it works in any language. findData() gives -1 for
// an unknown name, which max() turns into 0, the first entry.
void PackageManagerView::setFilter(const QString &filter)
{
    m_type->setCurrentIndex(std::max(0, m_type->findData(filter)));
}

// A QSet has no dependable order; sorting makes a batch run through the same picks in the same
// order each time. Picks that the filter hides at the moment are included.
QStringList PackageManagerView::sortedPicked() const
{
    QStringList ids(m_packages->picked().cbegin(), m_packages->picked().cend());
    ids.sort();
    return ids;
}

// Carries out a row action from either source. Actions on the device are checked again here, since
// the state may have changed after the row was painted or the menu opened.
void PackageManagerView::act(const QString &id, Action action)
{
    switch (action) {
    case Action::Pick:
        m_packages->togglePicked(id);
        updateState();
        return;
    case Action::Copy:
        QApplication::clipboard()->setText(id);
        return;
    case Action::Freeze:
        // A toggle, decided by the state at this moment: an ID among the frozen packages is
        // enabled, any other is disabled.
        if (enabled(action))
            m_model->setFrozen(id, !m_model->frozenPackages().contains(id));
        return;
    case Action::Extract:
        // Sent as a single extraction, so the model's extract() runs rather than its batch method.
        if (enabled(action))
            askExportFolder({id}, false);
        return;
    case Action::Uninstall:
        if (enabled(action))
            askUninstall(id);
        return;
    }
}

void PackageManagerView::selectAllShown()
{
    const QStringList shown = filtered();
    // Replaces the selection instead of adding to it. If A is picked and the filter shows only B
    // and C, the result is B and C.
    m_packages->setPicked(QSet<QString>(shown.cbegin(), shown.cend()));
    updateState();
}

void PackageManagerView::clearSelection()
{
    // Clears every pick, including those the filter hides.
    m_packages->setPicked({});
    updateState();
}

// Acts at once, with no question. On this page the two buttons are enabled only with picks, a
// ready device and an idle model.
void PackageManagerView::freezeSelected(bool frozen)
{
    m_model->setFrozenBatch(sortedPicked(), frozen);
}

void PackageManagerView::extractSelected()
{
    // The same condition as the button's, tested before the folder chooser opens so that nobody
    // picks a folder for nothing.
    if (m_model->deviceReady() && !m_model->busy() && !m_packages->picked().isEmpty())
        askExportFolder(sortedPicked(), true);
}

// Asks for a folder, then extracts to it. `ids` must not be empty: without `batch`, its first ID
// is the one extracted. The flag, not the number of IDs, chooses the model's method, so a batch of
// one is still a batch.
void PackageManagerView::askExportFolder(const QStringList &ids, bool batch)
{
    FileChoosers::Request request;
    request.kind = FileChoosers::Kind::OpenFolder;
    request.title = L(QStringLiteral("Choose Export Location"));
    request.prompt = request.title;
    // The apps and the device as they were when asked; the export belongs to
    // the model, so it goes on if this page is rebuilt meanwhile.
    const OptionalString serial = m_model->selected();
    // Becomes null if the model is destroyed before the answer comes. The callback captures copies
    // and not `this`, so it uses nothing of the page.
    QPointer<AppModel> model(m_model);
    FileChoosers::ask(request, this, [model, serial, ids, batch](const QStringList &chosen) {
        // An empty choice is tested first, so cancelling after a change of device sets no error.
        if (chosen.isEmpty() || !answerFits(model, serial, extractDeviceChangedMessage()))
            return;
        if (batch)
            model->extractPackages(ids, chosen.first());
        else
            model->extract(ids.first(), chosen.first());
    });
}

void PackageManagerView::exportPackages()
{
    FileChoosers::Request request;
    request.kind = FileChoosers::Kind::SaveFile;
    request.title = L(QStringLiteral("Export Package List…"));
    request.proposedName = QStringLiteral("package-list.txt");
    // The list as shown when asked. It is a local file of text already on the
    // screen: written whatever runs meanwhile and whichever device is selected.
    const QByteArray text = (filtered().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // Needed only to report an error; the write itself does not depend on the model.
    QPointer<AppModel> model(m_model);
    FileChoosers::ask(request, this, [model, text](const QStringList &chosen) {
        if (chosen.isEmpty())
            return;
        // A failed write becomes the model's error. If the model is gone by then, there is nowhere
        // to show it and it is dropped.
        try {
            AtomicFile::write(chosen.first(), text);
        } catch (const std::exception &error) {
            if (model)
                model->setError(errorMessage(error));
        }
    });
}

// Differs from installAPK() only in the title and in the model method given for the chosen file.
// The page learns of the result through the APK signals connected in followModel().
void PackageManagerView::chooseAPK()
{
    APKChoice::askForOne(this, m_model, L(QStringLiteral("Inspect Local APK…")), &AppModel::parseAPK);
}

void PackageManagerView::installAPK()
{
    APKChoice::askForOne(this, m_model, L(QStringLiteral("Install APK…")), &AppModel::prepareInstallation);
}

QMessageBox *PackageManagerView::uninstallConfirmation() const
{
    return m_confirmation;
}

// Finds the button by its object name, "confirm", within the open confirmation. Null when there is
// no confirmation.
QPushButton *PackageManagerView::confirmUninstallButton() const
{
    return m_confirmation ? m_confirmation->findChild<QPushButton *>(QStringLiteral("confirm")) : nullptr;
}

// Asks before uninstalling one app. The question names the app by its package ID, and the model is
// called only from the answer.
void PackageManagerView::askUninstall(const QString &id)
{
    // One question at a time: while a confirmation is there, another request is ignored, so the
    // window never changes to a different app under the user's hand.
    if (m_confirmation)
        return;
    // The confirmation is for the device selected when it was asked.
    const OptionalString pendingDevice = m_model->selected();
    Questions::Question question;
    question.objectName = "uninstallConfirmation";
    // The ID comes from the device: isolated in the window's title and text,
    // any direction control shown as a marker.
    question.title = LFill(QStringLiteral("Uninstall {0}? The app and its data will be deleted."),
                           {ShownName::isolated(id)});
    question.text = question.title;
    question.confirm = L(QStringLiteral("Uninstall App and Data"));
    QPointer<AppModel> model(m_model);
    // The answer comes after this method has returned, so the ID and device are captured as
    // copies; `id` is a reference that may not last that long.
    m_confirmation = Questions::ask(this, question, [model, pendingDevice, id](bool confirmed) {
        if (!confirmed || !model)
            return;
        // Asked for device A and confirmed after switching to B, this sets the error and
        // uninstalls nothing. Declining returns earlier and sets no error.
        if (model->selected() != pendingDevice) {
            model->setError(deviceChangedMessage());
            return;
        }
        model->uninstall(id);
    });
}
