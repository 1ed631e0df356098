/*
 * Settles which port the adb server is on, supplies the argument lists that start, stop and
 * restart it, and turns adb and lsof text into findings. The port ties the steps together:
 * listenerArguments() puts it in the query, listeningProcesses() filters the query's output by it,
 * and portStatus() words the outcome. Nothing here launches a process or keeps state, so the
 * caller runs the commands and passes their text back in.
 */
#include "ADBServerTools.h"

#include "TextParsing.h"

#include <algorithm>

namespace {

// ":<port>" not followed by a further digit, so 5037 does not match 50370.
bool mentionsPort(QStringView line, const QString &needle)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = line.indexOf(needle, from);
        if (at < 0)
            return false;
        const qsizetype after = at + needle.size();
        if (after >= line.size() || !line[after].isDigit())
            return true;
        // A hit inside a longer number does not settle the line, since the exact port may follow,
        // as in ":50370->:5037". The search therefore resumes just past the rejected hit.
        from = at + 1;
    }
}

} // namespace

int ADBServerTools::serverPort()
{
    const QString value = qEnvironmentVariable(portVariable);
    // Digits only: adb itself refuses anything else, and a sign or a blank
    // would name a port adb never listens on.
    const bool digits = !value.isEmpty() && value.size() <= 5
        && std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // At most five digits reach toInt(), so it cannot overflow: "99999" converts and then fails
    // the range check, giving the default, while "05037" gives 5037.
    const int port = digits ? value.toInt() : 0;
    return port >= 1 && port <= 65535 ? port : defaultPort;
}

QList<QStringList> ADBServerTools::startCommands()
{
    return {{QStringLiteral("start-server")}, {QStringLiteral("version")}};
}

QList<QStringList> ADBServerTools::stopCommands()
{
    return {{QStringLiteral("kill-server")}};
}

QList<QStringList> ADBServerTools::restartCommands()
{
    // The order matters: start-server leaves a running server alone, so the old one has to be
    // stopped first.
    return {{QStringLiteral("kill-server")}, {QStringLiteral("start-server")}, {QStringLiteral("version")}};
}

QStringList ADBServerTools::listenerArguments(int port)
{
    // -P keeps ports numeric. With a service name in place of the number, the ":<port>" search in
    // listeningProcesses() would find nothing.
    return {QStringLiteral("-nP"), QStringLiteral("-iTCP:%1").arg(port), QStringLiteral("-sTCP:LISTEN")};
}

QStringList ADBServerTools::listeningProcesses(const QString &text, int port)
{
    QStringList listeners;
    const QList<QStringView> lines = TextParsing::lines(text);
    const QString needle = QStringLiteral(":%1").arg(port);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QStringView> tokens = TextParsing::tokens(lines[i]);
        // The size check also makes tokens[0] and tokens[1] below valid.
        if (tokens.size() < 8 || !mentionsPort(lines[i], needle))
            continue;
        const bool listening = std::any_of(tokens.begin(), tokens.end(), [](QStringView token) {
            return token == QLatin1String("LISTEN") || token == QLatin1String("(LISTEN)");
        });
        if (listening)
            listeners << tokens[0].toString() + QStringLiteral(" (pid ") + tokens[1].toString() + QLatin1Char(')');
    }
    return listeners;
}

std::optional<QString> ADBServerTools::version(const QString &from)
{
    for (const QStringView line : TextParsing::lines(from)) {
        if (!line.contains(QLatin1String("Android Debug Bridge version")))
            continue;
        const QList<QStringView> tokens = TextParsing::tokens(line);
        // The matched words guarantee at least one token, so last() is valid: "Android Debug
        // Bridge version 1.0.41" gives "1.0.41".
        return tokens.last().toString();
    }
    return std::nullopt;
}

std::optional<QString> ADBServerTools::executablePath(const QString &from)
{
    const QLatin1String prefix("Installed as ");
    for (const QStringView line : TextParsing::lines(from)) {
        if (line.startsWith(prefix))
            return TextParsing::trimBlanks(line.mid(prefix.size())).toString();
    }
    return std::nullopt;
}

Message ADBServerTools::portStatus(const QStringList &listeners, int port)
{
    if (listeners.isEmpty())
        return Message::filled(QStringLiteral("Nothing is listening on port {0}."), {QString::number(port)});
    // The listeners are lsof's own words.
    return Message::filled(QStringLiteral("Port {0} listeners: {1}"),
                           {QString::number(port), listeners.join(QStringLiteral(", "))});
}

Message ADBServerTools::lsofUnavailableStatus(int port)
{
    return Message::filled(QStringLiteral("Could not run lsof to check port {0}."), {QString::number(port)});
}
