#include "DeviceShell.h"

#include "ADBError.h"
#include "AndroidPaths.h"
#include "TextParsing.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <array>

struct DeviceShell::Known {
    // Serial → whether its features list shell_v2.
    QHash<QString, bool> shellV2;
    // Advanced whenever the device list changes: a read begun before is not kept.
    quint64 epoch = 0;
};

namespace {

// `adb features` answers from what the server already knows of the device.
constexpr double featuresTimeout = 10.0;
constexpr qint64 featuresLimit = 64 * 1024;

// 128 random bits as hex: a line's output cannot know it beforehand.
QString freshToken()
{
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QString token;
    for (const quint32 word : words)
        token += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return token;
}

// Room the trailer takes beyond the line's own output: the token, a status of
// up to three digits, CR LF.
qint64 trailerRoom(const QString &token)
{
    return token.size() + 5;
}

bool listsShellV2(const QByteArray &features)
{
    QByteArray words = features;
    words.replace(',', ' ');
    const QList<QByteArray> list = words.simplified().split(' ');
    return list.contains(QByteArrayLiteral("shell_v2"));
}

// Whether the device lists shell_v2; none when its features could not be read.
QCoro::Task<std::optional<bool>> readShellV2(QString adb, std::optional<QString> serial, double timeout,
                                             CancelToken cancel)
{
    QStringList arguments;
    if (serial)
        arguments << QStringLiteral("-s") << *serial;
    arguments << QStringLiteral("features");
    const ADBEngine engine;
    try {
        const ADBEngine::Output output = co_await engine.runForOutput(
            adb, arguments, std::nullopt, std::min(timeout, featuresTimeout), featuresLimit, cancel);
        co_return listsShellV2(output.out);
    } catch (const ADBError &error) {
        if (error.isCancellation())
            throw;
    }
    co_return std::nullopt;
}

} // namespace

DeviceShell::DeviceShell() : m_known(std::make_shared<Known>()) {}

QString DeviceShell::unreportedMessage()
{
    return QStringLiteral("The command ended without reporting its exit status. Check the device connection.");
}

QString DeviceShell::withTrailer(const QString &line, const QString &token)
{
    return QStringLiteral("sh -c ") + AndroidPaths::quote(line) + QStringLiteral("; echo \"") + token
        + QStringLiteral("$?\"");
}

DeviceShell::Ending DeviceShell::splitTrailer(QByteArray out, const QByteArray &token)
{
    if (token.isEmpty())
        return {std::move(out), std::nullopt};
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // The echo writes "<token><status>\n"; a terminal makes the break CR LF.
    for (qsizetype at = out.lastIndexOf(token); at >= 0; at = at == 0 ? -1 : out.lastIndexOf(token, at - 1)) {
        qsizetype end = at + token.size();
        const qsizetype digitsStart = end;
        while (end < out.size() && end - digitsStart < 4 && isDigit(out.at(end)))
            ++end;
        const qsizetype digits = end - digitsStart;
        if (digits == 0 || digits > 3)
            continue;
        if (end < out.size() && out.at(end) == '\r')
            ++end;
        if (end >= out.size() || out.at(end) != '\n')
            continue;
        const int status = out.mid(digitsStart, digits).toInt();
        if (status > 255)
            continue;
        out.remove(at, end + 1 - at);
        return {std::move(out), status};
    }
    return {std::move(out), std::nullopt};
}

void DeviceShell::keepOnly(const QSet<QString> &ready)
{
    ++m_known->epoch;
    m_known->shellV2.removeIf([&](const auto &entry) { return !ready.contains(entry.key()); });
}

QCoro::Task<ADBEngine::Output> DeviceShell::run(QString adb, std::optional<QString> serial, QStringList arguments,
                                                std::optional<QString> input, double timeout,
                                                std::optional<qint64> maxOutputBytes, CancelToken cancel,
                                                ADBEngine::Use use, LineStatus lineStatus)
{
    return runShellLine(m_known, std::move(adb), std::move(serial), std::move(arguments), std::move(input), timeout,
                        maxOutputBytes, std::move(cancel), use, lineStatus);
}

QCoro::Task<ADBEngine::Output> DeviceShell::runShellLine(std::shared_ptr<Known> known, QString adb,
                                                         std::optional<QString> serial, QStringList arguments,
                                                         std::optional<QString> input, double timeout,
                                                         std::optional<qint64> maxOutputBytes, CancelToken cancel,
                                                         ADBEngine::Use use, LineStatus lineStatus)
{
    const ADBEngine engine;
    QStringList processArguments;
    if (serial)
        processArguments << QStringLiteral("-s") << *serial;
    // A bare "shell" is interactive: no line to report on.
    const bool shellLine = arguments.size() > 1 && arguments.first() == QLatin1String("shell");
    std::optional<bool> shellV2;
    if (shellLine && serial && known->shellV2.contains(*serial))
        shellV2 = known->shellV2.value(*serial);
    if (shellLine && !shellV2) {
        const quint64 epoch = known->epoch;
        shellV2 = co_await readShellV2(adb, serial, timeout, cancel);
        // Without a serial adb picks whichever device is there: nothing to keep.
        if (shellV2 && serial && known->epoch == epoch)
            known->shellV2.insert(*serial, *shellV2);
    }
    if (!shellLine || shellV2.value_or(false)) {
        ADBEngine::Output output = co_await engine.runForStatus(adb, processArguments + arguments, std::move(input),
                                                                timeout, maxOutputBytes, std::move(cancel), use);
        if (!shellLine || lineStatus == LineStatus::Failure)
            co_await ADBEngine::throwForStatus(output.status, output);
        co_return output;
    }

    // Features unknown (their read failed) count as none: the trailer works on every device.
    const QString token = freshToken();
    processArguments << QStringLiteral("shell")
                     << withTrailer(arguments.mid(1).join(QLatin1Char(' ')), token);
    std::optional<qint64> limit;
    if (maxOutputBytes)
        limit = *maxOutputBytes + trailerRoom(token);
    ADBEngine::Output output = co_await engine.runForStatus(adb, processArguments, std::move(input), timeout, limit,
                                                            std::move(cancel), use, trailerRoom(token));
    // The trailer's echo ends the line: any other status is adb's own failure.
    co_await ADBEngine::throwForStatus(output.status, output);
    Ending ending = splitTrailer(std::move(output.out), token.toLatin1());
    output.out = std::move(ending.out);
    if (output.stopped) {
        // Stopped at the ceiling, which the trailer's room passed: what came up
        // to the ceiling itself, never a piece of the token.
        if (output.out.size() > ADBEngine::shownCeiling) {
            output.out.truncate(ADBEngine::shownCeiling);
            TextParsing::dropCutCharacter(output.out);
        }
        co_return output;
    }
    if (maxOutputBytes && output.out.size() > *maxOutputBytes)
        throw ADBError(ADBEngine::tooLargeMessage(), ADBError::Kind::TooLarge);
    if (!ending.status)
        throw ADBError(unreportedMessage());
    output.status = *ending.status;
    if (lineStatus == LineStatus::Failure)
        co_await ADBEngine::throwForStatus(output.status, output);
    co_return output;
}
