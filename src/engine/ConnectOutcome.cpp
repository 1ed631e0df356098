/*
 * Decides from the wording of a finished connect or pair run whether to throw; any other command
 * returns before its output is decoded.
 */
#include "ConnectOutcome.h"

#include "ADBError.h"
#include "TextParsing.h"

void ConnectOutcome::check(const QStringList &arguments, const ADBEngine::Output &output)
{
    // An empty list gives an empty string here and so returns unchecked.
    const QString command = arguments.value(0);
    if (command != QLatin1String("connect") && command != QLatin1String("pair"))
        return;
    const QString words = TextParsing::decodeUtf8(output.out) + output.errText;
    const QString lowered = words.toLower();
    if (lowered.contains(QLatin1String("failed")) || lowered.contains(QLatin1String("cannot"))
        || lowered.contains(QLatin1String("error:")))
        throw ADBError::toolOutput(words);
}
