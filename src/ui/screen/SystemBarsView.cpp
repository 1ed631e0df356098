/*
 * Collects choices for hiding the system bars and status icons, and sends them to the model after
 * a confirmation. Apply runs askToApply(), which remembers the selected device and opens a
 * question; a yes leads to confirm(), which checks that the device is still the same and ready
 * before calling changeSystemBars(). Restore skips the question. A new selection clears the
 * choices and closes an open question, so options picked for one device are not carried over to
 * another.
 */
#include "SystemBarsView.h"

#include "AdaptiveGrid.h"
#include "AppModel.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "Questions.h"
#include "SystemBarSnapshot.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

SystemBarsView::SystemBarsView(AppModel *model, QWidget *parent)
    : QGroupBox(parent),
      m_model(model),
      m_warning(HomeStyle::hint()),
      m_status(new QCheckBox),
      m_navigation(new QCheckBox),
      m_iconsHeading(new QLabel),
      m_caption(HomeStyle::hint()),
      m_apply(new QPushButton),
      m_restore(new QPushButton)
{
    setObjectName(QStringLiteral("systemBars"));
    m_status->setObjectName(QStringLiteral("hideStatus"));
    m_navigation->setObjectName(QStringLiteral("hideNavigation"));
    m_apply->setObjectName(QStringLiteral("applySystemBars"));
    m_restore->setObjectName(QStringLiteral("restoreSystemBars"));
    m_caption->setFont(HomeStyle::font(HomeStyle::Font::Caption, m_caption->font()));
    m_iconsHeading->setFont(HomeStyle::font(HomeStyle::Font::Headline, m_iconsHeading->font()));

    auto *grid = new AdaptiveGrid(130);
    QList<QWidget *> switches;
    // The icon name serves three purposes: key in m_icons, part of the object name, and source
    // text that retranslate() translates for the label.
    for (const QString &icon : SystemBars::managedIcons()) {
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("icon:") + icon);
        m_icons.insert(icon, box);
        switches.append(box);
    }
    grid->setWidgets(switches);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_apply);
    buttons->addWidget(m_restore);
    buttons->addStretch();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(12);
    column->addWidget(m_warning);
    column->addWidget(m_status);
    column->addWidget(m_navigation);
    column->addWidget(m_iconsHeading);
    column->addWidget(grid);
    column->addWidget(m_caption);
    column->addLayout(buttons);

    connect(m_apply, &QPushButton::clicked, this, &SystemBarsView::askToApply);
    // The last argument asks for a restore, so the current check boxes are not read and the other
    // arguments are just false and empty.
    connect(m_restore, &QPushButton::clicked, this, [this] { m_model->changeSystemBars(false, false, {}, true); });
    connect(m_model, &AppModel::devicesChanged, this, &SystemBarsView::updateEnabled);
    connect(m_model, &AppModel::busyChanged, this, &SystemBarsView::updateEnabled);
    // This signal needs more than updateEnabled(): selectionChanged() also resets the choices, and
    // calls updateEnabled() itself at the end.
    connect(m_model, &AppModel::selectedChanged, this, &SystemBarsView::selectionChanged);
    followLanguage(this, [this] { retranslate(); });
    updateEnabled();
}

void SystemBarsView::retranslate()
{
    setTitle(HomeStyle::noMnemonic(L(QStringLiteral("System Bars"))));
    m_warning->setText(L(QStringLiteral(
        "Experimental: some Android versions ignore these settings. Hiding navigation may remove Back, Home and "
        "Recents. Swipe from an edge to reveal controls; keep ADB connected to restore.")));
    m_status->setText(HomeStyle::noMnemonic(L(QStringLiteral("Hide status bar"))));
    m_navigation->setText(HomeStyle::noMnemonic(L(QStringLiteral("Hide navigation bar (Back / Home / Recents)"))));
    m_iconsHeading->setText(L(QStringLiteral("Hide status icons")));
    for (auto it = m_icons.cbegin(); it != m_icons.cend(); ++it)
        it.value()->setText(HomeStyle::noMnemonic(L(it.key())));
    m_caption->setText(L(QStringLiteral("These are requested options, not a live reading of the device. Original "
                                        "values are saved before the first change.")));
    m_apply->setText(HomeStyle::noMnemonic(L(QStringLiteral("Apply System Bars"))));
    m_restore->setText(HomeStyle::noMnemonic(L(QStringLiteral("Restore System Bars"))));
}

// Only the two buttons wait for a ready, idle device; the check boxes can be set at any time.
void SystemBarsView::updateEnabled()
{
    const bool enabled = m_model->deviceReady() && !m_model->busy();
    m_apply->setEnabled(enabled);
    m_restore->setEnabled(enabled);
}

QString SystemBarsView::deviceChangedMessage()
{
    return QStringLiteral("The selected device changed. Choose the system bar options again.");
}

void SystemBarsView::askToApply()
{
    // Allows one question at a time. A second one would overwrite m_target and m_confirmation
    // while the first was still open.
    if (m_confirmation)
        return;
    // Taken before asking, so that confirm() can compare it with the selection at the time of the
    // answer.
    m_target = m_model->selected();
    Questions::Question question;
    question.objectName = "systemBarsConfirmation";
    question.title = L(QStringLiteral("Apply System Bars"));
    question.text = L(QStringLiteral("Apply system bar changes to the selected device?"));
    question.confirm = L(QStringLiteral("Apply"));
    question.icon = QMessageBox::Question;
    // The answer comes through a callback, and the view may have been destroyed by then; the
    // guarded pointer turns null in that case.
    QPointer<SystemBarsView> self(this);
    m_confirmation = Questions::ask(this, question, [self](bool confirmed) {
        if (!self)
            return;
        // Cleared for either answer, since otherwise the check at the top of askToApply() would
        // block every later question.
        self->m_confirmation = nullptr;
        if (confirmed)
            self->confirm();
    });
}

// With nothing selected when the question was asked, m_target is empty and the change is refused
// with the same message as for a changed device.
void SystemBarsView::confirm()
{
    // The device the user confirmed for is the one that was selected when asked,
    // still ready; the options are those of this moment.
    if (!m_target || m_model->selected() != m_target || !m_model->deviceReady()) {
        m_model->setError(deviceChangedMessage());
        return;
    }
    // Holds the untranslated keys, not the labels, so the request does not depend on the language.
    // It stays empty if no icon is checked.
    QSet<QString> hidden;
    for (auto it = m_icons.cbegin(); it != m_icons.cend(); ++it) {
        if (it.value()->isChecked())
            hidden.insert(it.key());
    }
    m_model->changeSystemBars(m_status->isChecked(), m_navigation->isChecked(), hidden, false);
}

// m_confirmation is emptied before reject() is called, so code that runs while the box closes
// already finds no open question.
void SystemBarsView::selectionChanged()
{
    m_status->setChecked(false);
    m_navigation->setChecked(false);
    for (QCheckBox *box : std::as_const(m_icons))
        box->setChecked(false);
    // The options were for the device asked about: the question closes as cancelled.
    if (QMessageBox *box = std::exchange(m_confirmation, nullptr))
        box->reject();
    updateEnabled();
}
