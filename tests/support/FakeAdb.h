#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

// The stand-in adb of the tests: a scripted scenario of answers keyed by argument
// lists, and a record of every call. Creating one points the stand-in (through the
// environment) at a private scenario; rules are matched in the order they were added.
class FakeAdb
{
public:
    struct Call {
        QStringList args;
        QString stdinText;
        qint64 pid = 0;
        int deathSignal = 0;  // PR_SET_PDEATHSIG (Linux)
        qint64 openFiles = 0;  // its soft limit on open files
        bool fileSizeSignalIgnored = false;  // SIGXFSZ
    };

    class Rule
    {
    public:
        Rule &out(const QString &text) { return set("stdout", text); }
        Rule &outBytes(const QByteArray &bytes) { return set("stdoutBase64", QString::fromLatin1(bytes.toBase64())); }
        Rule &err(const QString &text) { return set("stderr", text); }
        Rule &exit(int status) { return set("exit", status); }
        Rule &delayMs(int ms) { return set("delayMs", ms); }
        Rule &holdMs(int ms) { return set("holdMs", ms); }
        Rule &times(int count) { return set("times", count); }
        Rule &readStdin() { return set("readStdin", true); }
        Rule &ignoreTerm() { return set("ignoreTerm", true); }
        // Written to standard output when SIGTERM arrives (ignored or not).
        Rule &onTerm(const QString &text) { return set("termOut", text); }
        Rule &signal(int number) { return set("signal", number); }
        Rule &flood(const QString &text, qint64 count);
        Rule &step(const QString &out, int delayMs = 0, bool ttyOnly = false, const QString &err = {});
        // A step written only once the test opens `gate`; when `mark` is given,
        // marked(mark) turns true once the step is written.
        Rule &gatedStep(const QString &gate, const QString &out, const QString &mark = {});
        // The whole answer (whatever the rule does) waits until the test opens `gate`.
        Rule &gated(const QString &gate);

    private:
        friend class FakeAdb;
        Rule(FakeAdb *owner, qsizetype index) : m_owner(owner), m_index(index) {}
        Rule &set(const char *key, const QJsonValue &value);
        FakeAdb *m_owner;
        qsizetype m_index;

    public:
        // Screen tools (fake_adb_modes.cpp).
        // Writes the file to standard output before the rest of the rule.
        Rule &streamFile(const QString &path) { return set("streamFile", path); }
        // Runs the shell arguments over the device state (FakeAdb::deviceState()).
        Rule &deviceSettings();
        // Records the working folder and environment (FakeAdb::context()).
        Rule &recordContext() { return set("recordContext", true); }
        // On SIGTERM works `ms` longer, then ends by itself (FakeAdb::finished()).
        Rule &finishOnTerm(int ms) { return set("finishOnTermMs", ms); }
        // State kept across calls (fake_adb_state.cpp): the call's last argument
        // joins or leaves the named set, or the set is printed as "package:<id>"
        // lines; a pull answer copies `file` to the call's last argument.
        Rule &addsTo(const QString &set) { return this->set("addTo", set); }
        Rule &removesFrom(const QString &set) { return this->set("removeFrom", set); }
        Rule &printsSet(const QString &set) { return this->set("printSet", set); }
        Rule &copies(const QString &file) { return this->set("copyFile", file); }
    };

    FakeAdb();
    ~FakeAdb();
    FakeAdb(const FakeAdb &) = delete;
    FakeAdb &operator=(const FakeAdb &) = delete;

    // Path of the stand-in executable.
    QString path() const;
    static QString executable();

    // A rule for this argument list ("*" one argument, final "**" the rest).
    Rule on(const QStringList &args);
    // What to answer when no rule matches (default: exit 1 with a message).
    Rule fallback();
    // Forget all rules and recorded calls.
    void reset();

    QList<Call> calls() const;
    QList<QStringList> argumentLists() const;

    void openGate(const QString &gate);
    bool marked(const QString &mark) const;
    // The stand-in with this process id was sent SIGTERM.
    bool receivedTerm(qint64 pid) const;
    QString folder() const { return m_folder.path(); }

private:
    void save();
    QTemporaryDir m_folder;
    QList<QJsonObject> m_ruleObjects;

public:
    // The device state of deviceSettings() rules, one file per value
    // ("physical_size", "override_density", "user", "crlf", "nostick.<what>",
    // "settings/<namespace>/<key>", "getprop", "meminfo", "df",
    // "dumpsys.<service>", and old devices' tools "df.toolbox",
    // "dumpsys.<service>.fails", "wm.missing"; see fake_adb_modes.cpp).
    QString deviceState() const;
    void setDeviceValue(const QString &name, const QString &value);
    void removeDeviceValue(const QString &name);
    // The value, or none when it is not set.
    std::optional<QString> deviceValue(const QString &name) const;
    // What a recordContext() rule's stand-in with this process id was started
    // with: {"cwd": folder, "env": {name: value}}.
    QJsonObject context(qint64 pid) const;
    // A finishOnTerm() stand-in finished its work after SIGTERM (no SIGKILL came first).
    bool finished(qint64 pid) const;
    // --- Device-tree mode (see the top of fake_adb_tree.cpp) -------------------
    // Calls no rule answers run against local folders whose absolute paths are
    // the device paths: `shell` lines in a real shell, pull and push as copies.
    class Tree
    {
    public:
        Tree &shell(const QString &path) { return set("shell", path); }  // default /bin/sh
        Tree &toybox(bool first = true) { return set("toybox", first); }  // toybox's applets first on PATH
        Tree &workingFolder(const QString &path) { return set("cwd", path); }
        // Unreadable even for root (mode 000 with root's override dropped);
        // the mode is given back when the FakeAdb goes.
        Tree &unreadable(const QString &path);
        Tree &rate(qint64 bytesPerSecond) { return set("rate", bytesPerSecond); }
        // Transfers end with exit 1 after `bytes` copied / on file `number`
        // (1-based); with `deviceGone` this and later calls find no device, and
        // the transfer, as adb 29 does, prints only its last progress line.
        Tree &failAfterBytes(qint64 bytes, bool deviceGone = false);
        Tree &failOnFile(int number, bool deviceGone = false);
        Tree &goneAfterCalls(int calls) { return set("goneAfterCalls", calls); }
        // `adb devices [-l]` lists `serial` as a ready USB device until the
        // device is gone, then no device.
        Tree &listed(const QString &serial) { return set("listed", serial); }
        Tree &slowMs(int ms) { return set("slowMs", ms); }
        Tree &ignoreTerm() { return set("ignoreTerm", true); }
        Tree &progressEvery(qint64 bytes) { return set("progressEvery", bytes); }
        // A local folder that stands for /sdcard, for code that only accepts
        // /sdcard paths: see "sdcard" at the top of fake_adb_tree.cpp.
        Tree &sdcard(const QString &folder) { return set("sdcard", folder); }

    private:
        friend class FakeAdb;
        explicit Tree(FakeAdb *owner) : m_owner(owner) {}
        Tree &set(const char *key, const QJsonValue &value);
        FakeAdb *m_owner;
    };

    // Turns the mode on (options keep their values across calls).
    Tree deviceTree();
    // This and every later call fail as if the device were unplugged.
    void deviceGone();
    // The device lacks shell_v2 (Android 6 and older): `features` lists no
    // shell_v2, and every `shell` call, scripted or on the device tree, writes its
    // error output to standard output and exits 0. A line sent with the status
    // trailer (DeviceShell) ends with it as the device's shell prints it, and
    // scripted rules also match the line inside it. See fake_adb_legacy.cpp.
    void legacyShell();
    // `features` reads are answered (shell_v2 listed unless legacyShell()) without
    // a rule and are not in calls(), unless a rule names "features": the serials
    // they named ("" for none), in call order.
    QStringList featureReads() const;
    // Every call's arguments exactly as bytes, in call order.
    QList<QList<QByteArray>> argvBytes() const;

private:
    QJsonObject m_tree;
    QStringList m_unreadable;
    bool m_legacy = false;

public:
    // The members of a named set of the stand-in's state (see Rule::addsTo).
    void setMembers(const QString &set, const QStringList &ids);
    QStringList members(const QString &set) const;
};

// Text of `adb devices -l` for the given lines (the header is added).
QString deviceListText(const QStringList &lines);
