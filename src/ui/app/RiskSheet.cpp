/*
 * Shows the risk text in a window-modal sheet that is passed only by typing the required phrase.
 * Each edit of the field and each busy change of the model decides anew whether the confirm button
 * is enabled, and the typed text goes to AppModel::confirmRisk(). Quit, Escape and closing emit
 * quitRequested() instead. Nothing here hides the sheet, so its owner has to act on either
 * outcome.
 */
#include "RiskSheet.h"

#include "AppIcons.h"
#include "AppModel.h"
#include "Localized.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

// Customised hints with only the title hint ask for a title bar without a close button. A close
// can still arrive by other ways, and closeEvent() handles it. The widgets are created without a
// parent and get one when the layouts and the scroll area take them in.
RiskSheet::RiskSheet(AppModel *model, const RiskPrompt &prompt, QWidget *parent)
    : QDialog(parent, Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_model(model),
      m_prompt(prompt),
      m_title(new QLabel),
      m_version(new QLabel),
      m_notice(new QLabel),
      m_details(new QLabel),
      m_instruction(new QLabel),
      m_requiredPhrase(new QLabel),
      m_phrase(new QLineEdit),
      m_caption(new QLabel),
      m_quit(new QPushButton),
      m_confirm(new QPushButton)
{
    setObjectName(QStringLiteral("riskSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(630);

    auto *icon = new QLabel;
    icon->setPixmap(AppIcons::icon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(32, 32));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    m_version->setText(QStringLiteral("Nerav ADB · ") + AppVersion::display());
    // A disabled label is drawn in the muted palette, which marks it as secondary text; the
    // instruction and the caption use the same means.
    m_version->setEnabled(false);
    m_notice->setWordWrap(true);
    m_notice->setTextFormat(Qt::PlainText);
    m_details->setWordWrap(true);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_details->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_details->setMargin(12);
    auto *detailsBox = new QScrollArea;
    detailsBox->setWidget(m_details);
    // Lets the label follow the width of the scroll area, so its text wraps there; what exceeds
    // the maximum height is scrolled.
    detailsBox->setWidgetResizable(true);
    detailsBox->setMaximumHeight(150);
    m_instruction->setEnabled(false);
    QFont headline = m_requiredPhrase->font();
    headline.setBold(true);
    m_requiredPhrase->setFont(headline);
    m_requiredPhrase->setTextFormat(Qt::PlainText);
    m_phrase->setObjectName(QStringLiteral("riskPhrase"));
    m_caption->setEnabled(false);
    m_quit->setObjectName(QStringLiteral("riskQuit"));
    m_confirm->setObjectName(QStringLiteral("riskConfirm"));
    m_confirm->setDefault(true);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(m_title);
    titles->addWidget(m_version);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(icon);
    header->addLayout(titles, 1);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_caption);
    bottom->addStretch();
    bottom->addWidget(m_quit);
    bottom->addWidget(m_confirm);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(20);
    layout->addLayout(header);
    layout->addWidget(m_notice);
    layout->addWidget(detailsBox);
    layout->addWidget(divider);
    layout->addWidget(m_instruction);
    layout->addWidget(m_requiredPhrase);
    layout->addWidget(m_phrase);
    layout->addLayout(bottom);

    connect(m_phrase, &QLineEdit::textChanged, this, &RiskSheet::updateConfirm);
    connect(m_phrase, &QLineEdit::returnPressed, this, &RiskSheet::submit);
    connect(m_confirm, &QPushButton::clicked, this, [this] { m_model->confirmRisk(m_phrase->text()); });
    connect(m_quit, &QPushButton::clicked, this, &RiskSheet::quitRequested);
    // The model can become busy or idle while the phrase stands unchanged, so edits of the field
    // alone would leave the button in an outdated state.
    connect(model, &AppModel::busyChanged, this, &RiskSheet::updateConfirm);
    // Registered last, when the widgets that retranslate() fills exist and are laid out.
    followLanguage(this, [this] { retranslate(); });
}

void RiskSheet::retranslate()
{
    setWindowTitle(L(RiskPrompt::title()));
    m_title->setText(L(RiskPrompt::title()));
    m_notice->setText(L(RiskPrompt::notice()));
    m_details->setText(L(RiskPrompt::details()));
    m_instruction->setText(L(QStringLiteral("Type the following phrase exactly to continue:")));
    // Shown without L(), unlike the texts around it, because it is what the user has to type
    // exactly.
    m_requiredPhrase->setText(RiskPrompt::requiredPhrase());
    m_phrase->setPlaceholderText(L(QStringLiteral("Type: I understand the risks")));
    m_caption->setText(L(QStringLiteral("Acknowledge the risks to continue.")));
    m_quit->setText(L(QStringLiteral("Quit")));
    m_confirm->setText(L(RiskPrompt::buttonTitle()));
    updateConfirm();
}

void RiskSheet::updateConfirm()
{
    // With the right phrase typed, the button is still disabled while the model is busy and comes
    // back with the next busyChanged.
    m_confirm->setEnabled(RiskPrompt::accepts(m_phrase->text()) && !m_model->busy());
}

void RiskSheet::submit()
{
    if (RiskPrompt::accepts(m_phrase->text()))
        m_model->confirmRisk(m_phrase->text());
}

// QDialog sends Escape here. The base version is not called, since it would hide the dialog.
void RiskSheet::reject()
{
    // Escape means Quit here; the sheet itself is never dismissed.
    Q_EMIT quitRequested();
}

void RiskSheet::closeEvent(QCloseEvent *event)
{
    // Closing means Quit as well. Ignoring alone would also refuse the close the
    // application asks for when it quits, and so cancel every quit while the
    // sheet is shown; the quit asked for here closes the other windows and ends
    // the application.
    event->ignore();
    Q_EMIT quitRequested();
}

void RiskSheet::showEvent(QShowEvent *event)
{
    // The base class does its own work for showing a dialog first, so the focus set afterwards is
    // the one that stays.
    QDialog::showEvent(event);
    m_phrase->setFocus();
    // A window manager may keep the focus on the main window that was mapped
    // with the sheet: ask for it again once the sheet is on screen.
    QTimer::singleShot(0, this, &RiskSheet::takeFocus);
}

void RiskSheet::takeFocus()
{
    // The timer set in showEvent() fires on a later turn of the event loop, when the sheet may
    // already be hidden again; a hidden sheet must not pull the focus to itself.
    if (!isVisible())
        return;
    raise();
    activateWindow();
    m_phrase->setFocus(Qt::ActiveWindowFocusReason);
}
