/*
 * Sends three server actions to the application model and shows what the model last reported about
 * the connection. The panel keeps no server state: a click calls the model directly, and the
 * model's change signals bring control back to refresh, which reads what it needs afresh. Texts
 * are set in retranslate, which ends in refresh because part of the report is translated too.
 */
#include "ADBServerPanel.h"

#include "ADBServerTools.h"
#include "AppModel.h"
#include "HomeStyle.h"
#include "Localized.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ADBServerPanel::ADBServerPanel(AppModel *model, QWidget *parent)
    : QGroupBox(parent),
      m_model(model),
      m_buttons(new QWidget),
      m_start(new QPushButton),
      m_stop(new QPushButton),
      m_restart(new QPushButton),
      m_caption(new QLabel),
      m_report(new QLabel)
{
    setObjectName(QStringLiteral("ADBServerPanel"));
    m_start->setObjectName(QStringLiteral("startServer"));
    m_stop->setObjectName(QStringLiteral("stopServer"));
    m_restart->setObjectName(QStringLiteral("restartServer"));
    connect(m_start, &QPushButton::clicked, m_model, &AppModel::startADBServer);
    connect(m_stop, &QPushButton::clicked, m_model, &AppModel::stopADBServer);
    connect(m_restart, &QPushButton::clicked, m_model, &AppModel::restartADBServer);
    // The three buttons share m_buttons as their parent, so enabling or disabling that one widget
    // switches them together.
    auto *row = new QHBoxLayout(m_buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_start);
    row->addWidget(m_stop);
    row->addWidget(m_restart);
    row->addStretch();

    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
    m_caption->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    HomeStyle::makeSecondary(m_caption);

    m_report->setObjectName(QStringLiteral("report"));
    // Plain text keeps Qt from reading angle brackets in tool output as markup.
    m_report->setTextFormat(Qt::PlainText);
    m_report->setWordWrap(true);
    m_report->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_report->setFont(HomeStyle::monospaced(HomeStyle::Font::Caption));
    m_report->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);
    column->addWidget(m_buttons);
    column->addWidget(m_caption);
    column->addWidget(m_report);

    // These three signals cover the values refresh reads; a new condition there needs its own
    // signal here, or the panel goes stale.
    connect(m_model, &AppModel::riskAcceptedChanged, this, &ADBServerPanel::refresh);
    connect(m_model, &AppModel::busyChanged, this, &ADBServerPanel::refresh);
    connect(m_model, &AppModel::connectionMessageChanged, this, &ADBServerPanel::refresh);
    followLanguage(this, [this] { retranslate(); });
}

// Gives the text on screen, so before the first message it is the translated placeholder, not an
// empty string.
QString ADBServerPanel::report() const
{
    return m_report->text();
}

void ADBServerPanel::retranslate()
{
    // A group box takes an ampersand in its title as a shortcut marker, so the title goes through
    // noMnemonic.
    setTitle(HomeStyle::noMnemonic(L(QStringLiteral("ADB Server & Port Diagnostics"))));
    m_start->setText(HomeStyle::noMnemonic(L(QStringLiteral("Start ADB Server"))));
    m_stop->setText(HomeStyle::noMnemonic(L(QStringLiteral("Stop ADB Server"))));
    m_restart->setText(HomeStyle::noMnemonic(L(QStringLiteral("Restart ADB Server"))));
    // The port adb's server uses here: ANDROID_ADB_SERVER_PORT moves it off 5037.
    m_caption->setText(LFill(QStringLiteral("Stopping the server releases port {0} for other tools. Start or restart it "
                                            "before running further commands. Every server command is written to the "
                                            "audit log."),
                             {QString::number(ADBServerTools::serverPort())}));
    refresh();
}

void ADBServerPanel::refresh()
{
    // Both conditions must hold: with the risk accepted but a command running, the buttons stay
    // off until a later signal finds the model idle.
    m_buttons->setEnabled(m_model->riskAccepted() && !m_model->busy());
    // The server report, or the device-list guidance that follows it: our
    // sentences translated, adb's and lsof's words as they are.
    const Message &message = m_model->connectionMessageText();
    m_report->setText(message.isEmpty() ? L(QStringLiteral("No server information yet.")) : message.shown());
}
