#include "DeviceShell.h"

#include "ADBError.h"
#include "AndroidPaths.h"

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

DeviceShell::Ending DeviceShell::splitTrailer(const QByteArray &out, const QByteArray &token)
{
    const Ending unreported{out, std::nullopt};
    if (token.isEmpty() || !out.endsWith('\n'))
        return unreported;
    qsizetype end = out.size() - 1;
    if (end > 0 && out.at(end - 1) == '\r')
        --end;
    const qsizetype lineStart = end == 0 ? 0 : out.lastIndexOf('\n', end - 1) + 1;
    const QByteArrayView last = QByteArrayView(out).sliced(lineStart, end - lineStart);
    const qsizetype at = last.lastIndexOf(token);
    if (at < 0)
        return unreported;
    const QByteArrayView digits = last.sliced(at + token.size());
    if (digits.isEmpty() || digits.size() > 3
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return unreported;
    const int status = digits.toInt();
    if (status > 255)
        return unreported;
    return {out.left(lineStart + at), status};
}

void DeviceShell::keepOnly(const QSet<QString> &ready)
{
    ++m_known->epoch;
    m_known->shellV2.removeIf([&](const auto &entry) { return !ready.contains(entry.key()); });
}

QCoro::Task<ADBEngine::Output> DeviceShell::run(QString adb, std::optional<QString> serial, QStringList arguments,
                                                std::optional<QString> input, double timeout,
                                                std::optional<qint64> maxOutputBytes, CancelToken cancel,
                                                ADBEngine::Use use)
{
    return runShellLine(m_known, std::move(adb), std::move(serial), std::move(arguments), std::move(input), timeout,
                        maxOutputBytes, std::move(cancel), use);
}

QCoro::Task<ADBEngine::Output> DeviceShell::runShellLine(std::shared_ptr<Known> known, QString adb,
                                                         std::optional<QString> serial, QStringList arguments,
                                                         std::optional<QString> input, double timeout,
                                                         std::optional<qint64> maxOutputBytes, CancelToken cancel,
                                                         ADBEngine::Use use)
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
        co_return co_await engine.runForOutput(adb, processArguments + arguments, std::move(input), timeout,
                                               maxOutputBytes, std::move(cancel), use);
    }

    // Features unknown (their read failed) count as none: the trailer works on every device.
    const QString token = freshToken();
    processArguments << QStringLiteral("shell")
                     << withTrailer(arguments.mid(1).join(QLatin1Char(' ')), token);
    std::optional<qint64> limit;
    if (maxOutputBytes)
        limit = *maxOutputBytes + trailerRoom(token);
    ADBEngine::Output output =
        co_await engine.runForOutput(adb, processArguments, std::move(input), timeout, limit, std::move(cancel), use);
    if (output.stopped)
        co_return output;
    const Ending ending = splitTrailer(output.out, token.toLatin1());
    output.out = ending.out;
    if (maxOutputBytes && output.out.size() > *maxOutputBytes)
        throw ADBError(ADBEngine::tooLargeMessage(), ADBError::Kind::TooLarge);
    if (!ending.status)
        throw ADBError(unreportedMessage());
    ADBEngine::throwForStatus(*ending.status, output);
    co_return output;
}
