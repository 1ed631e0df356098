#include "fake_adb_modes.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstring>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The device's side of the display and settings commands. State folder:
//   physical_size, override_size, physical_density, override_density: values
//   user: the current Android user (0 when missing)
//   crlf: lines end in CR LF, as through a terminal
//   nostick.size, nostick.density, nostick.<namespace>.<key>: writes are ignored
//   settings/<namespace>/<key>: a setting's value (missing: "null")
// and of the device reads: getprop (what `getprop` prints; `getprop NAME` the
// value of its "[NAME]: [value]" line), meminfo (/proc/meminfo), df (what `df`
// prints), dumpsys.<service>; a missing file prints nothing. Old devices' tools:
//   df.toolbox: df reads its options as paths (Android 5 and older): "-k: No
//     such file or directory" for each, what df prints for the rest, exit 1
//   dumpsys.<service>.fails: that service cannot be found, exit 1
//   wm.missing: there is no wm (Android 4.2 and older), exit 127
const char *prelude = R"SH(
getprop() {
  if [ $# -eq 0 ]; then command cat "$S/getprop" 2>/dev/null; return 0; fi
  command sed -n "s/^\[$1\]: \[\(.*\)\]\$/\1/p" "$S/getprop" 2>/dev/null | command tail -n 1
  return 0
}
cat() { if [ "$1" = /proc/meminfo ]; then command cat "$S/meminfo" 2>/dev/null; else command cat "$@"; fi; }
df() {
  if [ ! -e "$S/df.toolbox" ]; then command cat "$S/df" 2>/dev/null; return 0; fi
  _status=0
  for _path in "$@"; do
    case "$_path" in
      -*) echo "$_path: No such file or directory" >&2; _status=1 ;;
      *) command cat "$S/df" 2>/dev/null ;;
    esac
  done
  return $_status
}
dumpsys() {
  if [ -e "$S/dumpsys.$1.fails" ]; then echo "Can't find service: $1" >&2; return 1; fi
  command cat "$S/dumpsys.$1" 2>/dev/null; return 0
}
_line() { if [ -e "$S/crlf" ]; then printf '%s\r\n' "$1"; else printf '%s\n' "$1"; fi; }
wm() {
  if [ -e "$S/wm.missing" ]; then echo "/system/bin/sh: wm: not found" >&2; return 127; fi
  case "$1" in
    size|density) ;;
    *) echo "wm: unknown command $1" >&2; return 1 ;;
  esac
  k=$1
  if [ $# -eq 1 ]; then
    [ -e "$S/physical_$k" ] && _line "Physical $k: $(cat "$S/physical_$k")"
    [ -e "$S/override_$k" ] && _line "Override $k: $(cat "$S/override_$k")"
    return 0
  fi
  [ -e "$S/nostick.$k" ] && return 0
  if [ "$2" = reset ]; then rm -f "$S/override_$k"; else printf '%s' "$2" > "$S/override_$k"; fi
}
settings() {
  if [ "$1" != --user ]; then echo "settings: --user expected" >&2; return 1; fi
  f="$S/settings/$4/$5"
  case "$3" in
    get) if [ -e "$f" ]; then cat "$f"; echo; else echo null; fi ;;
    put) [ -e "$S/nostick.$4.$5" ] && return 0; mkdir -p "$S/settings/$4"; printf '%s' "$6" > "$f" ;;
    delete) [ -e "$S/nostick.$4.$5" ] && return 0; rm -f "$f" ;;
    *) echo "settings: unknown command $3" >&2; return 1 ;;
  esac
}
am() {
  if [ "$1" = get-current-user ]; then cat "$S/user" 2>/dev/null || echo 0; return 0; fi
  echo "am: unknown command $1" >&2; return 1
}
)SH";

QString shellWord(const QString &text)
{
    QString word = text;
    word.replace(QLatin1String("'"), QLatin1String("'\"'\"'"));
    return QLatin1Char('\'') + word + QLatin1Char('\'');
}

// A tool that finishes its work when asked to end (a recording writes its
// index): on SIGTERM it records the signal, works for a while, marks that it
// finished and exits. Set up before the handler; async-signal-safe calls only.
char finishTermPath[4096];
char finishMarkPath[4096];
long finishMs = 0;

void touch(const char *path)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT, 0600);
    if (fd >= 0)
        ::close(fd);
}

void finishOnTerm(int)
{
    touch(finishTermPath);
    struct timespec left = {time_t(finishMs / 1000), (finishMs % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    touch(finishMarkPath);
    ::_exit(0);
}

void copyPath(char *target, size_t capacity, const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    const size_t size = std::min(capacity - 1, size_t(bytes.size()));
    std::memcpy(target, bytes.constData(), size);
    target[size] = '\0';
}

} // namespace

void fakeAdbRecordContext(const QJsonObject &rule, const QString &scenarioPath)
{
    if (!rule.value(QStringLiteral("recordContext")).toBool() || scenarioPath.isEmpty())
        return;
    QJsonObject environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &name : system.keys())
        environment.insert(name, system.value(name));
    const QJsonObject context{{QStringLiteral("cwd"), QDir::currentPath()}, {QStringLiteral("env"), environment}};
    QFile file(scenarioPath + QStringLiteral(".context.%1").arg(::getpid()));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(context).toJson(QJsonDocument::Compact));
}

void fakeAdbPrepareModes(const QJsonObject &rule)
{
    const QString scenario = qEnvironmentVariable("NERAV_FAKE_ADB_SCENARIO");
    if (rule.contains(QStringLiteral("finishOnTermMs")) && !scenario.isEmpty()) {
        finishMs = long(rule.value(QStringLiteral("finishOnTermMs")).toInteger());
        copyPath(finishTermPath, sizeof finishTermPath, scenario + QStringLiteral(".term.%1").arg(::getpid()));
        copyPath(finishMarkPath, sizeof finishMarkPath, scenario + QStringLiteral(".finished.%1").arg(::getpid()));
        struct sigaction action = {};
        action.sa_handler = finishOnTerm;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
    }
}

std::optional<int> fakeAdbRunModes(const QJsonObject &rule, const QStringList &arguments)
{
    const QString stream = rule.value(QStringLiteral("streamFile")).toString();
    if (!stream.isEmpty()) {
        QFile file(stream);
        if (file.open(QIODevice::ReadOnly)) {
            for (;;) {
                const QByteArray block = file.read(1 << 20);
                if (block.isEmpty())
                    break;
                fakeAdbWrite(1, block);
            }
        }
    }

    const QString state = rule.value(QStringLiteral("deviceSettings")).toString();
    if (state.isEmpty())
        return std::nullopt;
    const qsizetype shell = arguments.indexOf(QStringLiteral("shell"));
    const QString line = shell < 0 ? QString() : arguments.mid(shell + 1).join(QLatin1Char(' '));
    const QByteArray script = (QStringLiteral("S=") + shellWord(state) + QString::fromUtf8(prelude) + line).toUtf8();
    ::execl("/bin/sh", "sh", "-c", script.constData(), static_cast<char *>(nullptr));
    return 127;
}

void fakeAdbWrite(int fd, const QByteArray &bytes)
{
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + offset, size_t(bytes.size() - offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        offset += written;
    }
}

void fakeAdbSleepMs(qint64 ms)
{
    if (ms <= 0)
        return;
    struct timespec left = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
