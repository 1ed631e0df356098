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
    // Screen tools: the device state of deviceSettings() rules, one file per
    // value ("physical_size", "override_density", "user", "crlf",
    // "nostick.<what>", "settings/<namespace>/<key>"; see fake_adb_modes.cpp).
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
    // The members of a named set of the stand-in's state (see Rule::addsTo).
    void setMembers(const QString &set, const QStringList &ids);
    QStringList members(const QString &set) const;
};

// Text of `adb devices -l` for the given lines (the header is added).
QString deviceListText(const QStringList &lines);
