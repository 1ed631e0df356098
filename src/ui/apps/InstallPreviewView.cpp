/*
 * Shows the outcome of an installation check as a window-modal sheet: what the APK asks for, what
 * the device reported, a verdict and notes. The rows come from the sheet's own copy of the
 * preview, while the Install button and the device warning also follow the model's live state.
 * rebuild() creates the scrolled content anew for the current language and ends in updateState(),
 * which the model's signals call as well. Closing the sheet clears the model's preview if it is
 * still this one.
 */
#include "InstallPreviewView.h"

#include "AndroidVersion.h"
#include "AppIcons.h"
#include "AppModel.h"
#include "Density.h"
#include "DetailRow.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "ShownName.h"
#include "TextParsing.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QLabel *valueLabel(const QString &text)
{
    auto *label = new QLabel(text);
    // Plain text shows the value literally: an app label that holds HTML tags appears with its
    // tags instead of being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A word wider than the line (a label of thousands of characters) is cut
    // at the label's edge rather than widening the page.
    label->setMinimumWidth(1);
    return label;
}

QLabel *caption(const QString &text, const QColor &color = QColor())
{
    QLabel *label = HomeStyle::hint();
    label->setText(text);
    label->setFont(HomeStyle::font(HomeStyle::Font::Caption, label->font()));
    // The default argument is an invalid colour, which leaves the hint its own colour.
    if (color.isValid())
        HomeStyle::setTextColor(label, color);
    return label;
}

// Marks an empty value with a dash, so that the reader can tell it from a row that failed to fill.
QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("—") : ShownName::visible(text);
}

// A density we read as a number: its display text in the interface language.
QString densityText(qint64 density)
{
    return Density::translatedDisplay(QString::number(density));
}

}

InstallPreviewView::InstallPreviewView(AppModel *model, InstallationPreview preview, QWidget *parent)
    : QDialog(parent),
      m_model(model),
      m_preview(std::move(preview)),
      m_heading(new QLabel),
      m_fileName(new QLabel),
      m_scroll(new QScrollArea),
      m_note(HomeStyle::hint()),
      m_cancel(new QPushButton),
      m_install(new QPushButton)
{
    setObjectName(QStringLiteral("installPreview"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);

    auto *icon = new QLabel;
    icon->setPixmap(AppIcons::icon(QStringLiteral("shippingbox.fill")).pixmap(36, 36));
    icon->setFixedSize(36, 36);
    m_heading->setTextFormat(Qt::PlainText);
    QFont headingFont = HomeStyle::font(HomeStyle::Font::Title2, font());
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    // The file's name is outside text: never looked up in the table.
    m_fileName->setObjectName(QStringLiteral("installFileName"));
    m_fileName->setTextFormat(Qt::PlainText);
    m_fileName->setWordWrap(true);
    // Read from m_preview and not from the parameter, which was moved from in the initializer
    // list.
    m_fileName->setText(ShownName::visible(m_preview.url.fileName()));
    // Limits a long name to two lines plus 2 pixels: a line spacing of 17 gives 36. The height is
    // worked out from the label's present font, so a font set later would need it computed again.
    m_fileName->setMaximumHeight(2 * m_fileName->fontMetrics().lineSpacing() + 2);
    HomeStyle::makeSecondary(m_fileName);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(m_heading);
    titles->addWidget(m_fileName);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(icon, 0, Qt::AlignTop);
    header->addLayout(titles, 1);

    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Longer content scrolls within this height, so the header and the buttons stay in view.
    m_scroll->setMaximumHeight(480);

    m_note->setFont(HomeStyle::font(HomeStyle::Font::Caption, m_note->font()));
    m_cancel->setObjectName(QStringLiteral("installCancel"));
    // Keeps Cancel from becoming the default button when it gets the focus, so Enter stays with
    // Install.
    m_cancel->setAutoDefault(false);
    m_install->setObjectName(QStringLiteral("installConfirm"));
    m_install->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only tells the model to install; this handler doesn't close the sheet.
    connect(m_install, &QPushButton::clicked, this, [this] { m_model->installPrepared(); });
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_note, 1);
    bottom->addWidget(m_cancel);
    bottom->addWidget(m_install);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    column->addLayout(header);
    column->addWidget(m_scroll);
    column->addLayout(bottom);

    // Whichever way the sheet closes, the preview goes, unless the model has
    // already moved on to another one.
    connect(this, &QDialog::finished, this, [this] {
        const auto &current = m_model->installation();
        if (current && current->id == m_preview.id)
            m_model->setInstallation(std::nullopt);
    });
    connect(m_model, &AppModel::selectedChanged, this, &InstallPreviewView::updateState);
    connect(m_model, &AppModel::devicesChanged, this, &InstallPreviewView::updateState);
    connect(m_model, &AppModel::busyChanged, this, &InstallPreviewView::updateState);
    // Comes last because rebuild() fills the widgets made above. The rows, the verdict and the
    // notes are created nowhere else.
    followLanguage(this, [this] { rebuild(); });
}

// Titles arrive as untranslated table keys and are translated here, while values arrive ready to
// show. Passing a translated title would break both the lookup and the label's name below.
QWidget *InstallPreviewView::group(const QString &title, const Rows &rows)
{
    auto *box = new QGroupBox(HomeStyle::noMnemonic(L(title)));
    auto *column = new QVBoxLayout(box);
    column->setSpacing(13);
    for (const auto &[rowTitle, value] : rows) {
        QLabel *shown = valueLabel(value);
        // Named after the untranslated title, for example "value:Package ID", so rowValue() finds
        // the row in whatever language is shown.
        shown->setObjectName(QStringLiteral("value:") + rowTitle);
        auto *row = new DetailRow(shown);
        row->setTitle(L(rowTitle));
        // The same title width in each row lines up the values of both groups.
        row->titleLabel()->setFixedWidth(titleWidth);
        column->addWidget(row);
    }
    return box;
}

// The values and the verdict contain translated words too, so the whole content is made again
// instead of only changing titles. The heading, note and buttons lie outside the scroll area and
// just get new texts.
void InstallPreviewView::rebuild()
{
    setWindowTitle(L(QStringLiteral("Installation Check")));
    m_heading->setText(L(QStringLiteral("Installation Check")));
    m_note->setText(L(QStringLiteral("Installation replaces any existing app with the same package ID.")));
    m_cancel->setText(HomeStyle::noMnemonic(L(QStringLiteral("Cancel"))));
    m_install->setText(HomeStyle::noMnemonic(L(QStringLiteral("Install"))));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(group(QStringLiteral("APK Requirements"), apkRows()));
    QWidget *deviceGroup = group(QStringLiteral("Current Device"), deviceRows());
    column->addWidget(deviceGroup);
    // The verdict closes the device group.
    addVerdict(static_cast<QVBoxLayout *>(deviceGroup->layout()));
    addNotes(column);
    column->addStretch();

    // The old content goes with setWidget().
    m_scroll->setWidget(content);
    // Has to follow addNotes(), which has just made a new device warning; its visibility is
    // decided only in updateState().
    updateState();
}

// Our titles and fixed texts are translated; what the APK and the device said
// (label, package, versions, model, split name) is shown as it is, the APK's
// direction controls as visible markers.
InstallPreviewView::Rows InstallPreviewView::apkRows() const
{
    const APKMetadata &metadata = m_preview.metadata;
    Rows rows;
    // A label that starts with "@" is still a resource reference, such as @string/app_name, and
    // not a name to show.
    const bool labelRead = !metadata.label.isEmpty() && !metadata.label.startsWith(QLatin1Char('@'));
    rows.append({QStringLiteral("App Name"),
                 labelRead ? ShownName::visible(metadata.label)
                           : L(QStringLiteral("Unavailable (package ID retained)"))});
    rows.append({QStringLiteral("Package ID"), ShownName::visible(metadata.package)});
    // Version name 2.1 with code 210 gives "2.1 (210)"; an empty code gives "2.1 (—)".
    rows.append({QStringLiteral("Version"),
                 orDash(metadata.versionName) + QStringLiteral(" (") + orDash(metadata.versionCode) + QLatin1Char(')')});
    rows.append({QStringLiteral("Minimum Android"), AndroidVersion::translatedDescription(metadata.minimumSDK, 1)});
    // Android takes an undeclared minimum SDK as 1 and an undeclared target as equal to the
    // minimum, and the second arguments carry these defaults. A minimum of 24 passes 24 here; one
    // that isn't a number passes 1.
    rows.append({QStringLiteral("Target Android"),
                 AndroidVersion::translatedDescription(metadata.targetSDK,
                                                       TextParsing::integer(metadata.minimumSDK).value_or(1))});
    // With nothing declared, or an empty list, the declaration is a fixed text and can be looked
    // up with L(). Otherwise it contains values from the APK, which is no table key.
    QString declaration;
    if (!metadata.compatibleScreensDeclared || metadata.compatibleScreens.isEmpty())
        declaration = L(m_preview.densityDeclaration());  // one of two fixed texts
    else
        declaration = ShownName::visible(m_preview.densityDeclaration());  // its lines are translated as they are made
    rows.append({QStringLiteral("DPI Requirements / Declarations"), declaration});
    rows.append({QStringLiteral("DPI Resources"), resourceDensities()});
    // This row and the split row are added only when the APK states a value, so rowValue() gives
    // an empty string for them otherwise.
    if (!metadata.minimumWidthDP.isEmpty())
        rows.append({QStringLiteral("Minimum Screen Width"),
                     LFill(QStringLiteral("{0} dp (not DPI)"), {ShownName::visible(metadata.minimumWidthDP)})});
    if (!metadata.split.isEmpty())
        rows.append({QStringLiteral("Split APK"), ShownName::visible(metadata.split)});
    return rows;
}

QString InstallPreviewView::resourceDensities() const
{
    const APKMetadata &metadata = m_preview.metadata;
    // The flag is tested first, because an empty list alone can't tell "not read" from "read, and
    // nothing found".
    if (!metadata.resourceDensityRead)
        return L(QStringLiteral("Resource density information unavailable"));
    if (metadata.resourceDensities.isEmpty())
        return L(QStringLiteral("No density-specific resources found"));
    QStringList shown;
    for (const qint64 density : metadata.resourceDensities)
        shown << densityText(density);
    return shown.join(QStringLiteral(", "));
}

InstallPreviewView::Rows InstallPreviewView::deviceRows() const
{
    // These values are those of the check, not of the device selected now, so the group stays as
    // it is when the selection changes.
    Rows rows;
    rows.append({QStringLiteral("Device"), m_preview.model ? *m_preview.model : L(QStringLiteral("Not connected"))});
    // The API level decides whether there is anything to show. Version 14 with level 34 gives
    // "Android 14 · API 34"; without a version it reads "Android — · API 34", and without a level
    // the row says unavailable even if the version is known.
    rows.append({QStringLiteral("Android"),
                 m_preview.deviceAPI ? QStringLiteral("Android ") + orDash(m_preview.android.value_or(QString()))
                                           + QStringLiteral(" · API ") + QString::number(*m_preview.deviceAPI)
                                     : L(QStringLiteral("Unavailable"))});
    rows.append({QStringLiteral("Current DPI"),
                 m_preview.density ? densityText(*m_preview.density) : L(QStringLiteral("Unavailable"))});
    return rows;
}

// The verdict with its symbol and colour, then the density comparison.
void InstallPreviewView::addVerdict(QVBoxLayout *column)
{
    // This colour remains, with the question mark, when the device is neither too old nor cleared
    // for the install. canInstall() is false in that case, so Install stays disabled too.
    QColor colour = HomeStyle::secondary(this);
    if (m_preview.tooOld()) {
        m_verdictSymbol = QStringLiteral("xmark.circle.fill");
        colour = HomeStyle::red;
    } else if (m_preview.canInstall()) {
        m_verdictSymbol = QStringLiteral("checkmark.circle.fill");
        colour = HomeStyle::green;
    } else {
        m_verdictSymbol = QStringLiteral("questionmark.circle");
    }
    auto *symbol = new QLabel;
    symbol->setObjectName(QStringLiteral("verdictSymbol"));
    symbol->setPixmap(AppIcons::icon(m_verdictSymbol).pixmap(18, 18));
    QLabel *verdictLabel = valueLabel(m_preview.shownVersionResult());
    verdictLabel->setObjectName(QStringLiteral("verdict"));
    HomeStyle::setTextColor(verdictLabel, colour);
    auto *verdictRow = new QHBoxLayout;
    verdictRow->setSpacing(6);
    verdictRow->addWidget(symbol, 0, Qt::AlignTop);
    verdictRow->addWidget(verdictLabel, 1);
    column->addLayout(verdictRow);
    // Without a comparison the label is left out rather than shown empty.
    if (const auto comparison = m_preview.densityComparison()) {
        QLabel *label = caption(L(*comparison));  // one of two fixed texts
        label->setObjectName(QStringLiteral("densityComparison"));
        column->addWidget(label);
    }
}

// The notes below the groups: what the check covers, the split warning, and
// the warning shown once the selected device changes.
void InstallPreviewView::addNotes(QVBoxLayout *column)
{
    column->addWidget(caption(L(QStringLiteral(
        "DPI resources describe image densities that Android can select and scale. compatible-screens is a store "
        "filtering declaration. Only the minimum Android version is checked here; the device determines the "
        "installation result."))));
    // Set again on each rebuild, since the earlier label is deleted with the old content. Null
    // means that the APK is not a split.
    m_split = nullptr;
    if (!m_preview.metadata.split.isEmpty()) {
        m_split = caption(L(QStringLiteral("This is a split APK. It must be installed together with its base APK.")),
                          HomeStyle::orange);
        m_split->setObjectName(QStringLiteral("splitWarning"));
        column->addWidget(m_split);
    }
    // Created even while the device is unchanged, so that updateState() can show or hide it at
    // once without a rebuild.
    m_changed = HomeStyle::hint();
    m_changed->setObjectName(QStringLiteral("deviceChanged"));
    m_changed->setText(L(QStringLiteral("The selected device changed. Cancel and check again.")));
    HomeStyle::setTextColor(m_changed, HomeStyle::orange);
    column->addWidget(m_changed);
}

void InstallPreviewView::updateState()
{
    const OptionalString &selected = m_model->selected();
    // A check made without a device has no serial: sameDevice is then false, yet the warning stays
    // hidden, as no device has changed. After a check on device A, selecting B or none shows the
    // warning and disables Install, and selecting A again undoes both.
    const bool sameDevice = m_preview.serial && selected == m_preview.serial;
    m_changed->setVisible(m_preview.serial && selected != m_preview.serial);
    // canInstall() depends on the preview alone; the other conditions can change while the sheet
    // is open, which is why the model's signals lead here.
    m_install->setEnabled(m_preview.canInstall() && sameDevice && m_model->deviceReady() && !m_model->busy());
}

// Takes the untranslated title and searches both groups. An empty result means either that the row
// doesn't exist or that its value is empty.
QString InstallPreviewView::rowValue(const QString &title) const
{
    const auto *label = findChild<QLabel *>(QStringLiteral("value:") + title);
    return label ? label->text() : QString();
}
