/*
 * Lets the user start and stop scrcpy mirroring for the selected device, optionally recording to a
 * file. A start runs from startMirroring() through launch(), with a file chooser and perhaps a
 * replace question in between when recording is on. These answer through callbacks, so the serial
 * is carried along and launch() checks the conditions again. Running state and messages are not
 * kept here: signals of the session and the model lead to updateState(), which reads both afresh.
 */
#include "MirrorView.h"

#include "ADBError.h"
#include "AppIcons.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "FileChoosers.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "MirrorSession.h"
#include "Questions.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

MirrorView::MirrorView(AppModel *model, MirrorSession *session, bool scrcpyBundled, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_session(session),
      m_icon(new QLabel),
      m_heading(new QLabel),
      m_explanation(HomeStyle::hint()),
      m_control(new QCheckBox),
      m_record(new QCheckBox),
      m_start(new QPushButton),
      m_stop(new QPushButton),
      m_progress(new QProgressBar),
      m_components(new QGroupBox),
      m_path(new QLineEdit),
      m_choose(new QPushButton),
      m_link(new QLabel),
      m_message(new QLabel),
      m_scrcpyBundled(scrcpyBundled)
{
    setObjectName(QStringLiteral("MirrorView"));
    buildControls();
    buildGuideLink();
    buildMessage();
    layOut();
    // Connected only after buildControls() has filled the path field, so loading the stored path
    // does not write it straight back.
    connectControls();
    followLanguage(this, [this] { retranslate(); });
}

void MirrorView::buildControls()
{
    m_control->setObjectName(QStringLiteral("allowControl"));
    m_control->setChecked(true);
    m_record->setObjectName(QStringLiteral("recordMP4"));
    m_start->setObjectName(QStringLiteral("startMirroring"));
    m_stop->setObjectName(QStringLiteral("stopMirroring"));
    m_components->setObjectName(QStringLiteral("mirroringComponents"));
    m_path->setObjectName(QStringLiteral("scrcpyPath"));
    m_path->setClearButtonEnabled(true);
    m_path->setText(AppSettings::store().value(QLatin1String(pathKey)).toString());
    m_choose->setObjectName(QStringLiteral("chooseScrcpy"));

    m_icon->setPixmap(AppIcons::icon(QStringLiteral("display")).pixmap(22, 22));
    m_heading->setFont(HomeStyle::font(HomeStyle::Font::Title2, m_heading->font()));
    m_progress->setObjectName(QStringLiteral("mirroringProgress"));
    // An empty range turns the bar into a busy indicator, as mirroring has no known end.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(80);
    m_progress->setMaximumHeight(10);
}

void MirrorView::buildGuideLink()
{
    m_link->setObjectName(QStringLiteral("scrcpyGuide"));
    m_link->setTextFormat(Qt::RichText);
    // The label opens the address itself, so no linkActivated handler is needed.
    m_link->setOpenExternalLinks(true);
    m_link->setTextInteractionFlags(Qt::TextBrowserInteraction);
}

void MirrorView::buildMessage()
{
    // A log tail may hold anything, markup included.
    m_message->setObjectName(QStringLiteral("mirroringMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(HomeStyle::monospaced(HomeStyle::Font::Subheadline));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Lets the keyboard reach the message, so that its text can be selected and copied without a
    // mouse.
    m_message->setFocusPolicy(Qt::StrongFocus);
}

void MirrorView::layOut()
{
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(m_icon);
    heading->addWidget(m_heading);
    heading->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_progress);
    buttons->addStretch();
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(m_choose);
    // The path field, chooser button and link become children of the group box, so updateState()
    // can disable them together through it.
    auto *components = new QVBoxLayout(m_components);
    components->setContentsMargins(8, 8, 8, 8);
    components->setSpacing(10);
    components->addLayout(pathRow);
    components->addWidget(m_link);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addLayout(heading);
    layout->addWidget(m_explanation);
    layout->addWidget(m_control);
    layout->addWidget(m_record);
    layout->addLayout(buttons);
    layout->addWidget(m_components);
    layout->addWidget(m_message);
}

void MirrorView::connectControls()
{
    connect(m_start, &QPushButton::clicked, this, &MirrorView::startMirroring);
    // Stop goes directly to the session; the buttons change only once runningChanged comes back.
    connect(m_stop, &QPushButton::clicked, m_session, &MirrorSession::stop);
    connect(m_choose, &QPushButton::clicked, this, &MirrorView::choose);
    // textChanged fires for typing, the clear button and setText() alike, so this one handler
    // saves the path whichever way it changes.
    connect(m_path, &QLineEdit::textChanged, this, [](const QString &text) {
        AppSettings::store().setValue(QLatin1String(pathKey), text);
        AppSettings::save(AppSettings::store());
    });
    // Every one of these signals leads to the same full recomputation, so their order does not
    // matter and none needs to carry a value.
    connect(m_session, &MirrorSession::runningChanged, this, &MirrorView::updateState);
    connect(m_session, &MirrorSession::messageChanged, this, &MirrorView::updateState);
    connect(m_model, &AppModel::riskAcceptedChanged, this, &MirrorView::updateState);
    connect(m_model, &AppModel::devicesChanged, this, &MirrorView::updateState);
    connect(m_model, &AppModel::selectedChanged, this, &MirrorView::updateState);
    connect(m_model, &AppModel::busyChanged, this, &MirrorView::updateState);
}

// The test ignores case: "trip.MP4" stays as it is, while "trip.mov" becomes "trip.mov.mp4". An
// empty name would become ".mp4", so the chooser callback drops empty answers first.
QString MirrorView::recordingPath(const QString &chosen)
{
    if (chosen.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".mp4");
}

QString MirrorView::deviceChangedMessage()
{
    return QStringLiteral("The selected device changed. Start mirroring again.");
}

void MirrorView::retranslate()
{
    m_heading->setText(L(QStringLiteral("USB / Wireless Mirroring")));
    m_explanation->setText(L(QStringLiteral("Mirrors the device in a separate window. Audio is disabled by default. "
                                            "Mouse and keyboard control is available on supported devices.")));
    m_control->setText(HomeStyle::noMnemonic(L(QStringLiteral("Allow mouse and keyboard control"))));
    m_record->setText(HomeStyle::noMnemonic(L(QStringLiteral("Record to MP4 while mirroring"))));
    m_start->setText(HomeStyle::noMnemonic(L(QStringLiteral("Start Mirroring"))));
    m_stop->setText(HomeStyle::noMnemonic(L(QStringLiteral("Stop Mirroring"))));
    m_components->setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Mirroring Components"))));
#if defined(Q_OS_MACOS)
    const QString searched = L(QStringLiteral("Leave blank to look for scrcpy in the Android SDK folder, then the "
                                              "folders of PATH, or enter an executable path"));
#else
    // The folders of ToolPaths::defaultSearchFolders(), then PATH, as ADBEngine::resolve tries them.
    const QString searched = L(QStringLiteral("Leave blank to look for scrcpy in the Android SDK folder, then "
                                              "/usr/local/bin, then the folders of PATH, or enter an executable path"));
#endif
    // An empty path field has a different meaning depending on whether scrcpy is bundled, and the
    // hint has to say which one applies.
    const QString placeholder =
        m_scrcpyBundled ? L(QStringLiteral("Leave blank for bundled scrcpy, or enter an executable path")) : searched;
    m_path->setPlaceholderText(placeholder);
    // The field has no label of its own, so the hint also serves as its accessible name.
    m_path->setAccessibleName(placeholder);
    m_choose->setText(HomeStyle::noMnemonic(L(QStringLiteral("Choose scrcpy…"))));
    // The translated text is escaped because the label renders rich text, where a stray "<" or "&"
    // would be read as markup.
    m_link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                        .arg(QLatin1String(guideAddress),
                             L(QStringLiteral("Official scrcpy project and installation guide")).toHtmlEscaped()));
    // The session's message is also shown in the interface language, so it has to be rendered
    // again here.
    updateState();
}

// Derives every enabled and visible state from the model and session, so it can be called at any
// time and as often as needed. It leaves the widgets alone once either object is gone.
void MirrorView::updateState()
{
    if (!m_model || !m_session)
        return;
    const bool running = m_session->running();
    m_start->setEnabled(m_model->riskAccepted() && m_model->deviceReady() && !running && !m_model->busy());
    m_stop->setEnabled(running);
    m_progress->setVisible(running);
    // These choices are read when a run is started, so they are locked while one is going on.
    m_control->setEnabled(!running);
    m_record->setEnabled(!running);
    m_components->setEnabled(!running);
    // Our template in the interface language; the serial and the log as they are.
    m_message->setText(m_session->messageText().shown());
}

// Cancelling gives an empty list and leaves the current path alone. The guarded pointer covers the
// page being destroyed while the chooser is open.
void MirrorView::choose()
{
    FileChoosers::Request request;
    request.kind = FileChoosers::Kind::OpenFile;
    request.title = L(QStringLiteral("Choose scrcpy…"));
    QPointer<MirrorView> self(this);
    FileChoosers::ask(request, this, [self](const QStringList &chosen) {
        if (self && !chosen.isEmpty() && !chosen.first().isEmpty())
            self->m_path->setText(chosen.first());  // stores it
    });
}

// This is public and can be called without the button, so it tests the button's conditions itself.
// It also makes sure a device is selected before the optional is dereferenced below.
void MirrorView::startMirroring()
{
    if (!m_model || !m_session || !m_model->selected() || !m_model->riskAccepted() || !m_model->deviceReady()
        || m_session->running() || m_model->busy())
        return;
    // Mirroring is for the device the user saw when starting, also after the
    // recording file has been chosen.
    const QString serial = *m_model->selected();
    // Recording needs a file name first, so launch() then runs from the chooser's callback;
    // without recording it runs at once.
    if (m_record->isChecked())
        askForRecording(serial, QStandardPaths::writableLocation(QStandardPaths::MoviesLocation),
                        QLatin1String(proposedRecording));
    else
        launch(serial, std::nullopt);
}

// Opens the save chooser, both for the first proposal and again after a refused replacement. The
// callback holds its own copy of the serial, and a cancelled chooser ends the attempt without
// starting anything.
void MirrorView::askForRecording(const QString &serial, const QString &folder, const QString &name)
{
    FileChoosers::Request request;
    request.kind = FileChoosers::Kind::SaveFile;
    request.title = L(QStringLiteral("Record to MP4 while mirroring"));
    request.folder = folder;
    request.proposedName = name;
    request.nameFilter = L(QStringLiteral("MPEG-4 movie")) + QStringLiteral(" (*.mp4)");
    QPointer<MirrorView> self(this);
    FileChoosers::ask(request, this, [self, serial](const QStringList &chosen) {
        if (self && !chosen.isEmpty() && !chosen.first().isEmpty())
            self->recordingChosen(serial, chosen.first());
    });
}

void MirrorView::recordingChosen(const QString &serial, const QString &chosen)
{
    // The chooser asks before replacing the file it shows; a name we complete
    // with ".mp4" is asked about here.
    const QString path = recordingPath(chosen);
    // Choosing "trip.mp4" launches directly, as the name is unchanged. Choosing "trip" gives
    // "trip.mp4", which the chooser has not asked about, so an existing file of that name leads to
    // the question below.
    if (path == chosen || !QFileInfo::exists(path)) {
        launch(serial, path);
        return;
    }
    Questions::Question question;
    question.objectName = "replaceRecording";
    question.title = L(QStringLiteral("Record to MP4 while mirroring"));
    question.text = LFill(QStringLiteral("“{0}” already exists. Do you want to replace it?"), {QFileInfo(path).fileName()});
    question.confirm = L(QStringLiteral("Replace"));
    QPointer<MirrorView> self(this);
    // Kept in a guarded pointer, so replaceQuestion() returns null again once the box has been
    // destroyed. The answer arrives later, which is why the serial and completed path are captured
    // by value.
    m_replaceQuestion = Questions::ask(this, question, [self, serial, path](bool replace) {
        if (!self)
            return;
        if (replace) {
            self->launch(serial, path);
            return;
        }
        // Another name, in the same folder.
        self->askForRecording(serial, QFileInfo(path).absolutePath(), QFileInfo(path).fileName());
    });
}

// Last step of both ways to start. It repeats the checks because time may have passed since the
// click: a run or other work begun meanwhile ends the attempt silently, while a changed device or
// a failed adb lookup is reported through the model.
void MirrorView::launch(const QString &serial, const std::optional<QString> &recording)
{
    if (!m_model || !m_session || !m_model->riskAccepted() || m_session->running() || m_model->busy())
        return;
    // The device list went on refreshing while the chooser was open.
    if (m_model->selected() != serial || !m_model->deviceReady()) {
        // If device A was selected at the click and B is selected now, the start is refused and B
        // is not mirrored in its place. Having no selection counts as a change too, since an empty
        // optional differs from any serial.
        m_model->setError(deviceChangedMessage());
        return;
    }
    QString adb;
    // adbPath() can throw; the error becomes the model's error text and the session is not
    // started.
    try {
        adb = m_model->adbPath();
    } catch (const ADBError &error) {
        m_model->setError(error.text());
        return;
    }
    // The path comes from the settings, which the field's handler keeps up to date, and may be
    // empty when the user left it blank. An empty `recording` means mirroring without a file.
    m_session->start(serial, adb, AppSettings::store().value(QLatin1String(pathKey)).toString(),
                     m_control->isChecked(), recording);
}
