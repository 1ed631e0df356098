/*
 * Binds four check boxes to the install options in the model and keeps no copy of them here. A
 * click runs store(), which hands all four states to the model; when the model reports a change,
 * refresh() sets the boxes, the command line and the summary from it. refresh() silences the boxes
 * while it sets them, so the circle ends there.
 */
#include "InstallOptionsPanel.h"

#include "AppModel.h"
#include "HomeStyle.h"
#include "Localized.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

InstallOptionsPanel::InstallOptionsPanel(AppModel *model, QWidget *parent)
    : QGroupBox(parent),
      m_model(model),
      m_replace(new QCheckBox),
      m_grant(new QCheckBox),
      m_downgrade(new QCheckBox),
      m_test(new QCheckBox),
      m_preview(new QLabel),
      m_summary(HomeStyle::hint()),
      m_caption(HomeStyle::hint())
{
    setObjectName(QStringLiteral("InstallOptionsPanel"));
    m_replace->setObjectName(QStringLiteral("optionReplace"));
    m_grant->setObjectName(QStringLiteral("optionGrant"));
    m_downgrade->setObjectName(QStringLiteral("optionDowngrade"));
    m_test->setObjectName(QStringLiteral("optionTest"));
    // The command is shown as adb takes it, never translated.
    m_preview->setObjectName(QStringLiteral("installCommandPreview"));
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setFont(HomeStyle::monospaced(HomeStyle::Font::Caption));
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_summary->setObjectName(QStringLiteral("installOptionsSummary"));
    m_summary->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    m_caption->setFont(HomeStyle::font(HomeStyle::Font::SmallCaption, font()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);
    for (QCheckBox *option : {m_replace, m_grant, m_downgrade, m_test}) {
        column->addWidget(option);
        connect(option, &QCheckBox::toggled, this, &InstallOptionsPanel::store);
    }
    column->addWidget(m_preview);
    column->addWidget(m_summary);
    column->addWidget(m_caption);

    connect(m_model, &AppModel::installOptionsChanged, this, &InstallOptionsPanel::refresh);
    // The summary is set in refresh() and not in retranslate(), so a language change has to run
    // both.
    followLanguage(this, [this] {
        retranslate();
        refresh();
    });
}

// The flags -r and -t, for example, give "adb install -r -t" followed by the placeholder for the
// file.
QString InstallOptionsPanel::preview(const QStringList &flags)
{
    return QStringLiteral("adb install ") + flags.join(QLatin1Char(' ')) + QStringLiteral(" <apk>");
}

void InstallOptionsPanel::retranslate()
{
    setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Install Options"))));
    m_replace->setText(HomeStyle::noMnemonic(L(QStringLiteral("Replace existing app (-r)"))));
    m_grant->setText(HomeStyle::noMnemonic(L(QStringLiteral("Grant all permissions (-g)"))));
    m_downgrade->setText(HomeStyle::noMnemonic(L(QStringLiteral("Allow version downgrade (-d)"))));
    m_test->setText(HomeStyle::noMnemonic(L(QStringLiteral("Allow test packages (-t)"))));
    m_caption->setText(L(QStringLiteral("Options apply to single and batch installs. Downgrades are rejected by the "
                                        "device unless Allow version downgrade is enabled.")));
}

void InstallOptionsPanel::refresh()
{
    const InstallOptions &options = m_model->installOptions();
    // Pairs each box with its field. A new option has to be added here, in store() and in the
    // constructor's loop.
    const std::pair<QCheckBox *, bool> states[] = {{m_replace, options.replaceExisting},
                                                   {m_grant, options.grantPermissions},
                                                   {m_downgrade, options.allowDowngrade},
                                                   {m_test, options.allowTestPackages}};
    for (const auto &[option, on] : states) {
        // Without the blocker, the first box that changes would run store() while later boxes
        // still show their old states. Going from all off to replace and grant on, store() would
        // run with grant still off and write that to the model.
        const QSignalBlocker quiet(option);
        option->setChecked(on);
    }
    m_preview->setText(preview(options.flags()));
    m_summary->setText(options.summary());
}

// Sends the four states together in a fresh InstallOptions, so a field not set here would go back
// to its default with each click.
void InstallOptionsPanel::store()
{
    InstallOptions options;
    options.replaceExisting = m_replace->isChecked();
    options.grantPermissions = m_grant->isChecked();
    options.allowDowngrade = m_downgrade->isChecked();
    options.allowTestPackages = m_test->isChecked();
    m_model->setInstallOptions(options);
}
