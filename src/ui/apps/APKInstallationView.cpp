/*
 * Lays out the install page as one column and keeps the choose button and the no-device hint in
 * step with the model. A click runs chooseAPK(), which asks for a file and passes it to the
 * model's prepareInstallation(); no result comes back to this page directly. The constructor
 * creates labels and buttons without text, and retranslate() fills them.
 */
#include "APKInstallationView.h"

#include "APKChoice.h"
#include "AppIcons.h"
#include "AppModel.h"
#include "AppNameOptions.h"
#include "HomeStyle.h"
#include "InstallOptionsPanel.h"
#include "Localized.h"
#include "MultiAPKInstallPanel.h"
#include "OfflineAPKAnalysisView.h"
#include "OperationOutput.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

APKInstallationView::APKInstallationView(AppModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_names(new AppNameOptions),
      m_title(new QLabel),
      m_subtitle(HomeStyle::hint()),
      m_choose(new QPushButton),
      m_options(new InstallOptionsPanel(model)),
      m_multi(new MultiAPKInstallPanel(model, model->transfer())),
      m_analysis(new OfflineAPKAnalysisView(model)),
      m_hint(HomeStyle::hint())
{
    setObjectName(QStringLiteral("APKInstallationView"));
    auto *icon = new QLabel;
    icon->setPixmap(AppIcons::icon(QStringLiteral("shippingbox")).pixmap(22, 22));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = HomeStyle::font(HomeStyle::Font::Title2, font());
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(icon);
    titleRow->addWidget(m_title, 1);

    m_subtitle->setObjectName(QStringLiteral("installSubtitle"));
    m_choose->setObjectName(QStringLiteral("chooseAPK"));
    m_choose->setDefault(true);
    connect(m_choose, &QPushButton::clicked, this, &APKInstallationView::chooseAPK);
    m_hint->setObjectName(QStringLiteral("noDeviceHint"));
    m_hint->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));

    // The widgets above were created without a parent. Adding them to this layout makes them
    // children of the page, which then deletes them.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    // Built without a model, so it offers only the switch and its caption.
    column->addWidget(m_names);
    column->addLayout(titleRow);
    column->addWidget(m_subtitle);
    column->addWidget(m_choose, 0, Qt::AlignLeft);
    column->addWidget(m_options);
    column->addWidget(m_multi);
    column->addWidget(m_analysis);
    column->addWidget(m_hint);
    column->addWidget(new OperationOutput(model));

    // updateState() reads everything again, whichever signal arrives, so it doesn't matter in
    // which order the model emits them.
    connect(m_model, &AppModel::busyChanged, this, &APKInstallationView::updateState);
    connect(m_model, &AppModel::devicesChanged, this, &APKInstallationView::updateState);
    connect(m_model, &AppModel::selectedChanged, this, &APKInstallationView::updateState);
    followLanguage(this, [this] { retranslate(); });
    updateState();
}

void APKInstallationView::retranslate()
{
    m_title->setText(L(QStringLiteral("Inspect an APK before installing")));
    m_subtitle->setText(L(QStringLiteral("Select an APK to inspect its minimum Android version, DPI declarations and "
                                         "resource densities, then compare them with the connected device.")));
    m_choose->setText(HomeStyle::noMnemonic(L(QStringLiteral("Choose APK…"))));
    m_hint->setText(L(QStringLiteral("You can inspect APK requirements now. Connect a device and check again before "
                                     "installing.")));
}

// Public, so it can be called without the button; the busy() test therefore has to be made here as
// well as in the button's enabled state.
void APKInstallationView::chooseAPK()
{
    // The check runs without a device too; only a running operation stops it.
    if (m_model->busy())
        return;
    // The check reads the device selected when the answer comes, and the sheet names it.
    APKChoice::askForOne(this, m_model, L(QStringLiteral("Choose APK…")), &AppModel::prepareInstallation);
}

// The button depends on busy() alone, since a file can be inspected without a device. With no
// device ready and nothing running, the button is enabled and the hint is visible.
void APKInstallationView::updateState()
{
    m_choose->setEnabled(!m_model->busy());
    m_hint->setVisible(!m_model->deviceReady());
}
