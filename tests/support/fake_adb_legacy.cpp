// Device features and devices without shell_v2 for the stand-in adb.
//
// adb reports a device shell line's exit status only when the device's features
// list shell_v2; without it (Android 6 and older) the line's error output is
// merged into its standard output and adb exits 0. The app then sends the line
// as `sh -c '<line>'; echo "<token>$?"`. In "legacy" scenarios:
//   - a scripted rule matches the call as sent, or the line inside the trailer
//     (as one word or as its blank-separated words); its stderr goes to stdout,
//     its exit status is printed after the token when the line came with one,
//     and the stand-in exits 0;
//   - the device tree runs the line as sent in its shell, error output merged,
//     and exits 0 whatever the shell's end.
// `features` is answered here by default in every scenario (see the header).
#include "fake_adb_legacy.h"
#include "fake_adb_modes.h"

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool namesFeatures(const QJsonObject &scenario)
{
    for (const auto &rule : scenario.value(QStringLiteral("rules")).toArray()) {
        if (rule.toObject().value(QStringLiteral("args")).toArray().contains(QStringLiteral("features")))
            return true;
    }
    return false;
}

// The words of one quoted shell word made of '...' and "..." parts (what the
// app's quoting writes), from `at`; `at` is left after it.
std::optional<QString> quotedWord(const QString &text, qsizetype &at)
{
    QString word;
    bool any = false;
    while (at < text.size() && (text.at(at) == QLatin1Char('\'') || text.at(at) == QLatin1Char('"'))) {
        const qsizetype close = text.indexOf(text.at(at), at + 1);
        if (close < 0)
            return std::nullopt;
        word += text.mid(at + 1, close - at - 1);
        at = close + 1;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return word;
}

} // namespace

std::optional<int> fakeAdbFeatures(const QJsonObject &scenario, const QStringList &arguments,
                                   const QString &scenarioPath)
{
    QString serial;
    if (arguments == QStringList{QStringLiteral("features")}) {
    } else if (arguments.size() == 3 && arguments.at(0) == QLatin1String("-s")
               && arguments.at(2) == QLatin1String("features")) {
        serial = arguments.at(1);
    } else {
        return std::nullopt;
    }
    if (namesFeatures(scenario))
        return std::nullopt;
    const int log = ::open(QFile::encodeName(scenarioPath + QStringLiteral(".features")).constData(),
                           O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
        fakeAdbWrite(log, serial.toUtf8() + '\n');
        ::close(log);
    }
    struct stat info;
    if (::lstat(QFile::encodeName(scenarioPath + QStringLiteral(".gone")).constData(), &info) == 0) {
        fakeAdbWrite(2, "adb: device '" + serial.toUtf8() + "' not found\n");
        return 1;
    }
    const bool legacy = scenario.value(QStringLiteral("legacy")).toBool();
    fakeAdbWrite(1, legacy ? QByteArray("fixed_push_mkdir\n")
                           : QByteArray("shell_v2\ncmd\nstat_v2\nls_v2\nfixed_push_mkdir\napex\nabb\n"));
    return 0;
}

FakeAdbLegacyLine fakeAdbLegacyLine(const QStringList &arguments)
{
    FakeAdbLegacyLine result;
    qsizetype at = 0;
    while (at + 1 < arguments.size() && (arguments.at(at) == QLatin1String("-s") || arguments.at(at) == QLatin1String("-t")))
        at += 2;
    if (at + 1 >= arguments.size() || arguments.at(at) != QLatin1String("shell"))
        return result;
    result.shell = true;
    result.prefix = arguments.mid(0, at + 1);
    const QStringList words = arguments.mid(at + 1);
    result.line = words.join(QLatin1Char(' '));
    if (words.size() != 1)
        return result;
    const QString &sent = words.first();
    const QString head = QStringLiteral("sh -c ");
    if (!sent.startsWith(head))
        return result;
    qsizetype position = head.size();
    const auto line = quotedWord(sent, position);
    static const QRegularExpression trailer(QStringLiteral(R"(^; echo "([0-9A-Za-z]+)\$\?"$)"));
    const QRegularExpressionMatch match = trailer.match(QStringView(sent).mid(position));
    if (!line || !match.hasMatch())
        return result;
    result.line = *line;
    result.token = match.captured(1);
    return result;
}

QList<QStringList> FakeAdbLegacyLine::alternatives() const
{
    if (!shell)
        return {};
    return {prefix + QStringList{line}, prefix + line.split(QLatin1Char(' '))};
}

QString FakeAdbLegacyLine::emulated() const
{
    return QStringLiteral("(\n") + line + QStringLiteral("\n); echo \"") + token + QStringLiteral("$?\"");
}
