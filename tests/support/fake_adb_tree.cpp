// Device-tree mode of the stand-in adb: a local folder tree plays the device.
//
// HOW TO USE (tests): FakeAdb adb; auto tree = adb.deviceTree(); then give the
// model device paths that ARE absolute paths under a QTemporaryDir, e.g.
// "/tmp/x-123/sdcard". Nothing is translated: a path in a shell line, a pull
// or a push is the same path on this computer, so scripts work unchanged.
//   adb -s S shell <line...>   the words joined by blanks (as adb does) and run by
//                              `/bin/sh -c` (tree.shell("/usr/bin/mksh") for
//                              another shell), in tree.workingFolder(...) (default:
//                              the scenario folder), with toybox's applets first
//                              on PATH when tree.toybox() and toybox is installed
//   adb -s S exec-out <line>   the same
//   adb -s S pull [-a] SRC... DST   copies files and folder trees keeping times and
//                              modes (adb's rules: into DST when it is a folder)
//   adb -s S push SRC... DST   the same the other way
// Rules added with adb.on(...) still win over the tree for the calls they match.
// Options (FakeAdb::Tree): unreadable(path) makes a folder or file unreadable
// even for root (mode 000, and the stand-in drops the capabilities that let
// root ignore modes); rate(bytes/s); failAfterBytes(n) / failOnFile(k) end a
// transfer with exit 1 and an adb-like "adb: error: ..." on stderr (k-1 files
// written; a partial file stays, as adb leaves it), optionally taking the device
// away; goneAfterCalls(n) / adb.deviceGone(): this and later calls print
// "adb: device 'S' not found" and exit 1 (a transfer that takes the device away
// prints only its last progress line, as adb 29 does: "[ NN%] SRC", on a line of
// its own when output is not a terminal); listed(S): `adb devices [-l]` lists S
// until the device is gone; slowMs(n) waits before acting (dies on
// SIGTERM unless ignoreTerm()); progress "\r[ NN%] SRC" every
// progressEvery(64 KiB) bytes, only when standard output is a terminal. Every
// call's argv is recorded as bytes (adb.argvBytes()).
// sdcard(folder): for code that only accepts /sdcard paths, the device path
// /sdcard (and everything under it) is that local folder: in pull sources, in
// the push destination, and in shell lines, where every /sdcard that begins a
// word or a quoted word is rewritten as text before the shell runs the line.
//
// A scenario without shell_v2 ("legacy", FakeAdb::legacyShell()): a shell line's
// error output goes to standard output and the call exits 0 whatever the shell's
// end (fake_adb_legacy.cpp).
//
// Scenario JSON: {"tree": {"shell", "toybox", "cwd", "unreadable": [..], "rate",
// "failAfterBytes", "failOnFile", "goneOnFailure", "goneAfterCalls", "listed",
// "slowMs", "ignoreTerm", "progressEvery", "sdcard"}}.
#include "fake_adb_modes.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(Q_OS_LINUX)
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

int runDeviceTree(const QJsonObject &tree, int argc, char *argv[], const QString &scenarioPath);

namespace {

struct Options {
    QByteArray serial;
    QByteArray shell = "/bin/sh";
    QByteArray cwd;
    bool toybox = false;
    qint64 rate = 0;
    qint64 failAfterBytes = -1;
    int failOnFile = 0;
    bool goneOnFailure = false;
    qint64 progressEvery = 64 * 1024;
    QByteArray goneMarker;
    QByteArray sdcard;
};

Options options;
bool terminalOutput = false;
char termRecord[4096];
bool termIgnored = false;
// The shell of a line on a device without shell_v2, which the stand-in waits for.
pid_t legacyShell = 0;

// Records SIGTERM as "<scenario>.term.<pid>" (FakeAdb::receivedTerm), then ends
// the usual way unless told to ignore it.
void handleTerm(int)
{
    const int saved = errno;
    const int fd = ::open(termRecord, O_WRONLY | O_CREAT, 0600);
    if (fd >= 0)
        ::close(fd);
    if (!termIgnored) {
        if (legacyShell > 0)
            ::kill(legacyShell, SIGTERM);
        ::signal(SIGTERM, SIG_DFL);
        ::raise(SIGTERM);
    }
    errno = saved;
}

int fail(const QByteArray &message)
{
    fakeAdbWrite(2, message + '\n');
    return 1;
}

void markGone()
{
    const int fd = ::open(options.goneMarker.constData(), O_WRONLY | O_CREAT, 0600);
    if (fd >= 0)
        ::close(fd);
}

bool gone()
{
    struct stat info;
    return ::lstat(options.goneMarker.constData(), &info) == 0;
}

// Calls answered so far by the tree, across processes.
int countCall(const QString &scenarioPath)
{
    const QByteArray path = QFile::encodeName(scenarioPath + QStringLiteral(".treecalls"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
    if (fd < 0)
        return 0;
    ::flock(fd, LOCK_EX);
    char buffer[32] = {};
    const ssize_t got = ::read(fd, buffer, sizeof(buffer) - 1);
    const int count = (got > 0 ? std::atoi(buffer) : 0) + 1;
    const QByteArray next = QByteArray::number(count);
    ::lseek(fd, 0, SEEK_SET);
    [[maybe_unused]] const int truncated = ::ftruncate(fd, 0);
    fakeAdbWrite(fd, next);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return count;
}

// Root reads everything whatever the modes say; without these capabilities
// (dropped from the bounding set too, so the shell cannot regain them on exec)
// an unreadable folder is unreadable for the stand-in and all it runs.
void dropReadOverride()
{
#if defined(Q_OS_LINUX)
    if (::geteuid() != 0)
        return;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        const unsigned bit = 1u << (capability % 32);
        data[capability / 32].effective &= ~bit;
        data[capability / 32].permitted &= ~bit;
        data[capability / 32].inheritable &= ~bit;
    }
    ::syscall(SYS_capset, &header, data);
#endif
}

// A folder of links to toybox's applets, made once per scenario.
QByteArray toyboxFolder(const QString &scenarioPath)
{
    const QByteArray toybox = "/usr/bin/toybox";
    if (::access(toybox.constData(), X_OK) != 0)
        return {};
    const QByteArray folder = QFile::encodeName(scenarioPath + QStringLiteral(".toybox"));
    struct stat info;
    if (::stat(folder.constData(), &info) == 0)
        return folder;
    const QByteArray building = folder + '.' + QByteArray::number(::getpid());
    ::mkdir(building.constData(), 0700);
    FILE *list = ::popen("/usr/bin/toybox", "r");
    if (!list)
        return {};
    QByteArray names;
    char buffer[4096];
    size_t got = 0;
    while ((got = ::fread(buffer, 1, sizeof buffer, list)) > 0)
        names.append(buffer, qsizetype(got));
    ::pclose(list);
    for (const QByteArray &name : names.simplified().split(' ')) {
        // The shell stays the one asked for.
        if (name.isEmpty() || name == "sh" || name == "toysh")
            continue;
        [[maybe_unused]] const int linked = ::symlink(toybox.constData(), (building + '/' + name).constData());
    }
    if (::rename(building.constData(), folder.constData()) != 0) {
        // Another call made it first.
        if (DIR *links = ::opendir(building.constData())) {
            while (const dirent *entry = ::readdir(links))
                ::unlink((building + '/' + entry->d_name).constData());
            ::closedir(links);
        }
        ::rmdir(building.constData());
    }
    return folder;
}

// --- Copies ---------------------------------------------------------------------

struct Copy {
    qint64 total = 0;
    qint64 done = 0;
    int files = 0;
    qint64 nextProgress = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    QByteArray label;
    QByteArray error;
};

QByteArray baseName(QByteArray path)
{
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.mid(slash + 1);
}

qint64 treeSize(const QByteArray &path, bool follow)
{
    struct stat info;
    if ((follow ? ::stat(path.constData(), &info) : ::lstat(path.constData(), &info)) != 0)
        return 0;
    if (!S_ISDIR(info.st_mode))
        return S_ISREG(info.st_mode) ? qint64(info.st_size) : 0;
    qint64 total = 0;
    if (DIR *folder = ::opendir(path.constData())) {
        while (const dirent *entry = ::readdir(folder)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                total += treeSize(path + '/' + name, false);
        }
        ::closedir(folder);
    }
    return total;
}

void progress(Copy &copy)
{
    if (!terminalOutput || copy.done < copy.nextProgress)
        return;
    copy.nextProgress = copy.done + options.progressEvery;
    const int percent = copy.total > 0 ? int(copy.done * 100 / copy.total) : 100;
    char line[64];
    std::snprintf(line, sizeof line, "\r[%3d%%] ", percent);
    fakeAdbWrite(1, QByteArray(line) + copy.label + "\x1b[K");
}

void keepRate(const Copy &copy)
{
    if (options.rate <= 0)
        return;
    const auto due = copy.started + std::chrono::microseconds(copy.done * 1000000 / options.rate);
    const auto now = std::chrono::steady_clock::now();
    if (due > now)
        fakeAdbSleepMs(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count());
}

void keepTimes(const QByteArray &path, const struct stat &info)
{
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW);
}

bool copyFile(const QByteArray &from, const QByteArray &to, const struct stat &info, Copy &copy)
{
    ++copy.files;
    if (options.failOnFile > 0 && copy.files == options.failOnFile) {
        copy.error = "adb: error: failed to copy '" + from + "' to '" + to + "': remote Input/output error";
        return false;
    }
    const int in = ::open(from.constData(), O_RDONLY);
    if (in < 0) {
        copy.error = "adb: error: failed to copy '" + from + "' to '" + to + "': remote " + std::strerror(errno);
        return false;
    }
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) {
        copy.error = "adb: error: cannot create '" + to + "': " + std::strerror(errno);
        ::close(in);
        return false;
    }
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        qint64 want = buffer.size();
        if (options.failAfterBytes >= 0)
            want = std::min(want, options.failAfterBytes - copy.done);
        if (want <= 0 && options.failAfterBytes >= 0) {
            copy.error = "adb: error: failed to copy '" + from + "' to '" + to + "': connection reset";
            ok = false;
            break;
        }
        const ssize_t got = ::read(in, buffer.data(), size_t(want));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got < 0) {
                copy.error = "adb: error: failed to read '" + from + "': " + std::strerror(errno);
                ok = false;
            }
            break;
        }
        fakeAdbWrite(out, QByteArray::fromRawData(buffer.constData(), got));
        copy.done += got;
        progress(copy);
        keepRate(copy);
    }
    ::close(in);
    if (ok) {
        ::fchmod(out, info.st_mode & 07777);
        ::close(out);
        keepTimes(to, info);
    } else {
        ::close(out);
    }
    return ok;
}

bool copyTree(const QByteArray &from, const QByteArray &to, bool follow, Copy &copy)
{
    struct stat info;
    if ((follow ? ::stat(from.constData(), &info) : ::lstat(from.constData(), &info)) != 0) {
        copy.error = "adb: error: failed to stat remote object '" + from + "': " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        char target[4096];
        const ssize_t size = ::readlink(from.constData(), target, sizeof target);
        if (size < 0 || ::symlink(QByteArray(target, size).constData(), to.constData()) != 0) {
            copy.error = "adb: error: failed to copy link '" + from + "': " + std::strerror(errno);
            return false;
        }
        return true;
    }
    if (!S_ISDIR(info.st_mode))
        return copyFile(from, to, info, copy);
    if (::mkdir(to.constData(), 0700) != 0 && errno != EEXIST) {
        copy.error = "adb: error: failed to create directory '" + to + "': " + std::strerror(errno);
        return false;
    }
    DIR *folder = ::opendir(from.constData());
    if (!folder) {
        copy.error = "adb: error: failed to copy '" + from + "' to '" + to + "': remote " + std::strerror(errno);
        return false;
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : std::as_const(names)) {
        if (!copyTree(from + '/' + name, to + '/' + name, false, copy))
            return false;
    }
    ::chmod(to.constData(), info.st_mode & 07777);
    keepTimes(to, info);
    return true;
}

bool boundary(const QByteArray &text, qsizetype at)
{
    return at >= text.size() || std::strchr("/'\" \t;&|)", text.at(at)) != nullptr;
}

// A device path as the local path that stands for it.
QByteArray devicePath(const QByteArray &path)
{
    if (options.sdcard.isEmpty() || !path.startsWith("/sdcard") || !boundary(path, 7))
        return path;
    return options.sdcard + path.mid(7);
}

// Every /sdcard that begins a word or a quoted word, rewritten.
QByteArray deviceLine(const QByteArray &line)
{
    if (options.sdcard.isEmpty())
        return line;
    QByteArray result;
    qsizetype from = 0;
    for (qsizetype at = line.indexOf("/sdcard"); at >= 0; at = line.indexOf("/sdcard", at + 1)) {
        const bool starts = at == 0 || std::strchr(" \t'\"=(;&|", line.at(at - 1)) != nullptr;
        if (!starts || !boundary(line, at + 7))
            continue;
        result += line.mid(from, at - from) + options.sdcard;
        from = at + 7;
    }
    return result + line.mid(from);
}

bool isFolder(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// pull and push: the last operand is the destination; into it when it is a
// folder (or when several sources are given), otherwise it is the new name.
int transfer(const QList<QByteArray> &operands, const char *verb)
{
    if (operands.size() < 2)
        return fail(QByteArray("adb: usage: ") + verb + " SOURCE... DESTINATION");
    const bool pull = std::strcmp(verb, "pull") == 0;
    const QByteArray destination = pull ? operands.last() : devicePath(operands.last());
    QList<QByteArray> sources = operands.mid(0, operands.size() - 1);
    if (pull) {
        for (QByteArray &source : sources)
            source = devicePath(source);
    }
    const bool into = isFolder(destination) || sources.size() > 1;
    Copy copy;
    for (const QByteArray &source : sources)
        copy.total += treeSize(source, true);
    for (const QByteArray &source : sources) {
        copy.label = source;
        const QByteArray target = into ? destination + '/' + baseName(source) : destination;
        if (!copyTree(source, target, true, copy)) {
            if (options.goneOnFailure) {
                // adb 29 keeps its progress line and says nothing more.
                markGone();
                const int percent = copy.total > 0 ? int(copy.done * 100 / copy.total) : 0;
                char line[64];
                std::snprintf(line, sizeof line, "[%3d%%] ", percent);
                fakeAdbWrite(1, (terminalOutput ? QByteArray("\r") : QByteArray()) + line + copy.label + "\n");
                return 1;
            }
            // A line printer ends its progress line before an error.
            if (terminalOutput && copy.done > 0)
                fakeAdbWrite(1, "\n");
            return fail(copy.error);
        }
    }
    if (terminalOutput)
        fakeAdbWrite(1, "\r\x1b[K");
    const double seconds = std::max(1e-3, std::chrono::duration<double>(std::chrono::steady_clock::now()
                                                                        - copy.started).count());
    char summary[160];
    std::snprintf(summary, sizeof summary, ": %d file%s %s, 0 skipped. %.1f MB/s (%lld bytes in %.3fs)\n",
                  copy.files, copy.files == 1 ? "" : "s", std::strcmp(verb, "pull") == 0 ? "pulled" : "pushed",
                  double(copy.done) / seconds / 1e6, qlonglong(copy.done), seconds);
    fakeAdbWrite(1, (sources.size() == 1 ? sources.first() : QByteArray("")) + summary);
    return 0;
}

}

int runDeviceTree(const QJsonObject &tree, int argc, char *argv[], const QString &scenarioPath)
{
    terminalOutput = ::isatty(1);
    options.shell = QFile::encodeName(tree.value(QStringLiteral("shell")).toString(QStringLiteral("/bin/sh")));
    options.cwd = QFile::encodeName(tree.value(QStringLiteral("cwd")).toString());
    if (options.cwd.isEmpty())
        options.cwd = QFile::encodeName(scenarioPath.left(scenarioPath.lastIndexOf(QLatin1Char('/'))));
    options.toybox = tree.value(QStringLiteral("toybox")).toBool();
    options.rate = tree.value(QStringLiteral("rate")).toInteger();
    options.failAfterBytes = tree.value(QStringLiteral("failAfterBytes")).toInteger(-1);
    options.failOnFile = tree.value(QStringLiteral("failOnFile")).toInt();
    options.goneOnFailure = tree.value(QStringLiteral("goneOnFailure")).toBool();
    options.progressEvery = std::max<qint64>(1, tree.value(QStringLiteral("progressEvery")).toInteger(64 * 1024));
    options.goneMarker = QFile::encodeName(scenarioPath + QStringLiteral(".gone"));
    options.sdcard = QFile::encodeName(tree.value(QStringLiteral("sdcard")).toString());

    // Arguments as bytes: names need not be UTF-8.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    while (!arguments.isEmpty() && (arguments.first() == "-s" || arguments.first() == "-t")) {
        if (arguments.first() == "-s" && arguments.size() > 1)
            options.serial = arguments.at(1);
        arguments.remove(0, std::min<qsizetype>(2, arguments.size()));
    }

    const QByteArray listed = tree.value(QStringLiteral("listed")).toString().toUtf8();
    if (!listed.isEmpty() && !arguments.isEmpty() && arguments.first() == "devices") {
        fakeAdbWrite(1, "List of devices attached\n");
        if (!gone())
            fakeAdbWrite(1, listed + "\tdevice usb:1-1 product:tree model:Tree device:tree transport_id:1\n");
        return 0;
    }

    const int call = countCall(scenarioPath);
    const int goneAfter = tree.value(QStringLiteral("goneAfterCalls")).toInt(-1);
    if (goneAfter >= 0 && call > goneAfter)
        markGone();
    if (gone())
        return fail("adb: device '" + options.serial + "' not found");

    termIgnored = tree.value(QStringLiteral("ignoreTerm")).toBool();
    const QByteArray record = QFile::encodeName(scenarioPath + QStringLiteral(".term.%1").arg(::getpid()));
    std::memcpy(termRecord, record.constData(), std::min<size_t>(sizeof termRecord - 1, size_t(record.size())));
    struct sigaction action = {};
    action.sa_handler = handleTerm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    fakeAdbSleepMs(tree.value(QStringLiteral("slowMs")).toInteger());

    for (const auto &value : tree.value(QStringLiteral("unreadable")).toArray())
        ::chmod(QFile::encodeName(value.toString()).constData(), 0);
    dropReadOverride();

    if (arguments.isEmpty())
        return fail("adb: no command given");
    const QByteArray command = arguments.takeFirst();
    if (command == "shell" || command == "exec-out") {
        if (arguments.isEmpty())
            return fail("adb: this stand-in has no interactive shell");
        const QByteArray line = deviceLine(arguments.join(' '));
        if (::chdir(options.cwd.constData()) != 0)
            return fail("adb: cannot enter " + options.cwd);
        if (options.toybox) {
            const QByteArray folder = toyboxFolder(scenarioPath);
            if (!folder.isEmpty())
                ::setenv("PATH", (folder + ':' + qgetenv("PATH")).constData(), 1);
        }
        // A shell told to ignore SIGTERM keeps ignoring it after the exec.
        if (termIgnored)
            ::signal(SIGTERM, SIG_IGN);
        const QByteArray shellName = baseName(options.shell);
        char *const shellArguments[] = {const_cast<char *>(shellName.constData()), const_cast<char *>("-c"),
                                        const_cast<char *>(line.constData()), nullptr};
        if (command == "shell" && tree.value(QStringLiteral("legacy")).toBool()) {
            // adb ends when the device closes the line's output, which a
            // background job of the line may hold after the shell ended.
            int output[2];
            if (::pipe(output) != 0)
                return fail("adb: cannot make a pipe");
            legacyShell = ::fork();
            if (legacyShell == 0) {
                ::close(output[0]);
                ::dup2(output[1], 1);
                ::dup2(output[1], 2);
                ::close(output[1]);
                ::execv(options.shell.constData(), shellArguments);
                ::_exit(127);
            }
            ::close(output[1]);
            char buffer[65536];
            for (;;) {
                const ssize_t got = ::read(output[0], buffer, sizeof buffer);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                fakeAdbWrite(1, QByteArray::fromRawData(buffer, qsizetype(got)));
            }
            ::close(output[0]);
            int status = 0;
            while (legacyShell > 0 && ::waitpid(legacyShell, &status, 0) < 0 && errno == EINTR) {
            }
            return 0;
        }
        ::execv(options.shell.constData(), shellArguments);
        return fail("adb: cannot run " + options.shell + ": " + std::strerror(errno));
    }
    if (command == "pull") {
        if (!arguments.isEmpty() && arguments.first() == "-a")
            arguments.removeFirst();
        return transfer(arguments, "pull");
    }
    if (command == "push") {
        if (!arguments.isEmpty() && arguments.first() == "--sync")
            arguments.removeFirst();
        return transfer(arguments, "push");
    }
    return fail("adb: unknown command " + command);
}
