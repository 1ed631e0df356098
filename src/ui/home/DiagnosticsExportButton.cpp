/*
 * Starts the model's diagnostics export on a click, and follows the model's risk and busy signals
 * to decide whether it can be clicked.
 */
#include "DiagnosticsExportButton.h"

#include "AppIcons.h"
#include "AppModel.h"
#include "HomeStyle.h"
#include "Localized.h"

DiagnosticsExportButton::DiagnosticsExportButton(AppModel *model, QWidget *parent)
    : QPushButton(parent), m_model(model)
{
    setObjectName(QStringLiteral("DiagnosticsExportButton"));
    setIcon(AppIcons::icon(QStringLiteral("square.and.arrow.up.on.square")));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, m_model, &AppModel::exportDiagnostics);
    connect(m_model, &AppModel::riskAcceptedChanged, this, &DiagnosticsExportButton::updateEnabled);
    connect(m_model, &AppModel::busyChanged, this, &DiagnosticsExportButton::updateEnabled);
    followLanguage(this,
                   [this] { setText(HomeStyle::noMnemonic(L(QStringLiteral("Export Diagnostics Package…")))); });
    // The signals cover later changes only, so the starting state is set here. updateEnabled()
    // reads both conditions afresh, whichever signal arrived.
    updateEnabled();
}

void DiagnosticsExportButton::updateEnabled()
{
    setEnabled(m_model->riskAccepted() && !m_model->busy());
}
