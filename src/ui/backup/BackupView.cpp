/*
 * Edits one device's backup profile as a draft and shows the manager's progress and history below
 * it. Choosing a device loads its stored profile, or a fresh one, into the draft; edits change
 * only the draft, and saving hands it to the manager, which can then start a backup from it.
 * Folders live in one list that the switches and the editor both show. Two fields keep them in
 * step: one holds the standard paths the editor leaves out, the other marks changes the code
 * itself makes to a control. Signals from the model and the manager redraw the rest.
 */
#include "BackupView.h"

#include "ADBError.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "BackupManager.h"
#include "BackupTray.h"
#include "FileChoosers.h"
#include "HomeStyle.h"
#include "Localized.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Hours between scheduled backups, in menu order; 0 is shown as "Off" and turns the schedule off
// in the draft.
const QList<qint64> scheduleChoices = {0, 1, 6, 12, 24, 168};

// The system's abbreviated date with a short time, in the interface language.
QString shortDate(const QDateTime &moment)
{
    return QLocale(AppLanguage::identifier()).toString(moment.toLocalTime(), QLocale::ShortFormat);
}

// Compares the exact string, so "/sdcard/DCIM" is a standard folder while "/sdcard/DCIM/" counts
// as a custom one and stays in the editor.
bool isStandard(const QString &path)
{
    const auto &standard = BackupView::standardFolders();
    return std::any_of(standard.cbegin(), standard.cend(), [&](const auto &pair) { return pair.second == path; });
}

QLabel *plainLabel(const char *name, bool selectable)
{
    auto *label = new QLabel;
    label->setObjectName(QLatin1String(name));
    // Paths can contain characters that look like markup; plain text shows them literally.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

QLabel *caption(const char *name)
{
    QLabel *label = HomeStyle::hint();
    label->setObjectName(QLatin1String(name));
    label->setFont(HomeStyle::font(HomeStyle::Font::Caption, label->font()));
    return label;
}

// One history record: a disclosure button whose title names the run, and below
// it, once expanded, the snapshot path with its reveal button and the details.
class HistoryRow : public QWidget
{
public:
    HistoryRow(const BackupRecord &record, bool expanded, const std::function<void(const QString &)> &reveal,
               const std::function<void(bool)> &toggled)
    {
        setObjectName(QStringLiteral("historyRow"));
        auto *header = new QToolButton;
        header->setObjectName(QStringLiteral("historyTitle"));
        header->setCheckable(true);
        header->setChecked(expanded);
        header->setAutoRaise(true);
        header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        header->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
        header->setFocusPolicy(Qt::StrongFocus);
        header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The device name is outside text, isolated so that its direction
        // controls cannot reorder the title around it.
        const QString title = shortDate(record.date) + QStringLiteral(" · ") + Message::isolated(record.device)
                            + QStringLiteral(" · ") + L(record.result);
        header->setText(HomeStyle::noMnemonic(title));
        header->setAccessibleName(title);

        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("historyBody"));
        auto *bodyLayout = new QVBoxLayout(body);
        bodyLayout->setContentsMargins(24, 0, 0, 6);
        if (record.path) {
            auto *pathRow = new QHBoxLayout;
            QLabel *path = plainLabel("historyPath", true);
            path->setText(*record.path);
            auto *show = new QPushButton(HomeStyle::noMnemonic(L(QStringLiteral("Show in File Manager"))));
            show->setObjectName(QStringLiteral("showInFileManager"));
            show->setAutoDefault(false);
            // Copied because the button outlives the record reference: the manager's history may
            // have changed by the time it is clicked.
            const QString target = *record.path;
            QObject::connect(show, &QPushButton::clicked, show, [reveal, target] { reveal(target); });
            pathRow->addWidget(path, 1);
            pathRow->addWidget(show);
            bodyLayout->addLayout(pathRow);
        }
        if (!record.details.isEmpty()) {
            QLabel *details = caption("historyDetails");
            details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            // Failure lines as written; our own detail (a quit) translated.
            details->setText(record.details == BackupManager::quitDetails() ? L(record.details) : record.details);
            bodyLayout->addWidget(details);
        }
        body->setVisible(expanded);

        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(header);
        column->addWidget(body);
        // Connected after the header got its initial checked state, so rebuilding an expanded row
        // does not report a toggle back to the view.
        QObject::connect(header, &QToolButton::toggled, this, [header, body, toggled](bool on) {
            header->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
            body->setVisible(on);
            toggled(on);
        });
    }
};

} // namespace

// The first part of a pair is the label to translate and the end of the switch's object name, the
// second is the path on the device. Positions match m_standard, so index 2 means the "Music"
// switch and /sdcard/Music in both; reordering this list reorders the switches with it.
const QList<std::pair<QString, QString>> &BackupView::standardFolders()
{
    static const QList<std::pair<QString, QString>> folders = {
        {QStringLiteral("Photos"), QStringLiteral("/sdcard/DCIM")},
        {QStringLiteral("Pictures"), QStringLiteral("/sdcard/Pictures")},
        {QStringLiteral("Music"), QStringLiteral("/sdcard/Music")},
        {QStringLiteral("Downloads"), QStringLiteral("/sdcard/Download")},
    };
    return folders;
}

BackupView::BackupView(AppModel *model, BackupManager *manager, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_manager(manager),
      m_intro(HomeStyle::hint()),
      m_config(new QGroupBox),
      m_deviceLabel(new QLabel),
      m_device(new QComboBox),
      m_nameLabel(new QLabel),
      m_name(new QLineEdit),
      m_destination(plainLabel("backupDestination", true)),
      m_choose(new QPushButton),
      m_customLabel(new QLabel),
      m_custom(new QPlainTextEdit),
      m_onUSB(new QCheckBox),
      m_scheduleLabel(new QLabel),
      m_schedule(new QComboBox),
      m_automaticCaption(caption("automaticCaption")),
      m_snapshotCaption(caption("snapshotCaption")),
      m_save(new QPushButton),
      m_backUp(new QPushButton),
      m_feedbackLabel(caption("backupFeedback")),
      m_lastSuccess(new QLabel),
      m_progressGroup(new QGroupBox),
      m_message(new QLabel),
      m_progress(new QProgressBar),
      m_count(new QLabel),
      m_current(plainLabel("currentFolder", true)),
      m_cancel(new QPushButton),
      m_historyHeading(new QLabel),
      m_noHistory(HomeStyle::hint()),
      m_historyRows(new QVBoxLayout)
{
    setObjectName(QStringLiteral("BackupView"));
    // Held as a function rather than called directly, so what happens on a reveal can be replaced
    // without touching the rows.
    m_reveal = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    setUpControls();
    layOutConfiguration();
    layOutProgress();
    layOutPage();
    connectControls();
    followModelAndManager();

    // The device whose profile is edited: the selected one, else the first stored.
    QString initial = m_model->selected().value_or(QString());
    if (initial.isEmpty() && !m_manager->profiles().isEmpty())
        initial = m_manager->profiles().first().serial;
    // Assigned directly rather than through setDeviceID(), which returns early when the serial is
    // unchanged. With no device and no profile the serial stays empty, and load() must still run
    // once to fill the controls.
    m_deviceID = initial;
    followLanguage(this, [this] { retranslate(); });
    load();
}

// Names for tests and assistive technology, buddies, fonts and sizes.
void BackupView::setUpControls()
{
    m_intro->setObjectName(QStringLiteral("backupIntro"));
    m_config->setObjectName(QStringLiteral("backupConfiguration"));
    m_device->setObjectName(QStringLiteral("backupDevice"));
    m_deviceLabel->setBuddy(m_device);
    m_name->setObjectName(QStringLiteral("backupName"));
    m_nameLabel->setBuddy(m_name);
    m_destination->setMaximumHeight(m_destination->fontMetrics().lineSpacing() * 2 + 4);
    m_choose->setObjectName(QStringLiteral("chooseDestination"));
    m_choose->setAutoDefault(false);
    m_custom->setObjectName(QStringLiteral("customFolders"));
    m_custom->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_custom->setFrameShape(QFrame::Box);
    m_custom->setLineWidth(1);
    // Tab leaves the editor instead of putting a tab character into a path, and leaving is also
    // what moves typed standard paths to their switches.
    m_custom->setTabChangesFocus(true);
    m_custom->setFixedHeight(m_custom->fontMetrics().lineSpacing() * 4 + 12);
    // QPlainTextEdit has no signal for losing focus, so the view watches the editor's events
    // itself.
    m_custom->installEventFilter(this);
    m_customLabel->setBuddy(m_custom);
    m_onUSB->setObjectName(QStringLiteral("backupOnUSB"));
    m_schedule->setObjectName(QStringLiteral("backupSchedule"));
    m_scheduleLabel->setBuddy(m_schedule);
    m_save->setObjectName(QStringLiteral("saveConfiguration"));
    m_save->setAutoDefault(false);
    m_backUp->setObjectName(QStringLiteral("backUpNow"));
    m_backUp->setDefault(true);
    m_lastSuccess->setObjectName(QStringLiteral("lastSuccess"));
    m_lastSuccess->setTextFormat(Qt::PlainText);
    m_progressGroup->setObjectName(QStringLiteral("backupProgress"));
    m_message->setObjectName(QStringLiteral("backupMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_progress->setObjectName(QStringLiteral("backupProgressBar"));
    m_progress->setTextVisible(false);
    m_count->setObjectName(QStringLiteral("foldersCompleted"));
    m_count->setTextFormat(Qt::PlainText);
    m_cancel->setObjectName(QStringLiteral("cancelBackup"));
    m_cancel->setAutoDefault(false);
    m_historyHeading->setObjectName(QStringLiteral("historyHeading"));
    m_historyHeading->setFont(HomeStyle::font(HomeStyle::Font::Headline, font()));
    m_noHistory->setObjectName(QStringLiteral("noHistory"));
    m_historyRows->setContentsMargins(0, 0, 0, 0);
    m_historyRows->setSpacing(2);
}

// The configuration group: device, name and destination, the folder switches
// and editor, the automatic options, the buttons and the feedback.
void BackupView::layOutConfiguration()
{
    auto *switches = new QHBoxLayout;
    for (qsizetype i = 0; i < standardFolders().size(); ++i) {
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("folder:") + standardFolders().at(i).first);
        // clicked fires for the user's clicks but not for setChecked(), so updateSwitches() can
        // set the boxes without running standardToggled() again.
        connect(box, &QCheckBox::clicked, this, [this, i](bool on) { standardToggled(int(i), on); });
        m_standard.append(box);
        switches->addWidget(box);
    }
    switches->addStretch();

    auto *destinationRow = new QHBoxLayout;
    destinationRow->addWidget(m_destination, 1);
    destinationRow->addWidget(m_choose, 0, Qt::AlignTop);
    auto *form = new QGridLayout;
    form->addWidget(m_deviceLabel, 0, 0);
    form->addWidget(m_device, 0, 1);
    form->addWidget(m_nameLabel, 1, 0);
    form->addWidget(m_name, 1, 1);
    form->addLayout(destinationRow, 2, 0, 1, 2);
    form->setColumnStretch(1, 1);
    auto *scheduleRow = new QHBoxLayout;
    scheduleRow->addWidget(m_scheduleLabel);
    scheduleRow->addWidget(m_schedule);
    scheduleRow->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_save);
    buttons->addWidget(m_backUp);
    buttons->addStretch();
    auto *config = new QVBoxLayout(m_config);
    config->addLayout(form);
    config->addLayout(switches);
    config->addWidget(m_customLabel);
    config->addWidget(m_custom);
    config->addWidget(m_onUSB);
    config->addLayout(scheduleRow);
    config->addWidget(m_automaticCaption);
    config->addWidget(m_snapshotCaption);
    config->addLayout(buttons);
    config->addWidget(m_feedbackLabel);
}

void BackupView::layOutProgress()
{
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(m_count);
    countRow->addStretch();
    countRow->addWidget(m_cancel);
    auto *progress = new QVBoxLayout(m_progressGroup);
    progress->addWidget(m_message);
    progress->addWidget(m_progress);
    progress->addLayout(countRow);
    progress->addWidget(m_current);
}

// Top to bottom: introduction, configuration, last success, progress, history.
void BackupView::layOutPage()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->addWidget(m_intro);
    column->addWidget(m_config);
    column->addWidget(m_lastSuccess);
    column->addWidget(m_progressGroup);
    column->addWidget(m_historyHeading);
    column->addWidget(m_noHistory);
    column->addLayout(m_historyRows);
}

// What the user's edits and clicks do.
void BackupView::connectControls()
{
    // The "Select Device" row carries an empty serial, so picking it loads an empty draft. Index
    // -1, when no row is current, is ignored and the present choice stays.
    connect(m_device, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            setDeviceID(m_device->itemData(index).toString());
    });
    // textEdited reports typing only. The setText() calls in showDraft() and save() do not come
    // back through here, which is why save() fills in the draft's name itself.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) { m_draft.name = text; });
    connect(m_choose, &QPushButton::clicked, this, &BackupView::chooseDestination);
    connect(m_custom, &QPlainTextEdit::textChanged, this, &BackupView::customEdited);
    connect(m_onUSB, &QCheckBox::clicked, this, [this](bool on) { m_draft.onUSB = on; });
    connect(m_schedule, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_writing && index >= 0)
            m_draft.intervalHours = m_schedule->itemData(index).toLongLong();
    });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_backUp, &QPushButton::clicked, this, &BackupView::backUpNow);
    connect(m_cancel, &QPushButton::clicked, m_manager, &BackupManager::cancel);
}

// Redraws on the model's devices and busy gate and on the manager's state.
void BackupView::followModelAndManager()
{
    // While no device is chosen, the model's selected one is taken over and its profile loaded. A
    // device chosen earlier is kept even when it disconnects, together with its unsaved edits;
    // only its buttons change.
    connect(m_model, &AppModel::devicesChanged, this, [this] {
        rebuildPicker();
        if (m_deviceID.isEmpty())
            setDeviceID(m_model->selected().value_or(QString()));
        updateButtons();
    });
    connect(m_model, &AppModel::busyChanged, this, &BackupView::updateButtons);
    // The draft is deliberately not reloaded here: a profile change in the manager updates the
    // names and the last success without overwriting edits in progress.
    connect(m_manager, &BackupManager::profilesChanged, this, [this] {
        rebuildPicker();
        updateLastSuccess();
    });
    // The five signals share one signature, which lets a single loop connect them. Each one
    // redraws the whole progress group.
    for (auto signal : {&BackupManager::runningChanged, &BackupManager::completedChanged, &BackupManager::totalChanged,
                        &BackupManager::currentFolderChanged, &BackupManager::messageChanged})
        connect(m_manager, signal, this, &BackupView::updateProgress);
    connect(m_manager, &BackupManager::runningChanged, this, &BackupView::updateButtons);
    connect(m_manager, &BackupManager::historyChanged, this, &BackupView::rebuildHistory);
}

bool BackupView::eventFilter(QObject *watched, QEvent *event)
{
    // Standard paths typed in the editor move to their switches once the user
    // leaves it; while the user types, the editor is never rewritten.
    if (watched == m_custom && event->type() == QEvent::FocusOut)
        writeEditor();
    // Passing the event on lets the editor handle its own focus loss as usual; it is only observed
    // here, not consumed.
    return QWidget::eventFilter(watched, event);
}

// Maps serial to display name, sorted by serial. Connected devices are inserted last and replace a
// stored name for the same serial: a profile "Work" for serial A1 is listed by the device's model
// while A1 is connected, and as "Work" once it is gone.
QMap<QString, QString> BackupView::options() const
{
    QMap<QString, QString> names;
    for (const BackupProfile &profile : m_manager->profiles())
        names.insert(profile.serial, profile.name);
    for (const Device &device : m_model->devices())
        names.insert(device.id, device.model);
    return names;
}

// The result points into the manager's list, so it must be read or copied at once and not kept
// across a call that may change the profiles. It is null when the chosen device has no stored
// profile.
const BackupProfile *BackupView::storedProfile() const
{
    for (const BackupProfile &profile : m_manager->profiles()) {
        if (profile.serial == m_deviceID)
            return &profile;
    }
    return nullptr;
}

// Choosing the same device again does nothing, since load() would throw away unsaved edits.
void BackupView::setDeviceID(const QString &serial)
{
    if (serial == m_deviceID)
        return;
    m_deviceID = serial;
    load();
}

// Replaces the draft, dropping unsaved edits and old feedback. Raising m_drafts also voids a
// folder chooser that is still open: one opened at count 4 finds 5 after a device switch, and its
// answer is ignored.
void BackupView::load()
{
    ++m_drafts;
    if (const BackupProfile *stored = storedProfile()) {
        m_draft = *stored;
    } else {
        // A device without a profile starts out named after its model, or after its serial if it
        // is not listed at all.
        m_draft = BackupProfile(m_deviceID, options().value(m_deviceID, m_deviceID));
    }
    setFeedback(Message());
    rebuildPicker();
    showDraft();
}

// Tidies the draft, stores it and returns a copy of the profile the manager now holds. An empty
// result means there is nothing to start: no device is chosen, the manager refused, or it threw an
// error, whose text becomes the feedback. The draft stays as edited in each case, so the user can
// correct it and try again.
std::optional<BackupProfile> BackupView::save()
{
    if (m_deviceID.isEmpty())
        return std::nullopt;
    m_draft.serial = m_deviceID;
    // Splitting the editor's text yields an entry for each blank line, and an empty editor still
    // yields one empty entry. Without this step they would be stored as folders.
    m_draft.folders.removeIf([](const QString &entry) { return entry.trimmed().isEmpty(); });
    if (m_draft.name.isEmpty()) {
        // A cleared name falls back to the model if the device is connected, then to the name
        // stored earlier, then to the serial.
        m_draft.name = options().value(m_deviceID, m_deviceID);
        m_name->setText(m_draft.name);
    }
    // Brings the editor in line with the tidied list: blank lines vanish, and standard paths typed
    // as text are left to their switches even if the editor still has the focus.
    writeEditor();
    try {
        // Not stored while a backup runs: nothing to report and nothing to start.
        if (!m_manager->save(m_draft))
            return std::nullopt;
    } catch (const ADBError &error) {
        setFeedback(error.text());
        return std::nullopt;
    }
    // An unsaved file changes only the feedback. The profile is still returned below, so "Back Up
    // Now" goes ahead with it.
    if (const auto &file = m_manager->unsavedFile())
        setFeedback(AppSettings::unsaved(*file));
    else
        setFeedback(Message::ours(QStringLiteral("Configuration saved")));
    if (const BackupProfile *stored = storedProfile())
        return *stored;
    return std::nullopt;
}

// Saves first, so the backup uses what the page shows, including edits not saved before. If saving
// gives no profile, no backup starts and the feedback, if there is any, tells why.
void BackupView::backUpNow()
{
    if (const auto profile = save())
        m_manager->start(*profile);
}

void BackupView::chooseDestination()
{
    FileChoosers::Request request;
    request.kind = FileChoosers::Kind::OpenFolder;
    request.title = L(QStringLiteral("Choose…"));
    // Becomes null if the view is destroyed before the chooser answers, which the callback checks
    // before touching anything else.
    QPointer<BackupView> self(this);
    const quint64 draft = m_drafts;
    FileChoosers::ask(request, this, [self, draft](const QStringList &chosen) {
        // The answer belongs to the draft the user chose it for: not to another
        // device's profile loaded while the chooser was open.
        if (!self || chosen.isEmpty() || self->m_drafts != draft)
            return;
        // Changes the draft only; the folder reaches the manager with the next save.
        self->m_draft.destination = QFileInfo(chosen.first()).absoluteFilePath();
        self->updateDestination();
    });
}

// Keeps the message itself, not just its text, so that retranslate() can show it again in the new
// language. An empty message hides the label.
void BackupView::setFeedback(const Message &text)
{
    m_feedback = text;
    m_feedbackLabel->setText(m_feedback.shown());
    m_feedbackLabel->setVisible(!m_feedback.isEmpty());
}

QString BackupView::customText() const
{
    QStringList lines;
    for (const QString &entry : m_draft.folders) {
        if (!isStandard(entry))
            lines.append(entry);
    }
    return lines.join(QLatin1Char('\n'));
}

// For example, with Photos on, m_standardBase holds "/sdcard/DCIM". Typing "/sdcard/Music" makes
// the list hold both, and the Music switch turns on at once, while the typed line stays in place
// until the editor is left.
void BackupView::customEdited()
{
    // writeEditor() filling the editor also triggers textChanged. Taking that as typing would
    // split the text back into the draft, where an empty editor would add an empty entry.
    if (m_writing)
        return;
    // The standard paths the editor does not show, then every line as typed: a
    // line that is a standard path while the user types on stays a line.
    m_draft.folders = m_standardBase + m_custom->toPlainText().split(QLatin1Char('\n'));
    updateSwitches();
}

void BackupView::standardToggled(int index, bool on)
{
    const QString &path = standardFolders().at(index).second;
    // Removing before adding keeps the path in the list at most once, even if it was also typed in
    // the editor.
    m_draft.folders.removeAll(path);
    // Kept in step with the draft, because the next keystroke rebuilds the folders from
    // m_standardBase. Were only the draft changed, typing would undo the switch.
    m_standardBase.removeAll(path);
    if (on) {
        m_draft.folders.append(path);
        m_standardBase.append(path);
    }
    updateSwitches();
    // Rewriting a focused editor would move the cursor; in that case the text is brought in line
    // when the focus leaves.
    if (!m_custom->hasFocus())
        writeEditor();
}

void BackupView::rebuildPicker()
{
    // Clearing and refilling the box changes its current row several times. Unblocked, each change
    // would reach setDeviceID(), switch to another device and discard the draft.
    const QSignalBlocker blocker(m_device);
    m_device->clear();
    m_device->addItem(L(QStringLiteral("Select Device")), QString());
    const QMap<QString, QString> names = options();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        m_device->addItem(it.value() + QStringLiteral(" · ") + it.key(), it.key());
    // A chosen device that is neither listed nor stored shows no row; the choice stays.
    m_device->setCurrentIndex(m_device->findData(m_deviceID));
}

// Copies the draft into the controls without changing it: the signals that write to the draft
// either react to user input only or are held off by m_writing.
void BackupView::showDraft()
{
    m_name->setText(m_draft.name);
    updateDestination();
    updateSwitches();
    writeEditor();
    m_onUSB->setChecked(m_draft.onUSB);
    updateSchedule();
    updateButtons();
    updateLastSuccess();
}

void BackupView::writeEditor()
{
    // Recomputed even when the text below turns out to be unchanged, since customEdited() relies
    // on it. A draft of "/sdcard/DCIM" and "/sdcard/Books" leaves DCIM here and only the Books
    // line in the editor.
    m_standardBase.clear();
    for (const QString &entry : std::as_const(m_draft.folders)) {
        if (isStandard(entry))
            m_standardBase.append(entry);
    }
    const QString text = customText();
    // Setting identical text would still reset the cursor and the undo history.
    if (m_custom->toPlainText() == text)
        return;
    m_writing = true;
    m_custom->setPlainText(text);
    m_writing = false;
}

void BackupView::updateSwitches()
{
    for (qsizetype i = 0; i < m_standard.size(); ++i)
        m_standard.at(i)->setChecked(m_draft.folders.contains(standardFolders().at(i).second));
}

void BackupView::updateDestination()
{
    if (m_draft.destination.isEmpty()) {
        m_destination->setText(L(QStringLiteral("Choose a destination folder")));
        HomeStyle::makeSecondary(m_destination);
    } else {
        m_destination->setText(m_draft.destination);
        // An empty palette drops the secondary colour of the placeholder, so a real path appears
        // in the inherited text colour.
        m_destination->setPalette(QPalette());
    }
}

void BackupView::updateSchedule()
{
    // The first row added to an empty box becomes current by itself. Unguarded, that would store 0
    // hours in the draft, and every refill would switch the schedule off.
    m_writing = true;
    m_schedule->clear();
    for (const qint64 hours : scheduleChoices) {
        m_schedule->addItem(hours == 0 ? L(QStringLiteral("Off"))
                                       : LFill(QStringLiteral("{0} hours"), {QString::number(hours)}),
                            hours);
    }
    // An interval that is not among the choices, such as 8, finds no row and leaves the box blank,
    // while the draft keeps its 8 until the user picks another.
    m_schedule->setCurrentIndex(m_schedule->findData(m_draft.intervalHours));
    m_writing = false;
}

void BackupView::updateButtons()
{
    // Disabling the group disables the controls in it whatever their own state, so the conditions
    // below count only while nothing runs. Cancel sits in the progress group and stays usable.
    m_config->setEnabled(!m_manager->running() && !m_model->busy());
    m_save->setEnabled(!m_deviceID.isEmpty());
    const auto &devices = m_model->devices();
    const bool ready = std::any_of(devices.cbegin(), devices.cend(),
                                   [this](const Device &device) { return device.id == m_deviceID && device.ready(); });
    // Saving needs only a chosen device, connected or not; starting a backup also needs that
    // device to be connected and ready.
    m_backUp->setEnabled(!m_deviceID.isEmpty() && ready);
}

// Reads the stored profile instead of the draft, so a change made by the manager shows without a
// reload. The line is hidden for a device that was never saved, and says "Never" for a saved one
// without a successful backup.
void BackupView::updateLastSuccess()
{
    const BackupProfile *stored = m_deviceID.isEmpty() ? nullptr : storedProfile();
    m_lastSuccess->setVisible(stored != nullptr);
    if (!stored)
        return;
    m_lastSuccess->setText(
        LFill(QStringLiteral("Last successful backup: {0}"),
              {stored->lastSuccess ? shortDate(*stored->lastSuccess) : L(QStringLiteral("Never"))}));
}

void BackupView::updateProgress()
{
    // Set before the check below because the message stays visible when nothing runs, while the
    // bar, count, folder and Cancel are hidden.
    m_message->setText(m_manager->messageText().shown());
    const bool running = m_manager->running();
    m_progress->setVisible(running);
    m_count->setVisible(running);
    m_current->setVisible(running);
    m_cancel->setVisible(running);
    if (!running)
        return;
    // A range from 0 to 0 would turn the bar into a busy indicator, so a total of 0 gives 0 to 1.
    // The value is capped because QProgressBar ignores one outside its range.
    m_progress->setRange(0, std::max(1, m_manager->total()));
    m_progress->setValue(std::min(m_manager->completed(), m_progress->maximum()));
    m_count->setText(LFill(QStringLiteral("Folders completed: {0} / {1}"),
                           {QString::number(m_manager->completed()), QString::number(m_manager->total())}));
    m_current->setText(m_manager->currentFolder());
}

void BackupView::rebuildHistory()
{
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here, the widget first because it is reached through the item.
    while (QLayoutItem *item = m_historyRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const BackupRecordList &history = m_manager->history();
    m_noHistory->setVisible(history.isEmpty());
    for (const BackupRecord &record : history) {
        const QUuid id = record.id;
        // Looks m_reveal up at the click, so a replacement also applies to rows already built.
        const auto reveal = [this](const QString &path) { m_reveal(path); };
        // Rows are thrown away on each rebuild, so which ones are open is remembered in the view
        // by record ID. A row the user expanded opens again after a new record arrives or the
        // language changes.
        m_historyRows->addWidget(new HistoryRow(record, m_expanded.contains(id), reveal, [this, id](bool on) {
            if (on)
                m_expanded.insert(id);
            else
                m_expanded.remove(id);
        }));
    }
}

// Renews the texts without touching the name, the folder list or the other draft values, so
// unsaved edits survive a language change.
void BackupView::retranslate()
{
    m_intro->setText(L(QStringLiteral("Back up shared folders to your computer. Each run creates a new snapshot; "
                                      "existing backups and device files are never deleted.")));
    m_config->setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Backup Configuration"))));
    m_deviceLabel->setText(L(QStringLiteral("Backup device")));
    m_nameLabel->setText(L(QStringLiteral("Backup name")));
    m_choose->setText(HomeStyle::noMnemonic(L(QStringLiteral("Choose…"))));
    for (qsizetype i = 0; i < m_standard.size(); ++i)
        m_standard.at(i)->setText(HomeStyle::noMnemonic(L(standardFolders().at(i).first)));
    m_customLabel->setText(L(QStringLiteral("Custom folders (one /sdcard/... path per line)")));
    m_custom->setAccessibleName(m_customLabel->text());
    m_onUSB->setText(HomeStyle::noMnemonic(L(QStringLiteral("Back up when this USB device connects"))));
    m_scheduleLabel->setText(L(QStringLiteral("Scheduled backup (while connected over USB)")));
    // Without a tray, closing the window quits, and automatic backups stop with it.
    m_automaticCaption->setText(
        BackupTray::available()
            ? L(QStringLiteral("Automatic backups run while the app is open and the computer is awake. Closing the "
                               "window keeps the menu bar helper running. Already-connected devices are checked when "
                               "the app starts. Missed schedules wait until the device reconnects."))
            : L(QStringLiteral("Automatic backups run only while Nerav is open.")));
    m_snapshotCaption->setText(L(QStringLiteral("These are full folder snapshots, not incremental copies. Check "
                                                "available disk space. Android/data and Android/obb are excluded.")));
    m_save->setText(HomeStyle::noMnemonic(L(QStringLiteral("Save Configuration"))));
    m_backUp->setText(HomeStyle::noMnemonic(L(QStringLiteral("Back Up Now"))));
    m_progressGroup->setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Backup Progress"))));
    m_cancel->setText(HomeStyle::noMnemonic(L(QStringLiteral("Cancel Backup"))));
    m_historyHeading->setText(L(QStringLiteral("Backup History")));
    m_noHistory->setText(L(QStringLiteral("No backups yet")));
    setFeedback(m_feedback);
    // Device and schedule rows contain translated words and are rebuilt; both then find their
    // current row again from the chosen serial and the draft.
    rebuildPicker();
    updateDestination();
    updateSchedule();
    updateLastSuccess();
    updateProgress();
    rebuildHistory();
}
