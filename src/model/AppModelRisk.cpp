/*
 * Records that the user accepted the risk: once the phrase matches an open prompt, the choice is
 * stored first, then the prompt closes.
 */
#include "AppModel.h"

#include "AppSettings.h"

#include <QSettings>

void AppModel::confirmRisk(const QString &phrase)
{
    if (!RiskPrompt::accepts(phrase) || !m_riskPrompt || m_busy)
        return;
    QSettings &store = m_riskDefaults ? *m_riskDefaults : AppSettings::store();
    store.setValue(QStringLiteral("riskAcknowledged"), true);
    store.sync();
    setRiskAccepted(true);
    setRiskPrompt(std::nullopt);
    setStatus(QStringLiteral("I understand the risks"));
}
