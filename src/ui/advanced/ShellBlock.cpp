/*
 * Edits one shell command line and hands it to the model on a click. The editor's text is written
 * to ContentState at each change and read back when a block is built, so a half-typed command
 * outlives the widget. The button's state is worked out anew by updateEnabled whenever the text or
 * one of the watched model states changes.
 */
#include "ShellBlock.h"

#include "AppModel.h"
#include "ContentState.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "ShellBookmarksPanel.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ShellBlock::ShellBlock(AppModel *model, ContentState *state, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_state(state),
      m_hint(HomeStyle::hint()),
      m_editor(new QPlainTextEdit),
      m_run(new QPushButton)
{
    setObjectName(QStringLiteral("ShellBlock"));
    m_editor->setObjectName(QStringLiteral("shellEditor"));
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setFixedHeight(100);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(128, 128, 128, 0.35); }"));
    // Filled in before textChanged is connected, so restoring the draft does not write it back to
    // the state or run updateEnabled early.
    m_editor->setPlainText(m_state->shell);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        m_state->shell = m_editor->toPlainText();
        updateEnabled();
    });

    m_run->setObjectName(QStringLiteral("runCommand"));
    // The command line goes to the device exactly as typed.
    connect(m_run, &QPushButton::clicked, this, [this] { m_model->requestShell(m_editor->toPlainText()); });
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_run);
    buttons->addStretch();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_hint);
    // The bookmarks panel runs its commands through the model itself; it neither reads nor fills
    // the editor below it.
    column->addWidget(new ShellBookmarksPanel(m_model, m_model->shellTools()));
    column->addWidget(m_editor);
    column->addLayout(buttons);

    connect(m_model, &AppModel::devicesChanged, this, &ShellBlock::updateEnabled);
    connect(m_model, &AppModel::selectedChanged, this, &ShellBlock::updateEnabled);
    connect(m_model, &AppModel::busyChanged, this, &ShellBlock::updateEnabled);
    connect(m_model, &AppModel::riskAcceptedChanged, this, &ShellBlock::updateEnabled);
    followLanguage(this, [this] { retranslate(); });
    updateEnabled();
}

void ShellBlock::retranslate()
{
    m_hint->setText(L(QStringLiteral("Commands run on the selected Android device, with pipes and redirection "
                                     "supported. Each command runs once with a 60-second timeout. This is not an "
                                     "interactive terminal.")));
    m_run->setText(HomeStyle::noMnemonic(L(QStringLiteral("Run Command"))));
}

void ShellBlock::updateEnabled()
{
    // All four conditions must hold. The text is not trimmed, so a single space counts as a
    // command, in keeping with sending exactly what was typed. A new condition here also needs its
    // change signal connected in the constructor, or the button goes stale.
    m_run->setEnabled(m_model->deviceReady() && !m_model->busy() && !m_editor->toPlainText().isEmpty()
                      && m_model->shellAccepted());
}
