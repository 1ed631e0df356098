// Stand-in for adb (or any other tool) in tests. Driven by a JSON scenario whose
// path is in NERAV_FAKE_ADB_SCENARIO; records every call (arguments and standard
// input, and on Linux the signal it gets when its parent ends) as one JSON line
// in NERAV_FAKE_ADB_LOG.
//
// Scenario: {"rules": [rule, ...], "fallback": rule}
// rule keys:
//   "args":       argument list to match; "*" matches any one argument, a final "**"
//                 matches any remaining arguments (also none)
//   "times":      the rule answers only its first N matching calls
//   "readStdin":  read standard input to its end and record it
//   "gate":       path; the answer (whatever the rule does) waits until it exists
//   "ignoreTerm": ignore SIGTERM
//   "termOut":    written to standard output when SIGTERM arrives
//   "steps":      [{"out": text, "err": text, "delayMs": n, "ttyOnly": bool, "gate": path,
//                 "mark": path}] written in order; a step with ttyOnly is skipped unless
//                 standard output is a terminal (adb prints transfer progress only to a
//                 terminal); a step with a gate waits until that file exists, one with
//                 a mark creates that file once written
// Every SIGTERM received is recorded as the file "<scenario>.term.<pid>".
//   "floodText", "floodCount": write floodText floodCount times, as fast as possible
//   "stdout", "stderr": written after the steps ("stdoutBase64" for binary output)
//   "delayMs":    sleep before exiting
//   "holdMs":     keep running this long after the output (-1: until killed)
//   "exit":       exit status (default 0); "signal": end by this signal instead
// Scenario keys beside the rules: "tree" (fake_adb_tree.cpp) and "legacy", a
// device without shell_v2 (fake_adb_legacy.cpp, which also answers `features`).
#include "fake_adb_legacy.h"
#include "fake_adb_state.h"
#include "fake_adb_modes.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <ctime>
#include <unistd.h>
#if defined(Q_OS_LINUX)
#include <sys/prctl.h>
#endif

// The device-tree mode (fake_adb_tree.cpp), for calls no rule answers.
int runDeviceTree(const QJsonObject &tree, int argc, char *argv[], const QString &scenarioPath);

namespace {

// Set up before the handler is installed; the handler makes only
// async-signal-safe calls.
char termRecordPath[4096];
char termText[1024];
size_t termTextSize = 0;
bool termIgnored = false;

void handleTerm(int)
{
    const int saved = errno;
    const int fd = ::open(termRecordPath, O_WRONLY | O_CREAT, 0600);
    if (fd >= 0)
        ::close(fd);
    if (termTextSize > 0) {
        [[maybe_unused]] const ssize_t written = ::write(1, termText, termTextSize);
    }
    if (!termIgnored) {
        // The usual end by SIGTERM, once this handler returns.
        ::signal(SIGTERM, SIG_DFL);
        ::raise(SIGTERM);
    }
    errno = saved;
}

void copyInto(char *target, size_t capacity, const QByteArray &bytes)
{
    const size_t size = std::min(capacity - 1, size_t(bytes.size()));
    std::memcpy(target, bytes.constData(), size);
    target[size] = '\0';
}

bool matches(const QJsonArray &pattern, const QStringList &arguments)
{
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QString element = pattern.at(i).toString();
        if (element == QLatin1String("**") && i == pattern.size() - 1)
            return true;
        if (i >= arguments.size())
            return false;
        if (element != QLatin1String("*") && element != arguments.at(i))
            return false;
    }
    return pattern.size() == arguments.size();
}

// Counts the calls a limited rule has answered, across processes.
int takeTurn(const QString &scenarioPath, int ruleIndex)
{
    const QByteArray path = (scenarioPath + QStringLiteral(".count.%1").arg(ruleIndex)).toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
    if (fd < 0)
        return 0;
    ::flock(fd, LOCK_EX);
    char buffer[32] = {};
    const ssize_t got = ::read(fd, buffer, sizeof(buffer) - 1);
    const int count = got > 0 ? std::atoi(buffer) : 0;
    const QByteArray next = QByteArray::number(count + 1);
    ::lseek(fd, 0, SEEK_SET);
    ::ftruncate(fd, 0);
    fakeAdbWrite(fd, next);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return count;
}

QByteArray readStdin()
{
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(0, buffer, sizeof(buffer));
        if (got <= 0)
            break;
        data.append(buffer, got);
    }
    return data;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    const QString scenarioPath = qEnvironmentVariable("NERAV_FAKE_ADB_SCENARIO");
    QString logPath = qEnvironmentVariable("NERAV_FAKE_ADB_LOG");
    if (logPath.isEmpty() && !scenarioPath.isEmpty())
        logPath = scenarioPath + QStringLiteral(".calls");

    QJsonObject scenario;
    QFile file(scenarioPath);
    if (file.open(QIODevice::ReadOnly))
        scenario = QJsonDocument::fromJson(file.readAll()).object();

    if (const auto status = fakeAdbFeatures(scenario, arguments, scenarioPath))
        return *status;
    const bool legacy = scenario.value(QStringLiteral("legacy")).toBool();
    const FakeAdbLegacyLine legacyLine = legacy ? fakeAdbLegacyLine(arguments) : FakeAdbLegacyLine();
    const auto ruleMatches = [&](const QJsonArray &pattern) {
        if (matches(pattern, arguments))
            return true;
        const QList<QStringList> alternatives = legacyLine.alternatives();
        return std::any_of(alternatives.cbegin(), alternatives.cend(),
                           [&](const QStringList &alternative) { return matches(pattern, alternative); });
    };

    QJsonObject rule;
    bool found = false;
    const QJsonArray rules = scenario.value(QStringLiteral("rules")).toArray();
    for (qsizetype i = 0; i < rules.size() && !found; ++i) {
        const QJsonObject candidate = rules.at(i).toObject();
        if (!ruleMatches(candidate.value(QStringLiteral("args")).toArray()))
            continue;
        if (candidate.contains(QStringLiteral("times"))
            && takeTurn(scenarioPath, int(i)) >= candidate.value(QStringLiteral("times")).toInt())
            continue;
        rule = candidate;
        found = true;
    }
    if (!found) {
        rule = scenario.contains(QStringLiteral("fallback"))
            ? scenario.value(QStringLiteral("fallback")).toObject()
            : QJsonObject{{QStringLiteral("stderr"), QStringLiteral("fake adb: no rule for this command\n")},
                          {QStringLiteral("exit"), 1}};
    }

    copyInto(termRecordPath, sizeof termRecordPath,
             QFile::encodeName(scenarioPath + QStringLiteral(".term.%1").arg(::getpid())));
    const QByteArray termOut = rule.value(QStringLiteral("termOut")).toString().toUtf8();
    copyInto(termText, sizeof termText, termOut);
    termTextSize = std::strlen(termText);
    termIgnored = rule.value(QStringLiteral("ignoreTerm")).toBool();
    if (!scenarioPath.isEmpty()) {
        struct sigaction action = {};
        action.sa_handler = handleTerm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
    } else if (termIgnored) {
        ::signal(SIGTERM, SIG_IGN);
    }
    fakeAdbPrepareModes(rule);  // fake_adb_modes.cpp

    QByteArray input;
    const bool readInput = rule.value(QStringLiteral("readStdin")).toBool();
    if (readInput)
        input = readStdin();

    if (!logPath.isEmpty()) {
        QJsonObject call{{QStringLiteral("args"), QJsonArray::fromStringList(arguments)},
                         {QStringLiteral("pid"), qint64(::getpid())}};
#if defined(Q_OS_LINUX)
        int deathSignal = 0;
        ::prctl(PR_GET_PDEATHSIG, &deathSignal);
        call.insert(QStringLiteral("deathSignal"), deathSignal);
#endif
        // What it was started with: the soft limit on open files, and whether
        // SIGXFSZ is ignored.
        struct rlimit files {};
        ::getrlimit(RLIMIT_NOFILE, &files);
        call.insert(QStringLiteral("openFiles"), qint64(files.rlim_cur));
        struct sigaction fileSize {};
        ::sigaction(SIGXFSZ, nullptr, &fileSize);
        call.insert(QStringLiteral("fileSizeSignalIgnored"), fileSize.sa_handler == SIG_IGN);
        if (readInput)
            call.insert(QStringLiteral("stdin"), QString::fromUtf8(input));
        QJsonArray argvBytes;
        for (int i = 1; i < argc; ++i)
            argvBytes.append(QString::fromLatin1(QByteArray(argv[i]).toBase64()));
        call.insert(QStringLiteral("argv64"), argvBytes);
        const QByteArray line = QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n';
        const int fd = ::open(logPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            fakeAdbWrite(fd, line);
            ::close(fd);
        }
    }

    const QString gate = rule.value(QStringLiteral("gate")).toString();
    while (!gate.isEmpty() && !QFile::exists(gate))
        fakeAdbSleepMs(5);

    if (!found && scenario.contains(QStringLiteral("tree"))) {
        QJsonObject tree = scenario.value(QStringLiteral("tree")).toObject();
        tree.insert(QStringLiteral("legacy"), legacy);
        return runDeviceTree(tree, argc, argv, scenarioPath);
    }
    // A device without shell_v2 says everything on standard output.
    if (legacyLine.shell)
        ::dup2(1, 2);
    // Extra modes (fake_adb_modes.cpp).
    fakeAdbRecordContext(rule, scenarioPath);
    QStringList modeArguments = arguments;
    if (legacyLine.shell && !legacyLine.token.isEmpty())
        modeArguments = legacyLine.prefix + QStringList{legacyLine.emulated()};
    if (const auto status = fakeAdbRunModes(rule, modeArguments))
        return *status;

    const bool terminal = ::isatty(1);
    for (const auto &stepValue : rule.value(QStringLiteral("steps")).toArray()) {
        const QJsonObject step = stepValue.toObject();
        const QString gate = step.value(QStringLiteral("gate")).toString();
        while (!gate.isEmpty() && !QFile::exists(gate))
            fakeAdbSleepMs(5);
        fakeAdbSleepMs(step.value(QStringLiteral("delayMs")).toInteger());
        if (step.value(QStringLiteral("ttyOnly")).toBool() && !terminal)
            continue;
        fakeAdbWrite(1, step.value(QStringLiteral("out")).toString().toUtf8());
        fakeAdbWrite(2, step.value(QStringLiteral("err")).toString().toUtf8());
        const QString mark = step.value(QStringLiteral("mark")).toString();
        if (!mark.isEmpty()) {
            QFile marker(mark);
            marker.open(QIODevice::WriteOnly);
        }
    }

    const qint64 floodCount = rule.value(QStringLiteral("floodCount")).toInteger();
    if (floodCount > 0) {
        const QByteArray text = rule.value(QStringLiteral("floodText")).toString().toUtf8();
        QByteArray block;
        const qint64 perBlock = std::max<qint64>(1, 65536 / std::max<qsizetype>(1, text.size()));
        for (qint64 i = 0; i < perBlock; ++i)
            block += text;
        qint64 remaining = floodCount;
        while (remaining >= perBlock) {
            fakeAdbWrite(1, block);
            remaining -= perBlock;
        }
        for (qint64 i = 0; i < remaining; ++i)
            fakeAdbWrite(1, text);
    }

    QByteArray stateOut;
    if (!fakeAdbState(rule, arguments, scenarioPath, stateOut))
        return 1;
    fakeAdbWrite(1, stateOut);
    fakeAdbWrite(1, rule.value(QStringLiteral("stdout")).toString().toUtf8());
    fakeAdbWrite(1, QByteArray::fromBase64(rule.value(QStringLiteral("stdoutBase64")).toString().toLatin1()));
    fakeAdbWrite(2, rule.value(QStringLiteral("stderr")).toString().toUtf8());

    fakeAdbSleepMs(rule.value(QStringLiteral("delayMs")).toInteger());
    const qint64 hold = rule.value(QStringLiteral("holdMs")).toInteger();
    if (hold < 0) {
        for (;;)
            ::pause();
    }
    fakeAdbSleepMs(hold);

    if (rule.contains(QStringLiteral("signal"))) {
        const int signalNumber = rule.value(QStringLiteral("signal")).toInt();
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
    }
    const int status = rule.value(QStringLiteral("exit")).toInt();
    if (!legacyLine.shell)
        return status;
    if (!legacyLine.token.isEmpty())
        fakeAdbWrite(1, legacyLine.token.toUtf8() + QByteArray::number(status) + '\n');
    return 0;
}
