#include "APKParser.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "BackupManager.h"
#include "BackupProfile.h"
#include "CommandAuditor.h"
#include "DamagedStoreFiles.h"
#include "FullDisk.h"
#include "OpenedModes.h"
#include "ProcessLimits.h"
#include "SettingsNotices.h"
#include "ShellTools.h"
#include "SmallTmpfs.h"
#include "StoreDamage.h"
#include "StoredJson.h"
#include "SystemBarSnapshot.h"
#include "TestSupport.h"
#include "WirelessBookmarks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sys/resource.h>

// Every stored list is read element by element: one damaged element costs only
// itself, the rest keep their order, and nothing is written before the next real
// change, which then writes only what was read.
namespace {

const QString id1 = QStringLiteral("6F1C2E2A-1B1C-4C8E-9A51-0D3A0C1B2E01");
const QString id2 = QStringLiteral("6F1C2E2A-1B1C-4C8E-9A51-0D3A0C1B2E02");
const QString idBad = QStringLiteral("6F1C2E2A-1B1C-4C8E-9A51-0D3A0C1B2E03");

// One kind of stored list: how its good elements look, how to open it, what a
// real change is, and which field names an element.
struct StoreKind {
    QString key;
    QString nameField;  // empty: the elements are plain texts
    std::function<QJsonValue(int)> good;  // 1 or 2; and 3 for a damaged copy of a good one
    // Opens the store, returns the names read in order, and makes one change when
    // `change` is set (a store with no change of its own returns an empty change name).
    std::function<QStringList(bool change)> open;
    QString changeName;
};

QJsonObject device(int n)
{
    return {{"id", n == 1 ? id1 : n == 2 ? id2 : idBad},
            {"address", QStringLiteral("10.0.0.%1:5555").arg(n)},
            {"alias", QStringLiteral("Phone %1").arg(n)},
            {"service", ""}};
}

QJsonObject bookmark(int n)
{
    return {{"id", n == 1 ? id1 : n == 2 ? id2 : idBad}, {"command", QStringLiteral("cmd %1").arg(n)}, {"label", ""}};
}

QJsonObject auditEntry(int n)
{
    return {{"id", n == 1 ? id1 : n == 2 ? id2 : idBad}, {"date", 7.5e8 - n}, {"device", "R58M"},
            {"command", QStringLiteral("cmd %1").arg(n)}, {"exitCode", 0}, {"duration", 0.5}, {"category", "shell"}};
}

QJsonObject backupRecord(int n)
{
    return {{"id", n == 1 ? id1 : n == 2 ? id2 : idBad}, {"date", 7.5e8 - n}, {"device", QStringLiteral("cmd %1").arg(n)},
            {"result", "Backup completed"}, {"details", ""}};
}

QStringList names(const QJsonArray &array, const QString &field)
{
    QStringList result;
    for (const QJsonValue &value : array)
        result << (field.isEmpty() ? value.toString() : value.toObject().value(field).toString());
    return result;
}

const QList<StoreKind> &kinds()
{
    static const QList<StoreKind> list = {
        {WirelessBookmarks::key, "address", [](int n) { return QJsonValue(device(n)); },
         [](bool change) {
             WirelessBookmarks store;
             QStringList read;
             for (const auto &entry : store.devices())
                 read << entry.address;
             if (change)
                 store.save(QStringLiteral("10.0.0.9:5555"), QString(), QString());
             return read;
         },
         "10.0.0.9:5555"},
        {ShellTools::bookmarkKey, "command", [](int n) { return QJsonValue(bookmark(n)); },
         [](bool change) {
             ShellTools tools;
             QStringList read;
             for (const auto &entry : tools.bookmarks())
                 read << entry.command;
             if (change)
                 tools.toggle(QStringLiteral("uptime"), QString());
             return read;
         },
         "uptime"},
        {ShellTools::historyKey, QString(), [](int n) { return QJsonValue(QStringLiteral("cmd %1").arg(n)); },
         [](bool change) {
             ShellTools tools;
             const QStringList read = tools.history();
             if (change)
                 tools.recordHistory(QStringLiteral("uptime"));
             return read;
         },
         "uptime"},
        {CommandAuditor::key, "command", [](int n) { return QJsonValue(auditEntry(n)); },
         [](bool change) {
             CommandAuditor auditor;
             QStringList read;
             for (const auto &entry : auditor.entries())
                 read << entry.command;
             if (change) {
                 const QDateTime now = QDateTime::currentDateTime();
                 auditor.record({QStringLiteral("uptime")}, QString(), 0, now, now);
                 auditor.flush();
             }
             return read;
         },
         "uptime"},
        // The backup history has no change of its own yet: only reading is checked.
        {BackupManager::historyKey, "device", [](int n) { return QJsonValue(backupRecord(n)); },
         [](bool) {
             BackupManager manager;
             QStringList read;
             for (const auto &record : manager.history())
                 read << record.device;
             return read;
         },
         QString()},
    };
    return list;
}

// The settings file Qt writes for `values`.
QByteArray qtWritten(const QVariantMap &values)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("written.ini"));
    {
        QSettings written(file, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            written.setValue(it.key(), it.value());
    }
    return fileBytes(file);
}

QStringList englishOf(const QList<Message> &messages)
{
    QStringList english;
    for (const Message &message : messages)
        english << message.english();
    return english;
}

const StoreKind &kind(const QString &key)
{
    return *std::find_if(kinds().begin(), kinds().end(), [&](const StoreKind &k) { return k.key == key; });
}

// The stored form of a list: JSON data, or a list of plain values for the history.
QVariant storedForm(const StoreKind &kind, const QJsonArray &array)
{
    if (kind.nameField.isEmpty())
        return array.toVariantList();
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QJsonArray storedArray(const StoreKind &kind)
{
    const QVariant stored = AppSettings::store().value(kind.key);
    if (kind.nameField.isEmpty())
        return QJsonArray::fromStringList(stored.toStringList());
    return QJsonDocument::fromJson(stored.toByteArray()).array();
}

// Names the damaged settings file that a child of this test opens while its
// copy cannot be made, and then ends with the store still open.
constexpr const char *endsDamagedVariable = "NERAV_TEST_STORE_ENDS_DAMAGED";

// That child: the store is closed by the end of the process alone, after Qt's
// own statics made later than the store (its calendars) are gone, as when the
// application ends without its orderly shut-down. 0 when the copy was refused
// while it ran.
int openWhileFullAndEnd(const QString &file)
{
    FullDisk full;
    bool refused = false;
    const bool filled = full.whileFull([&] {
        AppSettings::useFile(file);
        refused = DamagedStoreFiles::instance().copyMissing(file);
    });
    return filled && refused && full.release() ? 0 : 3;
}

} // namespace

// The soft limit on the size of the files this process writes, lowered while
// one lives and given back, also when a check fails.
class FileSizeLimit
{
public:
    FileSizeLimit() { m_known = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0; }
    ~FileSizeLimit() { restore(); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    bool lowerTo(qint64 bytes)
    {
        const struct rlimit lowered = {rlim_t(bytes), m_saved.rlim_max};
        m_lowered = m_known && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
        return m_lowered;
    }
    bool restore()
    {
        if (m_lowered)
            m_lowered = ::setrlimit(RLIMIT_FSIZE, &m_saved) != 0;
        return !m_lowered;
    }

private:
    struct rlimit m_saved {};
    bool m_known = false;
    bool m_lowered = false;
};

class StoredListsTest : public QObject
{
    Q_OBJECT

public:
    // Before the test runs: in the child of aCopyMadeAtTheEndIsToldAtTheNextStart,
    // its work, then the end of the process.
    static void initMain()
    {
        if (const QString file = qEnvironmentVariable(endsDamagedVariable); !file.isEmpty())
            std::exit(openWhileFullAndEnd(file));
    }

private:
    std::unique_ptr<IsolatedSettings> settings;

private Q_SLOTS:
    void init() { settings = std::make_unique<IsolatedSettings>(); }
    void cleanup() { settings.reset(); }

    // A damaged settings file is copied, unchanged, beside itself when it is
    // opened, before anything can write it, and the model tells so once, as a
    // notice. Damaged is whatever Qt's reader cannot give back as it was
    // written (a format error, text it swallowed, invalid UTF-8), and a value
    // that is not what its key must hold; the next write would lose it. What
    // could be read is read: "adbPath" comes before the damage in every file.
    void aDamagedStoreIsKeptBeforeItIsRewritten_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("damaged");
        const QByteArray head = "[General]\nadbPath=/opt/adb\n";
        const auto list = [](const QJsonValue &element) {
            return QVariant(QJsonDocument(QJsonArray{element}).toJson(QJsonDocument::Compact));
        };
        // Flips one bit of the byte at `at` (negative: from the end).
        const auto flipped = [](QByteArray bytes, qsizetype at, char bit) {
            bytes[at < 0 ? bytes.size() + at : at] ^= bit;
            return bytes;
        };
        const struct {
            const char *key;
            QJsonValue element;
        } lists[] = {
            {WirelessBookmarks::key, device(1)},
            {ShellTools::bookmarkKey, bookmark(1)},
            {CommandAuditor::key, auditEntry(1)},
            {BackupManager::profilesKey, BackupProfile(QStringLiteral("R58M"), QStringLiteral("Pixel")).toJson()},
            {BackupManager::historyKey, backupRecord(1)},
        };

        QVariantMap every{{"adbPath", "/opt/adb"},
                          {"appLanguage", "zh-Hans"},
                          {"fastbootPath", "C:\\tools, \"fast\"; boot"},
                          {"scrcpyPath", "/opt/скрипт/scrcpy"},
                          {"riskAcknowledged", true},
                          {"tryChineseAppNames", false},
                          {"homeShortcutsEnglish", "Shell|Logcat"},
                          {ShellTools::historyKey, QStringList{"ls -l", "echo a, b", "@x", "two\nlines"}},
                          {SystemBars::backupKey(QStringLiteral("10.0.0.5:5555"), 10),
                           SystemBarSnapshot{"null", "clock", 10}.encoded()},
                          {"general/section", 1},
                          {"键", "值"}};
        for (const auto &stored : lists)
            every.insert(QLatin1String(stored.key), list(stored.element));
        QTest::newRow("every kind of value Qt writes") << qtWritten(every) << false;
        QTest::newRow("an empty file") << QByteArray() << false;
        QTest::newRow("a binary line")
            << head + QByteArray("\x01\x02\"\xff\xfe\0 binary\nbackupHistory=@ByteArray([])\nriskAcknowledged=true\n", 65)
            << true;
        QTest::newRow("a line without =") << head + "broken\nriskAcknowledged=true\n" << true;
        QTest::newRow("the end of a line cut off") << head + "riskAckn" << true;
        QTest::newRow("a stray quote") << head + "fastbootPath=\"/opt/fastboot\nriskAcknowledged=true\n"
                                                 "backupHistory=@ByteArray([])\n"
                                       << true;
        QTest::newRow("a key given twice") << head + "riskAcknowledged=false\nriskAcknowledged=true\n" << true;
        QTest::newRow("invalid UTF-8") << head + "fastbootPath=/opt/\xff\xfe/fastboot\n" << true;
        QTest::newRow("a language none of the three") << head + "appLanguage=fr\n" << true;
        for (const auto &stored : lists) {
            const QByteArray name = stored.key;
            const QByteArray file = qtWritten({{"adbPath", "/opt/adb"}, {stored.key, list(stored.element)}});
            // "]" becomes "}": the data is no JSON array.
            QTest::newRow(name + ": one flipped byte") << flipped(file, file.lastIndexOf(']'), 0x20) << true;
        }
        const QByteArray bookmarks = qtWritten({{"adbPath", "/opt/adb"}, {ShellTools::bookmarkKey, list(bookmark(1))}});
        QTest::newRow("shellBookmarks: a flipped high bit") << flipped(bookmarks, -10, char(0x80)) << true;
        const QByteArray profiles = qtWritten({{"adbPath", "/opt/adb"}, {BackupManager::profilesKey, list(lists[3].element)}});
        QTest::newRow("cut off inside a JSON value") << profiles.left(profiles.indexOf("\\\"id") + 10) << true;
    }

    void aDamagedStoreIsKeptBeforeItIsRewritten()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, damaged);
        const QDir folder = QFileInfo(settings->path()).dir();
        const QString file = folder.filePath(QStringLiteral("Nerav.conf"));
        const auto copies = [&] { return folder.entryList({QStringLiteral("Nerav.conf.damaged-*")}, QDir::Files); };
        {
            QFile write(file);
            QVERIFY(write.open(QIODevice::WriteOnly));
            QCOMPARE(write.write(contents), contents.size());
        }

        AppSettings::useFile(file);
        QCOMPARE(copies().size(), damaged ? 1 : 0);
        const QString copy = damaged ? folder.filePath(copies().first()) : QString();
        if (damaged) {
            QVERIFY(QRegularExpression(QStringLiteral("^Nerav\\.conf\\.damaged-\\d{8}-\\d{6}$")).match(copies().first()).hasMatch());
            QCOMPARE(fileBytes(copy), contents);
        }
        QCOMPARE(fileBytes(file), contents);  // not rewritten yet
        if (!contents.isEmpty())
            QCOMPARE(AppSettings::store().value(QStringLiteral("adbPath")), QVariant(QStringLiteral("/opt/adb")));

        {
            useEnglish();
            AppModel model(QStringLiteral("/nonexistent/adb"), false);
            const QString said = QStringLiteral("The settings file was damaged; a copy was kept: ") + copy;
            QCOMPARE(englishOf(model.notices()), damaged ? QStringList{said} : QStringList());
            QCOMPARE(model.error(), OptionalString());  // a notice, not a failure
            if (damaged) {
                AppLanguage::setSetting(QStringLiteral("zh-Hans"));
                QCOMPARE(model.notices().first().shown(), QStringLiteral("设置文件已损坏，已保留一份副本：") + copy);
                AppLanguage::setSetting(QStringLiteral("en"));
            }
            AppModel again(QStringLiteral("/nonexistent/adb"), false);
            QCOMPARE(again.notices(), MessageList());  // told once
            model.auditor()->record({"devices"}, QString(), 0, QDateTime::currentDateTime(), QDateTime::currentDateTime());
        }
        AppSettings::reset();  // written out, as when the application ends
        QVERIFY(fileBytes(file) != contents);
        if (damaged)
            QCOMPARE(fileBytes(copy), contents);

        // Once per file in a run, even when the damage is still there.
        AppSettings::useFile(file);
        QCOMPARE(copies().size(), damaged ? 1 : 0);
        QCOMPARE(englishOf(SettingsNotices::instance()->take()), QStringList());
        AppSettings::reset();
    }

    // The copy of a damaged file that only its owner may read is readable by
    // no one else either, not even while it is written: every file opened on
    // the disk meanwhile, the copy's working file among them, is its owner's
    // alone at the moment it is opened, and the copy ends with the file's mode.
    void theCopyIsReadableByNoMoreThanTheFile()
    {
        SmallTmpfs disk(256);
        if (!disk.isMounted())
            QSKIP("Mounting a tmpfs needs root");
        const QDir folder(disk.path());
        const QString file = folder.filePath(QStringLiteral("Nerav.conf"));
        const QByteArray contents = "[General]\nadbPath=/opt/adb\nappLanguage=fr\n";
        {
            QFile write(file);
            QVERIFY(write.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
            QCOMPARE(write.write(contents), contents.size());
        }
        QList<OpenedModes::Opened> opened;
        {
            OpenedModes watch(disk.path());
            if (!watch.isWatching())
                QSKIP("Watching opens (fanotify) needs root on Linux");
            AppSettings::useFile(file);
            opened = watch.stop();
        }
        const QStringList copies = folder.entryList({QStringLiteral("Nerav.conf.damaged-*")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        const QString copy = folder.filePath(copies.first());
        QCOMPARE(fileBytes(copy), contents);
        QCOMPARE(QFile::permissions(copy), QFile::permissions(file));
        QVERIFY(std::any_of(opened.cbegin(), opened.cend(),
                            [](const OpenedModes::Opened &one) { return !one.path.endsWith(QLatin1String("/Nerav.conf")); }));
        for (const OpenedModes::Opened &one : std::as_const(opened))
            QVERIFY2((one.mode & 077) == 0, qPrintable(QStringLiteral("%1: %2").arg(one.path).arg(one.mode, 4, 8, QLatin1Char('0'))));
        AppSettings::reset();
        QVERIFY(disk.unmount());
    }

    // A value that does not fit its key and that no writer rewrites on its own
    // goes once the copy holds it, so that two runs tell the damage once and copy
    // it once: the second run finds a clean file, with every good value as it was.
    // The saved system-bar values are kept on purpose (the only way back to the
    // device's own): they stay, and the second run, finding the copy made by the
    // first holding them as they are, neither copies nor tells them again.
    void aValueThatDoesNotFitIsToldOnce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a language none of the three")
            << QStringLiteral("appLanguage") << QVariant(QStringLiteral("fr")) << false;
        QTest::newRow("a list that is not JSON")
            << QString(ShellTools::bookmarkKey) << QVariant(QByteArray(R"([{"id":)")) << false;
        QTest::newRow("a Boolean that says neither") << QStringLiteral("riskAcknowledged") << QVariant(QStringLiteral("yes"))
                                                     << false;
        QTest::newRow("system bars kept as no JSON object")
            << SystemBars::backupKey(QStringLiteral("10.0.0.5:5555"), 10) << QVariant(QByteArray("[]")) << true;
    }

    void aValueThatDoesNotFitIsToldOnce()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, kept);
        LaterStarts runs;
        const auto copies = [&](qsizetype run) {
            return QDir(runs.folder(run)).entryList({QStringLiteral("Nerav.conf.damaged-*")}, QDir::Files);
        };
        QString file = QFileInfo(settings->path()).dir().filePath(QStringLiteral("Nerav.conf"));
        const QStringList good{QStringLiteral("adbPath"), QStringLiteral("tryChineseAppNames"),
                               QString(ShellTools::historyKey), QString(WirelessBookmarks::key)};
        const QByteArray contents = qtWritten({
            {good[0], QStringLiteral("/opt/adb")},
            {good[1], true},
            {good[2], QStringList{QStringLiteral("ls -l"), QStringLiteral("uptime")}},
            {good[3], QJsonDocument(QJsonArray{device(1)}).toJson(QJsonDocument::Compact)},
            {key, value},
        });
        {
            QFile write(file);
            QVERIFY(write.open(QIODevice::WriteOnly));
            QCOMPARE(write.write(contents), contents.size());
        }

        QStringList told;
        for (qsizetype run = 0; run < 2; ++run) {
            file = runs.next(file);
            QVERIFY(!file.isEmpty());
            {
                AppModel model(QStringLiteral("/nonexistent/adb"), false);
                told += englishOf(model.notices());
            }
            AppSettings::reset();  // written out, as when the application ends
            QCOMPARE(copies(run).size(), 1);
            QSettings written(file, QSettings::IniFormat);
            QCOMPARE(StoreDamage::found(written, fileBytes(file)), kept);
        }
        const QString copy = QDir(runs.folder(1)).filePath(copies(1).first());
        QCOMPARE(told, QStringList{QStringLiteral("The settings file was damaged; a copy was kept: ")
                                   + QDir(runs.folder(0)).filePath(copies(1).first())});
        QCOMPARE(fileBytes(copy), contents);
        QSettings original(copy, QSettings::IniFormat);
        QSettings written(file, QSettings::IniFormat);
        QCOMPARE(original.value(key), value);
        QCOMPARE(written.value(key), kept ? value : QVariant());
        for (const QString &stays : good)
            QCOMPARE(written.value(stays), original.value(stays));
        QCOMPARE(written.allKeys().size(), good.size() + (kept ? 1 : 0));
    }

    // A value its reader takes as the word says is no damage: neither copied
    // nor dropped. Both Booleans are read by QVariant::toBool, which takes any
    // text but "", "0" and "false" (in any case) for true, "yes" and "off"
    // alike: those say neither, are damage, and go, the key then reading as
    // unset.
    void aBooleanIsReadAsItsReaderTakesIt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<bool>("read");
        const QString risk = QStringLiteral("riskAcknowledged");
        const QString names = QLatin1String(APKParser::localizedNamesKey);
        QTest::newRow("risk: 1") << risk << QByteArray("1") << true << true;
        QTest::newRow("risk: TRUE") << risk << QByteArray("TRUE") << true << true;
        QTest::newRow("risk: 0") << risk << QByteArray("0") << true << false;
        QTest::newRow("risk: False") << risk << QByteArray("False") << true << false;
        QTest::newRow("risk: yes") << risk << QByteArray("yes") << false << false;
        QTest::newRow("risk: 2") << risk << QByteArray("2") << false << false;
        QTest::newRow("app names: 0") << names << QByteArray("0") << true << false;
        QTest::newRow("app names: FALSE") << names << QByteArray("FALSE") << true << false;
        QTest::newRow("app names: off") << names << QByteArray("off") << false << true;
    }

    void aBooleanIsReadAsItsReaderTakesIt()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, text);
        QFETCH(bool, fits);
        QFETCH(bool, read);
        const QDir folder = QFileInfo(settings->path()).dir();
        const QString file = folder.filePath(QStringLiteral("Nerav.conf"));
        const QByteArray contents = "[General]\nadbPath=/opt/adb\n" + key.toUtf8() + '=' + text + '\n';
        {
            QFile write(file);
            QVERIFY(write.open(QIODevice::WriteOnly));
            QCOMPARE(write.write(contents), contents.size());
        }
        AppSettings::useFile(file);
        {
            AppModel model(QStringLiteral("/nonexistent/adb"), false);
            QCOMPARE(model.notices().size(), fits ? 0 : 1);
            QCOMPARE(key == QLatin1String("riskAcknowledged") ? model.riskAccepted() : APKParser::resolvesLabels(), read);
            model.shellTools()->recordHistory(QStringLiteral("uptime"));
        }
        AppSettings::reset();
        QCOMPARE(folder.entryList({QStringLiteral("Nerav.conf.damaged-*")}, QDir::Files).size(), fits ? 0 : 1);
        const QSettings written(file, QSettings::IniFormat);
        QVERIFY2(written.contains(QStringLiteral("shellHistory")), fileBytes(file).constData());
        QCOMPARE(written.value(key), fits ? QVariant(QString::fromLatin1(text)) : QVariant());
    }

    // A damaged file whose copy cannot be made when the store opens is written
    // over by nothing until the copy is made, even where the smaller rewrite
    // would fit: not by a write (on a worker too, whose new object on the file
    // would write the store's unwritten changes), nor when the store is closed.
    // Each write tries the copy again, the first one refused is told once with
    // the system's reason, and the changes stay in memory. The first write after
    // room returns makes the copy, unchanged, and then writes the changes,
    // without the line Qt lost and the value that did not fit. Closing the
    // store (the application ends) tries the copy once more: made, the changes
    // are written the same way; refused again, they are dropped.
    void aDamagedStoreIsNotWrittenBeforeItsCopy_data()
    {
        QTest::addColumn<QString>("disk");
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("closed");  // when the application ends, if before the next write
        for (const char *disk : {"full disk", "file-size limit", "room for the rewrite only"}) {
            for (const char *writer : {"shell history", "audit log"})
                QTest::addRow("%s, %s", disk, writer) << QString::fromLatin1(disk) << QString::fromLatin1(writer) << QString();
        }
        for (const char *closed : {"while there is no room", "once room is back"}) {
            for (const char *writer : {"shell history", "audit log"}) {
                QTest::addRow("room for the rewrite only, %s, closed %s", writer, closed)
                    << QStringLiteral("room for the rewrite only") << QString::fromLatin1(writer)
                    << QString::fromLatin1(closed);
            }
        }
    }

    void aDamagedStoreIsNotWrittenBeforeItsCopy()
    {
        QFETCH(QString, disk);
        QFETCH(QString, writer);
        QFETCH(QString, closed);
        useEnglish();
        std::optional<ScopedEnvironment> limit;
        if (disk == QLatin1String("file-size limit"))
            limit.emplace("NERAV_FULL_DISK", QStringLiteral("limit"));
        std::unique_ptr<FullDisk> full;
        std::unique_ptr<SmallTmpfs> small;
        QString reason;
        if (disk == QLatin1String("room for the rewrite only")) {
            small = std::make_unique<SmallTmpfs>(32);
            if (!small->isMounted())
                QSKIP("Mounting a tmpfs needs root");
            reason = qt_error_string(ENOSPC);
        } else {
            full = std::make_unique<FullDisk>();
            QVERIFY(full->kind() != FullDisk::Kind::Unusable);
            reason = full->reason();
        }
        const QDir folder(full ? full->path() : small->path());
        const QString file = folder.filePath(QStringLiteral("Nerav.conf"));
        const auto copies = [&] { return folder.entryList({QStringLiteral("Nerav.conf.damaged-*")}, QDir::Files); };
        // 40 kB of a line Qt drops: too much for the room left, which the rewrite needs little of.
        const QByteArray contents = "[General]\nadbPath=/opt/adb\nappLanguage=fr\n" + QByteArray(40000, 'x')
                                    + "\nriskAcknowledged=true\n";
        {
            QFile write(file);
            QVERIFY(write.open(QIODevice::WriteOnly));
            QCOMPARE(write.write(contents), contents.size());
        }
        const auto whileShort = [&](const std::function<void()> &work) {
            if (full)
                return full->whileFull(work);
            // Three blocks: the rewrite, its working copy and the lock file.
            if (!small->fill(3 * SmallTmpfs::block))
                return false;
            work();
            return true;
        };

        std::unique_ptr<AppModel> model;
        int step = 0;
        const auto write = [&] {
            ++step;
            const QString command = QStringLiteral("cmd %1").arg(step);
            if (writer == QLatin1String("shell history")) {
                model->shellTools()->recordHistory(command);
                return;
            }
            // The first write of the log is made at once on a worker, beside a
            // change the store holds unwritten; later ones here.
            if (step == 1)
                AppSettings::store().setValue(QStringLiteral("fastbootPath"), QStringLiteral("/opt/fastboot"));
            const QDateTime now = QDateTime::currentDateTime();
            model->auditor()->record({command}, QString(), 0, now, now);
            if (step > 1)
                model->auditor()->flush();
        };
        QStringList toldWhileShort;
        QVERIFY(whileShort([&] {
            AppSettings::useFile(file);
            model = std::make_unique<AppModel>(QStringLiteral("/nonexistent/adb"), false);
            write();
            if (!waitUntil([&] { return !model->notices().isEmpty(); }))
                return;
            write();
            toldWhileShort = englishOf(model->notices());
            if (closed == QLatin1String("while there is no room")) {
                model.reset();
                AppSettings::reset();
            }
        }));
        QCOMPARE(fileBytes(file), contents);
        QCOMPARE(folder.entryList({QStringLiteral("Nerav.conf*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Nerav.conf")});
        QCOMPARE(toldWhileShort.size(), 1);
        const QString refused = toldWhileShort.first();
        const QRegularExpression refusal(
            "^Changes to the settings are not saved until a copy of the damaged settings file can be kept\\. "
            "Could not write " + QRegularExpression::escape(file) + "\\.damaged-\\d{8}-\\d{6}: "
            + QRegularExpression::escape(reason) + "$");
        QVERIFY2(refusal.match(refused).hasMatch(), qPrintable(refused));

        if (closed == QLatin1String("while there is no room")) {
            QVERIFY(small->unmount());
            return;
        }

        QVERIFY(full ? full->makeRoom() : small->unfill());
        if (closed.isEmpty()) {
            write();
            QVERIFY(waitUntil([&] { return fileBytes(file) != contents; }));
        } else {
            model.reset();
            AppSettings::reset();
        }
        QCOMPARE(copies().size(), 1);
        const QString copy = folder.filePath(copies().first());
        QCOMPARE(fileBytes(copy), contents);
        if (closed.isEmpty()) {
            const QString kept = QStringLiteral("The settings file was damaged; a copy was kept: ") + copy;
            QCOMPARE(englishOf(model->notices()), (QStringList{refused, kept}));
        }
        const QByteArray written = fileBytes(file);
        for (const char *value : {"\nadbPath=/opt/adb\n", "\nriskAcknowledged=true\n", "cmd 1", "cmd 2"})
            QVERIFY2(written.contains(value), written.constData());
        if (closed.isEmpty())
            QVERIFY2(written.contains("cmd 3"), written.constData());
        if (writer == QLatin1String("audit log"))
            QVERIFY2(written.contains("\nfastbootPath=/opt/fastboot\n"), written.constData());
        QVERIFY2(!written.contains("appLanguage") && !written.contains("xxx"), written.constData());

        model.reset();
        AppSettings::reset();
        QVERIFY(full ? full->release() : small->unmount());
    }

    // A damaged file whose copy cannot be made while the application runs is
    // copied when it ends: at quit, while it still runs, by whichever write
    // comes first there (the command log's write still pending, the store's
    // own), or else when the store closes at the very end of the process,
    // after Qt's calendars are gone. Either copy is named with its stamp, like
    // any other, and its file written without the damage; no window tells of
    // it then, so the next start does, once: the start after tells nothing.
    void aCopyMadeAtTheEndIsToldAtTheNextStart_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("at quit") << "at quit";
        QTest::newRow("at quit, by the command log's pending write") << "command log at quit";
        QTest::newRow("at the end of the process") << "end of the process";
    }

    void aCopyMadeAtTheEndIsToldAtTheNextStart()
    {
        QFETCH(QString, end);
        const bool atQuit = end == QLatin1String("at quit");
        useEnglish();
        const ScopedEnvironment limit("NERAV_FULL_DISK", QStringLiteral("limit"));
        const QDir folder = QFileInfo(settings->path()).dir();
        QString file = folder.filePath(QStringLiteral("Nerav.conf"));
        const QByteArray contents = "[General]\nadbPath=/opt/adb\nappLanguage=fr\n";
        {
            QFile write(file);
            QVERIFY(write.open(QIODevice::WriteOnly));
            QCOMPARE(write.write(contents), contents.size());
        }

        if (atQuit) {
            FullDisk full;
            QVERIFY(full.whileFull([&] { AppSettings::useFile(file); }));
            QVERIFY(DamagedStoreFiles::instance().copyMissing(file));
            AppSettings::writeOutAtQuit();
            QCOMPARE(englishOf(SettingsNotices::instance()->take()), QStringList());
            QVERIFY(full.release());
        } else if (end == QLatin1String("command log at quit")) {
            // A command recorded while the folder is full: its write is refused.
            FullDisk full;
            std::unique_ptr<AppModel> model;
            QVERIFY(full.whileFull([&] {
                AppSettings::useFile(file);
                model = std::make_unique<AppModel>(QStringLiteral("/nonexistent/adb"), false);
                const QDateTime now = QDateTime::currentDateTime();
                model->auditor()->record({QStringLiteral("shell"), QStringLiteral("ls")}, QStringLiteral("R58M"), 1,
                                         now, now);
                QVERIFY(waitUntil([&] { return !model->notices().isEmpty(); }));
            }));
            const QStringList toldBefore = englishOf(model->notices());
            QCOMPARE(toldBefore.size(), 1);
            QVERIFY(full.makeRoom());
            QVERIFY(DamagedStoreFiles::instance().copyMissing(file));
            QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
            QVERIFY(!DamagedStoreFiles::instance().copyMissing(file));
            QCOMPARE(englishOf(model->notices()), toldBefore);
            model.reset();
            QVERIFY2(fileBytes(file).contains("shell ls"), fileBytes(file).constData());
            QVERIFY(full.release());
        } else {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QLatin1String(endsDamagedVariable), file);
            child.setProcessEnvironment(environment);
            child.start(QCoreApplication::applicationFilePath(), QStringList());
            QVERIFY(waitUntil([&] { return child.state() == QProcess::NotRunning; }, 30000));
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
        }
        const QStringList copies = folder.entryList({QStringLiteral("Nerav.conf.*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(copies.size(), 1);
        const QString name = copies.first();
        QVERIFY2(QRegularExpression(QStringLiteral("^Nerav\\.conf\\.damaged-\\d{8}-\\d{6}$")).match(name).hasMatch(),
                 qPrintable(name));
        QCOMPARE(fileBytes(folder.filePath(name)), contents);
        const QByteArray written = fileBytes(file);
        QVERIFY2(written.contains("\nadbPath=/opt/adb\n") && !written.contains("appLanguage"), written.constData());

        LaterStarts runs;
        file = runs.next(file);
        QVERIFY(!file.isEmpty());
        const QList<Message> told = SettingsNotices::instance()->take();
        const QString copy = QDir(runs.folder(0)).filePath(name);
        QCOMPARE(englishOf(told),
                 QStringList{QStringLiteral("When the app last quit, the settings file was damaged; a copy was kept: ") + copy});
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QCOMPARE(told.first().shown(), QStringLiteral("上次退出应用时，设置文件已损坏，已保留一份副本：") + copy);
        AppLanguage::setSetting(QStringLiteral("en"));

        file = runs.next(file);
        QVERIFY(!file.isEmpty());
        QCOMPARE(englishOf(SettingsNotices::instance()->take()), QStringList());
        QCOMPARE(QDir(runs.folder(1)).entryList({QStringLiteral("Nerav.conf.*")}, QDir::Files | QDir::Hidden),
                 QStringList{name});
        AppSettings::reset();
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("adbPath")), QVariant("/opt/adb"));
    }

    // A write of the store that does not reach the file (a folder in its
    // place, which stops root too, or a file-size limit the file would pass)
    // is told once per run of failures: the next write that reaches it ends
    // the run, and a later failure is told again. Meanwhile every value stays
    // in memory: the write that reaches the file holds what was there before
    // the failure. Under the limit, with SIGXFSZ as the application's start
    // leaves it, the file stays whole: Qt's writer would put a cut one in its
    // place. Stores of others tell nothing.
    void aFailedWriteIsToldOncePerRun_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("sizeLimit");
        for (const bool sizeLimit : {false, true}) {
            for (const char *writer : {"interface language", "wireless bookmark", "shell bookmark", "shell history",
                                       "backup profile", "audit log"})
                QTest::addRow("%s, %s", sizeLimit ? "file-size limit" : "folder in its place", writer)
                    << QString::fromLatin1(writer) << sizeLimit;
        }
    }

    void aFailedWriteIsToldOncePerRun()
    {
        QFETCH(QString, writer);
        QFETCH(bool, sizeLimit);
        useEnglish();
        QTemporaryDir destination;
        AppModel model(QStringLiteral("/nonexistent/adb"), false);
        int step = 0;
        const QHash<QString, std::function<void()>> writers = {
            {"interface language", [] { AppLanguage::setSetting(QStringLiteral("en")); }},
            {"wireless bookmark",
             [&] { model.wireless()->save(QStringLiteral("10.0.0.%1:5555").arg(step), QString(), QString()); }},
            {"shell bookmark", [&] { model.shellTools()->toggle(QStringLiteral("cmd %1").arg(step), QString()); }},
            {"shell history", [&] { model.shellTools()->recordHistory(QStringLiteral("cmd %1").arg(step)); }},
            {"backup profile",
             [&] {
                 BackupProfile profile(QStringLiteral("R58M"), QStringLiteral("Pixel %1").arg(step));
                 profile.destination = destination.path();
                 QVERIFY(model.backups()->save(profile));
             }},
            // The first write of the log is made at once on a worker; later ones
            // are made here (flush) rather than a second later.
            {"audit log",
             [&] {
                 const QDateTime now = QDateTime::currentDateTime();
                 model.auditor()->record({QStringLiteral("cmd %1").arg(step)}, QString(), 0, now, now);
                 if (step > 1)
                     model.auditor()->flush();
             }},
        };
        const QString file = settings->path();
        const auto write = [&] {
            ++step;
            writers.value(writer)();
        };
        if (sizeLimit)
            ProcessLimits::applyAtStart();
        FileSizeLimit limit;
        QByteArray before;
        const auto blockFile = [&] {
            if (!sizeLimit)
                return QFile::remove(file) && QDir().mkdir(file);
            before = fileBytes(file);
            return limit.lowerTo(before.size());
        };
        const auto unblockFile = [&] { return sizeLimit ? limit.restore() : QDir().rmdir(file); };
        AppSettings::store().setValue(QStringLiteral("adbPath"), QStringLiteral("/opt/adb"));
        QVERIFY(AppSettings::save(AppSettings::store()));

        QVERIFY(blockFile());
        const QString said = QStringLiteral("The settings could not be saved: ") + file;
        write();
        QVERIFY(waitUntil([&] { return !model.notices().isEmpty(); }));
        QCOMPARE(englishOf(model.notices()), QStringList{said});
        write();
        QCOMPARE(model.notices().size(), 1);
        if (sizeLimit)
            QCOMPARE(fileBytes(file), before);
        if (writer == QLatin1String("backup profile"))
            QCOMPARE(model.backups()->unsavedFile(), std::optional<QString>(file));

        // Another store on a file it cannot write: not the application's, not told.
        {
            const QString elsewhere = destination.filePath(QStringLiteral("other.ini"));
            QVERIFY(QDir().mkdir(elsewhere));
            QSettings other(elsewhere, QSettings::IniFormat);
            ShellTools tools(&other);
            tools.toggle(QStringLiteral("uptime"), QString());
            QVERIFY(!AppSettings::save(other));
        }

        QVERIFY(unblockFile());
        write();
        QVERIFY(waitUntil([&] { return QFileInfo(file).isFile(); }));
        // Read as bytes: another QSettings on the file would share the memory of this one.
        QVERIFY2(fileBytes(file).contains("\nadbPath=/opt/adb\n"), fileBytes(file).right(300).constData());
        if (writer == QLatin1String("backup profile"))
            QCOMPARE(model.backups()->unsavedFile(), std::optional<QString>());

        QVERIFY(blockFile());
        write();
        QVERIFY(waitUntil([&] { return model.notices().size() == 2; }));
        QCOMPARE(englishOf(model.notices()), (QStringList{said, said}));
        QCOMPARE(model.error(), OptionalString());  // notices, not failures
        if (sizeLimit)
            QCOMPARE(fileBytes(file), before);
        QVERIFY(unblockFile());
        QCOMPARE(QDir(QFileInfo(file).path()).entryList({QStringLiteral("*.size-*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void aDamagedElementCostsOnlyItself_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("bad");

        const auto without = [](QJsonObject object, const char *field) {
            object.remove(QLatin1String(field));
            return QJsonValue(object);
        };
        const auto with = [](QJsonObject object, const char *field, const QJsonValue &value) {
            object.insert(QLatin1String(field), value);
            return QJsonValue(object);
        };
        const QString shortId = idBad.left(35);
        const struct {
            QString key;
            QJsonObject element;
            const char *required;
            const char *date;
        } records[] = {
            {WirelessBookmarks::key, device(3), "alias", "lastConnected"},
            {ShellTools::bookmarkKey, bookmark(3), "label", nullptr},
            {CommandAuditor::key, auditEntry(3), "category", "date"},
            {BackupManager::historyKey, backupRecord(3), "result", "date"},
        };
        for (const auto &record : records) {
            const QByteArray name = record.key.toUtf8();
            QTest::newRow(name + ": no " + record.required) << record.key << without(record.element, record.required);
            QTest::newRow(name + ": 35-character id") << record.key << with(record.element, "id", shortId);
            QTest::newRow(name + ": bare number") << record.key << QJsonValue(7);
            QTest::newRow(name + ": text") << record.key << QJsonValue(QStringLiteral("cmd 3"));
            if (record.date) {
                QTest::newRow(name + ": date as text") << record.key << with(record.element, record.date, "yesterday");
                QTest::newRow(name + ": date 1e300") << record.key << with(record.element, record.date, 1e300);
            }
        }
        QTest::newRow("commandAuditLog: exit code as text")
            << QString(CommandAuditor::key) << with(auditEntry(3), "exitCode", "1");
        // The history is a list of plain values: the settings file keeps texts and
        // nested values, not numbers.
        const QString history = ShellTools::historyKey;
        QTest::newRow("shellHistory: empty") << history << QJsonValue(QString());
        QTest::newRow("shellHistory: blanks") << history << QJsonValue(QStringLiteral("  "));
        QTest::newRow("shellHistory: not text") << history << QJsonValue(QJsonObject{{"command", "cmd 3"}});
        QTest::newRow("shellHistory: repeat of the first") << history << QJsonValue(QStringLiteral("cmd 1"));
    }

    void aDamagedElementCostsOnlyItself()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, bad);
        const StoreKind &store = kind(key);
        const QString first = store.good(1).isString() ? store.good(1).toString()
                                                        : store.good(1).toObject().value(store.nameField).toString();
        const QString second = store.good(2).isString() ? store.good(2).toString()
                                                         : store.good(2).toObject().value(store.nameField).toString();
        const QVariant written = storedForm(store, QJsonArray{store.good(1), bad, store.good(2)});
        AppSettings::store().setValue(key, written);

        QCOMPARE(store.open(false), (QStringList{first, second}));
        QCOMPARE(AppSettings::store().value(key), written);  // reading wrote nothing

        if (store.changeName.isEmpty())
            return;
        QCOMPARE(store.open(true), (QStringList{first, second}));
        QStringList expected{first, second};
        // The wireless list keeps its order (never connected: by address); the
        // others put the newest first.
        if (key == WirelessBookmarks::key)
            expected.append(store.changeName);
        else
            expected.prepend(store.changeName);
        QCOMPARE(names(storedArray(store), store.nameField), expected);
    }

    // What is not an array reads as an empty list and stays as it is.
    void notAnArrayReadsEmpty_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        for (const StoreKind &store : kinds()) {
            if (store.nameField.isEmpty())
                continue;
            const QByteArray name = store.key.toUtf8();
            QTest::newRow(name + ": object") << store.key << QVariant(QByteArray(R"({"id":"x"})"));
            QTest::newRow(name + ": damaged JSON") << store.key << QVariant(QByteArray("[{\"id\":"));
            QTest::newRow(name + ": number") << store.key << QVariant(5);
        }
    }

    void notAnArrayReadsEmpty()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        AppSettings::store().setValue(key, stored);
        QVERIFY(kind(key).open(false).isEmpty());
        QCOMPARE(AppSettings::store().value(key).toString(), stored.toString());
    }

    void longHistoryReadsAtMost30Distinct()
    {
        QVariantList stored;
        for (int i = 0; i < 500; ++i) {
            switch (i % 5) {
            case 0: stored << QString(); break;
            case 1: stored << QVariantMap{{QStringLiteral("x"), i}}; break;
            case 2: stored << QStringLiteral("cmd %1").arg(i % 40); break;
            default: stored << QStringLiteral("cmd %1").arg(i); break;
            }
        }
        AppSettings::store().setValue(ShellTools::historyKey, stored);
        const QStringList history = ShellTools().history();
        QCOMPARE(history.size(), 30);
        QCOMPARE(history.mid(0, 4), (QStringList{"cmd 2", "cmd 3", "cmd 4", "cmd 7"}));
        QCOMPARE(QSet<QString>(history.begin(), history.end()).size(), 30);
    }

    // The reader the stores share (the backup profiles will use it too).
    void readerKeepsOrderAndStopsAtTheLimit()
    {
        const QJsonArray array{1, "two", 3, 4, QJsonValue(), 5};
        const auto number = [](const QJsonValue &value) -> std::optional<int> {
            if (!value.isDouble())
                return std::nullopt;
            return value.toInt();
        };
        QCOMPARE(StoredJson::readList(array, number), (QList<int>{1, 3, 4, 5}));
        QCOMPARE(StoredJson::readList(array, number, 2), (QList<int>{1, 3}));
        QCOMPARE(StoredJson::readList(QVariant(QJsonDocument(array).toJson()), number), (QList<int>{1, 3, 4, 5}));
        QCOMPARE(StoredJson::readList(QVariant(), number), QList<int>());
        QCOMPARE(StoredJson::readList(QByteArray("{}"), number), QList<int>());
    }

    // Nothing prevents two stored entries with one address: both are shown, and
    // saving that address updates the first only.
    void twoEntriesWithOneAddress()
    {
        QJsonObject other = device(1);
        other.insert("id", id2);
        other.insert("alias", "Second");
        AppSettings::store().setValue(WirelessBookmarks::key,
                                      QJsonDocument(QJsonArray{device(1), other}).toJson(QJsonDocument::Compact));
        WirelessBookmarks store;
        QCOMPARE(store.devices().size(), 2);
        store.save(QStringLiteral("10.0.0.1:5555"), QStringLiteral("Renamed"), QString());
        QCOMPARE(store.devices().size(), 2);
        QCOMPARE(store.devices().at(0).alias, QStringLiteral("Renamed"));
        QCOMPARE(store.devices().at(0).id.toString(QUuid::WithoutBraces).toUpper(), id1);
        QCOMPARE(store.devices().at(1).alias, QStringLiteral("Second"));
    }
};

QTEST_GUILESS_MAIN(StoredListsTest)
#include "tst_storedlists.moc"
