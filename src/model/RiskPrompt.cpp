/*
 * Supplies the English source wording of the risk prompt and checks the typed answer; only the
 * required phrase is translated here, at each call.
 */
#include "RiskPrompt.h"

#include "AppLanguage.h"

QString RiskPrompt::title()
{
    return QStringLiteral("Welcome to Nerav ADB: acknowledge the risks");
}

QString RiskPrompt::details()
{
    return QStringLiteral("Your acknowledgment is saved on this computer.");
}

QString RiskPrompt::buttonTitle()
{
    return QStringLiteral("Acknowledge and Continue");
}

QString RiskPrompt::notice()
{
    return QStringLiteral("This is beta software and may be unstable.\n"
                          "Use app disabling with care.\n"
                          "Nerav is not responsible for device problems caused by Shell commands or disabling apps.");
}

QString RiskPrompt::requiredPhrase()
{
    return AppLanguage::text(QStringLiteral("I understand the risks"), AppLanguage::identifier());
}

bool RiskPrompt::accepts(const QString &typed)
{
    // The phrase is looked up again for each check, so changing the interface language while the
    // prompt is open changes which answer matches.
    return typed == requiredPhrase();
}
