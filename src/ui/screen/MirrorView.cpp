#include "MirrorView.h"

#include "ADBError.h"
#include "AppIcons.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "MirrorSession.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const QString failedPrefix = QStringLiteral("Mirroring failed (");
const QString couldNotStart = QStringLiteral("Could not start mirroring: ");
const QString startHint = QStringLiteral("\nYou can select an official scrcpy executable on this page.");
const QString mirroringPrefix = QStringLiteral("Mirroring: ");

} // namespace

MirrorView::MirrorView(AppModel *model, MirrorSession *session, QWidget *parent)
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
      m_message(new QLabel)
{
    setObjectName(QStringLiteral("MirrorView"));
    m_control->setObjectName(QStringLiteral("allowControl"));
    m_control->setChecked(true);
    m_record->setObjectName(QStringLiteral("recordMP4"));
    m_start->setObjectName(QStringLiteral("startMirroring"));
    m_stop->setObjectName(QStringLiteral("stopMirroring"));
    m_components->setObjectName(QStringLiteral("mirroringComponents"));
    m_path->setObjectName(QStringLiteral("scrcpyPath"));
    m_path->setClearButtonEnabled(true);
    m_choose->setObjectName(QStringLiteral("chooseScrcpy"));

    m_icon->setPixmap(AppIcons::icon(QStringLiteral("display")).pixmap(22, 22));
    m_heading->setFont(HomeStyle::font(HomeStyle::Font::Title2, m_heading->font()));
    m_progress->setObjectName(QStringLiteral("mirroringProgress"));
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(80);
    m_progress->setMaximumHeight(10);

    m_link->setObjectName(QStringLiteral("scrcpyGuide"));
    m_link->setTextFormat(Qt::RichText);
    m_link->setOpenExternalLinks(true);
    m_link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The label is shown in English in every interface language.
    m_link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                        .arg(QLatin1String(guideAddress),
                             QStringLiteral("Official scrcpy project and installation guide").toHtmlEscaped()));

    // A log tail may hold anything, markup included.
    m_message->setObjectName(QStringLiteral("mirroringMessage"));
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setFont(HomeStyle::monospaced(HomeStyle::Font::Subheadline));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_message->setFocusPolicy(Qt::StrongFocus);

    m_path->setText(AppSettings::store().value(QLatin1String(pathKey)).toString());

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

    connect(m_start, &QPushButton::clicked, this, &MirrorView::startMirroring);
    connect(m_stop, &QPushButton::clicked, m_session, &MirrorSession::stop);
    connect(m_choose, &QPushButton::clicked, this, &MirrorView::choose);
    connect(m_path, &QLineEdit::textChanged, this,
            [](const QString &text) { AppSettings::store().setValue(QLatin1String(pathKey), text); });
    connect(m_session, &MirrorSession::runningChanged, this, &MirrorView::updateState);
    connect(m_session, &MirrorSession::messageChanged, this, &MirrorView::updateState);
    connect(m_model, &AppModel::riskAcceptedChanged, this, &MirrorView::updateState);
    connect(m_model, &AppModel::devicesChanged, this, &MirrorView::updateState);
    connect(m_model, &AppModel::selectedChanged, this, &MirrorView::updateState);
    connect(m_model, &AppModel::busyChanged, this, &MirrorView::updateState);

    m_openPanel = [this]() -> std::optional<QString> {
        const QString chosen = QFileDialog::getOpenFileName(this, L(QStringLiteral("Choose scrcpy…")));
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen;
    };
    m_recordingPanel = [this] { return askForRecording(); };
    followLanguage(this, [this] { retranslate(); });
}

QString MirrorView::recordingPath(const QString &chosen)
{
    if (chosen.endsWith(QLatin1String(".mp4"), Qt::CaseInsensitive))
        return chosen;
    return chosen + QStringLiteral(".mp4");
}

QString MirrorView::displayMessage(const QString &message)
{
    // Composed messages are translated by their template, the values as they are:
    // a log tail may itself look like one of our texts.
    if (message.startsWith(failedPrefix)) {
        const qsizetype close = message.indexOf(QStringLiteral(")\n"));
        if (close > failedPrefix.size())
            return LFill(QStringLiteral("Mirroring failed ({0})\n{1}"),
                         {message.mid(failedPrefix.size(), close - failedPrefix.size()), message.mid(close + 2)});
    }
    if (message.startsWith(couldNotStart) && message.endsWith(startHint)) {
        const QString description = message.mid(couldNotStart.size(),
                                                message.size() - couldNotStart.size() - startHint.size());
        return LFill(QStringLiteral("Could not start mirroring: {0}\nYou can select an official scrcpy executable on "
                                    "this page."),
                     {L(description)});
    }
    if (message.startsWith(mirroringPrefix))
        return LFill(QStringLiteral("Mirroring: {0}"), {message.mid(mirroringPrefix.size())});
    return L(message);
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
    const QString placeholder = L(QStringLiteral("Leave blank for bundled scrcpy, or enter an executable path"));
    m_path->setPlaceholderText(placeholder);
    m_path->setAccessibleName(placeholder);
    m_choose->setText(HomeStyle::noMnemonic(L(QStringLiteral("Choose scrcpy…"))));
    updateState();
}

void MirrorView::updateState()
{
    const bool running = m_session->running();
    m_start->setEnabled(m_model->riskAccepted() && m_model->deviceReady() && !running && !m_model->busy());
    m_stop->setEnabled(running);
    m_progress->setVisible(running);
    m_control->setEnabled(!running);
    m_record->setEnabled(!running);
    m_components->setEnabled(!running);
    m_message->setText(displayMessage(m_session->message()));
}

void MirrorView::choose()
{
    if (!m_openPanel)
        return;
    const auto chosen = m_openPanel();
    if (chosen && !chosen->isEmpty())
        m_path->setText(*chosen);  // stores it
}

std::optional<QString> MirrorView::askForRecording()
{
    QFileDialog dialog(this, L(QStringLiteral("Record to MP4 while mirroring")),
                       QStandardPaths::writableLocation(QStandardPaths::MoviesLocation),
                       L(QStringLiteral("MPEG-4 movie")) + QStringLiteral(" (*.mp4)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("mp4"));
    dialog.selectFile(QStringLiteral("Nerav-recording.mp4"));
    // The dialog asks before replacing the file it shows; a name we complete
    // with ".mp4" is asked about here.
    while (dialog.exec() == QDialog::Accepted) {
        const QString chosen = dialog.selectedFiles().value(0);
        if (chosen.isEmpty())
            return std::nullopt;
        const QString path = recordingPath(chosen);
        if (path == chosen || !QFileInfo::exists(path))
            return path;
        const auto answer = QMessageBox::question(
            this, L(QStringLiteral("Record to MP4 while mirroring")),
            LFill(QStringLiteral("“{0}” already exists. Do you want to replace it?"), {QFileInfo(path).fileName()}),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            return path;
        dialog.selectFile(QFileInfo(path).fileName());
    }
    return std::nullopt;
}

void MirrorView::startMirroring()
{
    if (!m_model->selected() || !m_model->riskAccepted() || !m_model->deviceReady() || m_session->running()
        || m_model->busy())
        return;
    const QString serial = *m_model->selected();
    std::optional<QString> recording;
    if (m_record->isChecked()) {
        if (!m_recordingPanel)
            return;
        recording = m_recordingPanel();
        if (!recording || recording->isEmpty())
            return;
        // The device list went on refreshing while the panel was open.
        if (m_model->selected() != serial || !m_model->deviceReady())
            return;
    }
    QString adb;
    try {
        adb = m_model->adbPath();
    } catch (const ADBError &error) {
        m_model->setError(error.message());
        return;
    }
    m_session->start(serial, adb, AppSettings::store().value(QLatin1String(pathKey)).toString(),
                     m_control->isChecked(), recording);
}
