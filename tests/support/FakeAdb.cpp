#include "FakeAdb.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#ifndef NERAV_FAKE_ADB_PATH
#error "NERAV_FAKE_ADB_PATH must name the stand-in executable"
#endif

namespace {
const char *scenarioVariable = "NERAV_FAKE_ADB_SCENARIO";
const char *logVariable = "NERAV_FAKE_ADB_LOG";
}

// Finds the rule by index, not by reference, since the list may move its elements when on()
// appends. A Rule kept across reset() no longer has an element to point to.
FakeAdb::Rule &FakeAdb::Rule::set(const char *key, const QJsonValue &value)
{
    m_owner->m_ruleObjects[m_index].insert(QLatin1String(key), value);
    m_owner->save();
    return *this;
}

FakeAdb::Rule &FakeAdb::Rule::flood(const QString &text, qint64 count)
{
    set("floodText", text);
    return set("floodCount", count);
}

FakeAdb::Rule &FakeAdb::Rule::step(const QString &out, int delayMs, bool ttyOnly, const QString &err)
{
    // A JSON array is a value, so the steps are copied out, extended and set back. A rule without
    // steps yields an empty array, which the first call fills; a second call gives two steps in
    // call order.
    QJsonArray steps = m_owner->m_ruleObjects[m_index].value(QStringLiteral("steps")).toArray();
    steps.append(QJsonObject{{QStringLiteral("out"), out},
                             {QStringLiteral("err"), err},
                             {QStringLiteral("delayMs"), delayMs},
                             {QStringLiteral("ttyOnly"), ttyOnly}});
    return set("steps", steps);
}

FakeAdb::Rule &FakeAdb::Rule::gatedStep(const QString &gate, const QString &out, const QString &mark)
{
    QJsonArray steps = m_owner->m_ruleObjects[m_index].value(QStringLiteral("steps")).toArray();
    // Stores the gate as a full path: gate "go" becomes <folder>/gate.go, the very file
    // openGate("go") creates.
    QJsonObject step{{QStringLiteral("out"), out},
                     {QStringLiteral("gate"), m_owner->m_folder.filePath(QStringLiteral("gate.") + gate)}};
    // The key is left out when no mark is asked for; otherwise an empty name would still give the
    // path "mark.".
    if (!mark.isEmpty())
        step.insert(QStringLiteral("mark"), m_owner->m_folder.filePath(QStringLiteral("mark.") + mark));
    steps.append(step);
    return set("steps", steps);
}

FakeAdb::FakeAdb()
{
    qputenv(scenarioVariable, QFile::encodeName(m_folder.filePath(QStringLiteral("scenario.json"))));
    qputenv(logVariable, QFile::encodeName(m_folder.filePath(QStringLiteral("calls.jsonl"))));
    // Writes a scenario without rules, so the file exists before a test adds its first one.
    save();
}

FakeAdb::~FakeAdb()
{
    // Gives the owner full access whatever the mode was before, so that folders can be listed and
    // removed again.
    for (const QString &path : std::as_const(m_unreadable))
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A stand-in still ending may yet write its records: the folder goes after it.
    for (const Call &call : calls())
        waitUntil([pid = call.pid] { return !processAlive(pid); }, 5000);
    // m_folder is a member, so it is removed only after this body; processes started later must
    // not inherit paths into it.
    qunsetenv(scenarioVariable);
    qunsetenv(logVariable);
}

QString FakeAdb::executable()
{
    return QStringLiteral(NERAV_FAKE_ADB_PATH);
}

QString FakeAdb::path() const
{
    return executable();
}

// Appends a new rule even when the same arguments were given before. The handle carries the index
// of the new last element: 0 for the first rule, 1 for the second.
FakeAdb::Rule FakeAdb::on(const QStringList &args)
{
    m_ruleObjects.append(QJsonObject{{QStringLiteral("args"), QJsonArray::fromStringList(args)}});
    save();
    return Rule(this, m_ruleObjects.size() - 1);
}

// Call this after the specific rules: on() appends, and rules are matched in list order.
FakeAdb::Rule FakeAdb::fallback()
{
    // The fallback is kept as the last element of m_ruleObjects with a pattern
    // that matches everything.
    return on({QStringLiteral("**")});
}

// Clears rules and files, which also closes gates, clears marks and undoes deviceGone(). The tree
// options and the legacy flag stay in memory, and save() writes them out again.
void FakeAdb::reset()
{
    m_ruleObjects.clear();
    QDir folder(m_folder.path());
    // Lists plain files only, so the "device" subfolder and its values survive.
    for (const QString &name : folder.entryList(QDir::Files))
        folder.remove(name);
    save();
}

void FakeAdb::save()
{
    QJsonArray rules;
    for (const auto &rule : std::as_const(m_ruleObjects))
        rules.append(rule);
    QFile file(m_folder.filePath(QStringLiteral("scenario.json")));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        QJsonObject scenario{{QStringLiteral("rules"), rules}};
        // The "tree" and "legacy" keys appear only when their mode is in use.
        if (!m_tree.isEmpty())
            scenario.insert(QStringLiteral("tree"), m_tree);
        if (m_legacy)
            scenario.insert(QStringLiteral("legacy"), true);
        file.write(QJsonDocument(scenario).toJson());
    }
}

QList<FakeAdb::Call> FakeAdb::calls() const
{
    QList<Call> result;
    QFile file(m_folder.filePath(QStringLiteral("calls.jsonl")));
    // No record file means no call yet, which gives an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // The newline that ends the last record leaves an empty piece after split().
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        Call call;
        for (const auto &value : object.value(QStringLiteral("args")).toArray())
            call.args << value.toString();
        call.stdinText = object.value(QStringLiteral("stdin")).toString();
        call.pid = object.value(QStringLiteral("pid")).toInteger();
        call.deathSignal = object.value(QStringLiteral("deathSignal")).toInt();
        // toInteger() keeps 64 bits, where toInt() would turn a value beyond int into 0.
        call.openFiles = object.value(QStringLiteral("openFiles")).toInteger();
        call.fileSizeSignalIgnored = object.value(QStringLiteral("fileSizeSignalIgnored")).toBool();
        result.append(call);
    }
    return result;
}

// Uses the same file name as gatedStep(), so one openGate() serves a rule and a step that name the
// same gate.
FakeAdb::Rule &FakeAdb::Rule::gated(const QString &gate)
{
    return set("gate", m_owner->m_folder.filePath(QStringLiteral("gate.") + gate));
}

// The file's existence is the signal and its content stays empty. The gate remains open until
// reset() deletes the file.
void FakeAdb::openGate(const QString &gate)
{
    QFile file(m_folder.filePath(QStringLiteral("gate.") + gate));
    file.open(QIODevice::WriteOnly);
}

bool FakeAdb::marked(const QString &mark) const
{
    return QFile::exists(m_folder.filePath(QStringLiteral("mark.") + mark));
}

bool FakeAdb::receivedTerm(qint64 pid) const
{
    // Each process has a marker of its own: pid 4711 gives scenario.json.term.4711.
    return QFile::exists(m_folder.filePath(QStringLiteral("scenario.json.term.%1").arg(pid)));
}

QList<QStringList> FakeAdb::argumentLists() const
{
    QList<QStringList> result;
    for (const auto &call : calls())
        result.append(call.args);
    return result;
}

QString deviceListText(const QStringList &lines)
{
    QString text = QStringLiteral("List of devices attached\n");
    for (const QString &line : lines)
        text += line + QLatin1Char('\n');
    return text;
}

// --- Screen tools ---------------------------------------------------------------------

FakeAdb::Rule &FakeAdb::Rule::deviceSettings()
{
    return set("deviceSettings", m_owner->deviceState());
}

// Creates the folder on demand, so even a const query such as deviceValue() may make it.
QString FakeAdb::deviceState() const
{
    const QString path = m_folder.filePath(QStringLiteral("device"));
    QDir().mkpath(path);
    return path;
}

void FakeAdb::setDeviceValue(const QString &name, const QString &value)
{
    const QString path = QDir(deviceState()).filePath(name);
    // A name may hold slashes, as "settings/<namespace>/<key>" does, so the folders above the file
    // are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(value.toUtf8());
}

void FakeAdb::removeDeviceValue(const QString &name)
{
    QFile::remove(QDir(deviceState()).filePath(name));
}

// An empty file gives an empty string, while a missing one gives nullopt, so a value set to ""
// differs from one removed.
std::optional<QString> FakeAdb::deviceValue(const QString &name) const
{
    QFile file(QDir(deviceState()).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

QJsonObject FakeAdb::context(qint64 pid) const
{
    QFile file(m_folder.filePath(QStringLiteral("scenario.json.context.%1").arg(pid)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool FakeAdb::finished(qint64 pid) const
{
    return QFile::exists(m_folder.filePath(QStringLiteral("scenario.json.finished.%1").arg(pid)));
}

// --- Device-tree mode ------------------------------------------------------------

FakeAdb::Tree &FakeAdb::Tree::set(const char *key, const QJsonValue &value)
{
    m_owner->m_tree.insert(QLatin1String(key), value);
    m_owner->save();
    return *this;
}

// Keeps the path twice: in m_tree for the scenario, and in m_unreadable for the destructor, which
// restores access.
FakeAdb::Tree &FakeAdb::Tree::unreadable(const QString &path)
{
    m_owner->m_unreadable.append(path);
    QJsonArray paths = m_owner->m_tree.value(QStringLiteral("unreadable")).toArray();
    paths.append(path);
    return set("unreadable", paths);
}

// Shares the "goneOnFailure" key with failOnFile(), so the later of the two calls decides it for
// both.
FakeAdb::Tree &FakeAdb::Tree::failAfterBytes(qint64 bytes, bool deviceGone)
{
    set("goneOnFailure", deviceGone);
    return set("failAfterBytes", bytes);
}

FakeAdb::Tree &FakeAdb::Tree::failOnFile(int number, bool deviceGone)
{
    set("goneOnFailure", deviceGone);
    return set("failOnFile", number);
}

FakeAdb::Tree FakeAdb::deviceTree()
{
    Tree tree(this);
    // Writing the shell, /bin/sh unless one was chosen, makes m_tree non-empty, and that is what
    // puts "tree" into the scenario. Reading the old value first keeps an earlier choice.
    tree.set("shell", m_tree.value(QStringLiteral("shell")).toString(QStringLiteral("/bin/sh")));
    return tree;
}

void FakeAdb::deviceGone()
{
    QFile marker(m_folder.filePath(QStringLiteral("scenario.json.gone")));
    marker.open(QIODevice::WriteOnly);
}

void FakeAdb::legacyShell()
{
    m_legacy = true;
    save();
}

QStringList FakeAdb::featureReads() const
{
    QFile file(m_folder.filePath(QStringLiteral("scenario.json.features")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList serials = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Drops only the piece after the final newline. "a\n\n" splits into "a", "" and "", and leaves
    // "a" and "": a read that named no serial must still count, so empty parts are not skipped.
    serials.removeLast();
    return serials;
}

// Arguments come from base64, as a JSON string cannot carry bytes that are not valid text. Lines
// are read as in calls(), so the same index means the same call in both.
QList<QList<QByteArray>> FakeAdb::argvBytes() const
{
    QList<QList<QByteArray>> result;
    QFile file(m_folder.filePath(QStringLiteral("calls.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QList<QByteArray> arguments;
        for (const auto &value : QJsonDocument::fromJson(line).object().value(QStringLiteral("argv64")).toArray())
            arguments << QByteArray::fromBase64(value.toString().toLatin1());
        result.append(arguments);
    }
    return result;
}

// --- Package sets (fake_adb_state.cpp) ----------------------------------------------

void FakeAdb::setMembers(const QString &set, const QStringList &ids)
{
    QFile file(m_folder.filePath(QStringLiteral("scenario.json.set.") + set));
    // Each id ends with a newline, the last included: "a" and "b" give "a\nb\n". No ids give an
    // empty file.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(ids.isEmpty() ? QByteArray() : (ids.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

QStringList FakeAdb::members(const QString &set) const
{
    QFile file(m_folder.filePath(QStringLiteral("scenario.json.set.") + set));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList ids = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Members come back sorted, not in the order they joined, so compare them with a sorted list.
    ids.sort();
    return ids;
}
