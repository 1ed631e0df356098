/*
 * Turns button clicks into adb commands that restart the selected device or switch its debugging
 * between TCP/IP and USB. A restart takes two steps: ask stores the mode in the shared
 * ContentState and opens a dialog, and the answer takes the mode out again, checks the device and
 * only then runs the command. The TCP/IP buttons send theirs at once, without a question. Model
 * signals keep both groups enabled or disabled together.
 */
#include "RestartControls.h"

#include "AppModel.h"
#include "ContentState.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "Questions.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

RestartControls::RestartControls(AppModel *model, ContentState *state, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_state(state),
      m_restartGroup(new QGroupBox),
      m_tcpipGroup(new QGroupBox),
      m_tcpipHint(HomeStyle::hint()),
      m_enableTcpip(new QPushButton),
      m_usb(new QPushButton)
{
    setObjectName(QStringLiteral("RestartControls"));

    m_restartGroup->setObjectName(QStringLiteral("restartGroup"));
    auto *modeRow = new QHBoxLayout(m_restartGroup);
    modeRow->setContentsMargins(8, 8, 8, 8);
    // The click handler copies mode, since the click comes after the loop has ended. The unaltered
    // word is also what modeButton searches for, so translating or decorating the label would
    // break that lookup.
    for (const QString &mode : modes()) {
        // The mode words are shown as written, in every language.
        auto *button = new QPushButton(mode);
        button->setObjectName(QStringLiteral("mode:") + mode);
        connect(button, &QPushButton::clicked, this, [this, mode] { ask(mode); });
        modeRow->addWidget(button);
        m_modeButtons.append(button);
    }
    modeRow->addStretch();

    m_tcpipGroup->setObjectName(QStringLiteral("tcpipGroup"));
    m_enableTcpip->setObjectName(QStringLiteral("enableTcpip"));
    m_usb->setObjectName(QStringLiteral("returnToUsb"));
    connect(m_enableTcpip, &QPushButton::clicked, this, [this] {
        QStringList arguments;
        // Port 5555 is also written in the hint and the button label in retranslate; change all
        // three together.
        arguments << QStringLiteral("tcpip") << QStringLiteral("5555");
        m_model->command(QStringLiteral("Enable TCP/IP"), arguments);
    });
    connect(m_usb, &QPushButton::clicked, this,
            [this] { m_model->command(QStringLiteral("Return to USB"), {QStringLiteral("usb")}); });
    auto *tcpipButtons = new QHBoxLayout;
    tcpipButtons->addWidget(m_enableTcpip);
    tcpipButtons->addWidget(m_usb);
    tcpipButtons->addStretch();
    auto *tcpipColumn = new QVBoxLayout(m_tcpipGroup);
    tcpipColumn->setContentsMargins(8, 8, 8, 8);
    tcpipColumn->setSpacing(10);
    tcpipColumn->addWidget(m_tcpipHint);
    tcpipColumn->addLayout(tcpipButtons);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(m_restartGroup);
    column->addWidget(m_tcpipGroup);

    connect(m_model, &AppModel::devicesChanged, this, &RestartControls::updateEnabled);
    connect(m_model, &AppModel::selectedChanged, this, &RestartControls::updateEnabled);
    connect(m_model, &AppModel::busyChanged, this, &RestartControls::updateEnabled);
    followLanguage(this, [this] { retranslate(); });
    // The signals report changes only, so the first state is set here.
    updateEnabled();
}

const QStringList &RestartControls::modes()
{
    static const QStringList list = {QStringLiteral("system"), QStringLiteral("recovery"),
                                     QStringLiteral("bootloader"), QStringLiteral("fastboot")};
    return list;
}

// A normal start is adb's default and takes no target: system gives "reboot" alone, recovery gives
// "reboot recovery".
QStringList RestartControls::arguments(const QString &mode)
{
    QStringList result{QStringLiteral("reboot")};
    if (mode != QLatin1String("system"))
        result << mode;
    return result;
}

// Returns null for a word that is not in modes().
QPushButton *RestartControls::modeButton(const QString &mode) const
{
    for (QPushButton *button : m_modeButtons) {
        if (button->text() == mode)
            return button;
    }
    return nullptr;
}

void RestartControls::retranslate()
{
    m_restartGroup->setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Restart Device"))));
    m_tcpipGroup->setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Legacy TCP/IP Debugging"))));
    m_tcpipHint->setText(L(QStringLiteral("Use only on trusted networks. Connect to the device at IP:5555 after "
                                          "enabling TCP/IP. Returning to USB mode closes the current TCP debugging "
                                          "connection.")));
    m_enableTcpip->setText(HomeStyle::noMnemonic(L(QStringLiteral("Enable TCP/IP 5555"))));
    m_usb->setText(HomeStyle::noMnemonic(L(QStringLiteral("Return to USB Mode"))));
}

void RestartControls::updateEnabled()
{
    const bool ready = m_model->deviceReady() && !m_model->busy();
    m_restartGroup->setEnabled(ready);
    m_tcpipGroup->setEnabled(ready);
}

QString RestartControls::deviceChangedMessage()
{
    return QStringLiteral("The selected device changed. Choose the restart mode again.");
}

// m_confirmation is a QPointer, so a dialog deleted elsewhere also gives null here.
QPushButton *RestartControls::confirmButton() const
{
    return m_confirmation ? m_confirmation->findChild<QPushButton *>(QStringLiteral("confirm")) : nullptr;
}

void RestartControls::ask(const QString &mode)
{
    // One dialog at a time: a second request would overwrite the pending mode while the first
    // question still names the old one.
    if (m_confirmation)
        return;
    m_state->reboot = mode;
    // The restart is for the device the user saw when asking.
    const std::optional<QString> serial = m_model->selected();
    Questions::Question question;
    question.objectName = "restartConfirmation";
    // A short title that fits the window's title bar; the question is the body,
    // with the mode word as written inside the translated sentence.
    question.title = L(QStringLiteral("Restart Device"));
    question.text = LFill(QStringLiteral("Restart the current device into {0}?"), {mode});
    question.confirm = L(QStringLiteral("Restart"));
    // The answer can come after this widget is gone; the guard is null then, and the callback
    // leaves m_state and m_model alone.
    QPointer<RestartControls> self(this);
    m_confirmation = Questions::ask(this, question, [self, serial](bool confirmed) {
        if (!self)
            return;
        self->m_confirmation = nullptr;
        // Only a mode still pending is acted on, and only on the device it was
        // asked for: polling may have moved the selection to another phone while
        // the dialog was open.
        const std::optional<QString> pending = std::exchange(self->m_state->reboot, std::nullopt);
        // The exchange has already emptied the pending mode, so declining also clears it, and a
        // mode emptied elsewhere in the meantime counts as withdrawn.
        if (!confirmed || !pending)
            return;
        AppModel *model = self->m_model;
        // Without the test on serial, nothing selected then and nothing selected now would compare
        // equal. If the user asked for phone A and phone B is selected now, the error is set and
        // no command runs.
        if (!serial || model->selected() != serial || !model->deviceReady()) {
            model->setError(deviceChangedMessage());
            return;
        }
        // The arguments name no device, so the check above must stay directly before this call.
        model->command(QStringLiteral("Restart"), arguments(*pending));
    });
}
