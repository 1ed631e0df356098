#include "AppModel.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "ModelFixture.h"
#include "SystemBarSnapshot.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// This serial is also spelled out inside the literal keys below, such as
// systemBarsBackup.R58M123.0, so changing it here means changing those keys too.
const QString serial = QStringLiteral("R58M123");
using OptionalText = std::optional<QString>;

// The model's output after a successful apply. The text is compared whole, so any rewording in the
// application has to be repeated here.
const QString done = QStringLiteral(
    "Settings stored and read back. Visual behavior depends on Android and the manufacturer.");
const QString noBackup = QStringLiteral("No saved system bar settings for this device and user.");
const QString unreadable = QStringLiteral(
    "The saved system bar settings for this device and user cannot be read. Nothing was changed. Use Restore System "
    "Bars to keep a copy of them and start again from the current values.");
// Restore on such an entry: the copy that keeps it, or why none can be kept.
QString forgotten(const QString &copy)
{
    // Takes the full path of the copy, not its file name, since the message has to tell the user
    // where to find it.
    return QStringLiteral("The saved system bar settings for this device and user cannot be read, so the device was "
                          "not changed. A copy of them is kept in %1; here they are forgotten, and the next Apply "
                          "System Bars saves the current values as the originals.")
        .arg(copy);
}
// The reason is appended after the trailing space of the fixed part, so it must be a complete
// sentence of its own.
QString keptUncopied(const QString &reason)
{
    return QStringLiteral("The saved system bar settings for this device and user cannot be read, and no copy of them "
                          "could be kept, so they stay and the device was not changed. ")
        + reason;
}
const QString policyFile = QStringLiteral("settings/global/policy_control");
const QString iconsFile = QStringLiteral("settings/secure/icon_blacklist");

// Returns the raw variant, so a comparison covers the type as well as the content; a QString entry
// and a QByteArray entry are treated differently by the code under test. It asks the open store,
// not the file on disk, which is why checks of the file open their own QSettings.
QVariant stored(const QString &key)
{
    return AppSettings::store().value(key);
}

} // namespace

// System bars: the policy table and icon-list rule, and applying and restoring
// over the stand-in's settings command, with the saved values in the settings store.
class SystemBarsTest : public QObject, public ModelFixture
{
    Q_OBJECT

private:
    // Used by the helpers instead of the constant so that one test can switch to another serial;
    // it must be set before device() and selectDevice() are called.
    QString m_serial = serial;

    // The device list is set first so that the serial selected next is one the model already
    // knows.
    void selectDevice()
    {
        model->setDevices({Device{m_serial, "device", "Pixel", "USB"}});
        model->setSelected(m_serial);
    }

    // A change goes on after changeSystemBars() returns, so status, error and device values mean
    // nothing until the model is no longer busy.
    bool waitIdle() { return waitUntil([&] { return !model->busy(); }, 20000); }

    void device(const OptionalText &policy, const OptionalText &icons)
    {
        adb->on({"-s", m_serial, "shell", "**"}).deviceSettings();
        if (policy)
            adb->setDeviceValue(policyFile, *policy);
        if (icons)
            adb->setDeviceValue(iconsFile, *icons);
    }

    // The final false selects applying. A failed wait returns only from this helper, yet Qt Test
    // still marks the running test as failed.
    void apply(bool status, bool navigation, const QSet<QString> &icons)
    {
        model->changeSystemBars(status, navigation, icons, false);
        QVERIFY(waitIdle());
    }

    // The final true selects restoring: the values written then come from the saved entry, not
    // from the two flags and the empty set passed here.
    void restore()
    {
        model->changeSystemBars(false, false, {}, true);
        QVERIFY(waitIdle());
    }

    // The device commands that wrote something.
    QStringList writes() const
    {
        // A write is sent as one ready-quoted command line, giving four arguments: -s, the serial,
        // shell and the line. Reads pass their words separately and so have more, as in the five
        // of the am get-current-user query. The count is the whole test, so a change in how either
        // kind is sent would make this list wrong.
        QStringList result;
        for (const QStringList &arguments : adb->argumentLists()) {
            if (arguments.size() == 4)
                result << arguments.at(3);
        }
        return result;
    }

private Q_SLOTS:
    // Qt Test runs all test functions on one object, so the serial changed by userAndSerialName()
    // has to be put back for the next test.
    void init()
    {
        setUpFixture();
        makeModel();
        m_serial = serial;
    }

    void cleanup()
    {
        // Checking the result makes a failed teardown fail the test it belongs to instead of
        // passing unnoticed.
        QVERIFY(tearDownFixture());
    }

    void policy_data()
    {
        QTest::addColumn<bool>("status");
        QTest::addColumn<bool>("navigation");
        QTest::addColumn<QString>("value");
        QTest::newRow("both") << true << true << "immersive.full=*";
        QTest::newRow("status") << true << false << "immersive.status=*";
        QTest::newRow("navigation") << false << true << "immersive.navigation=*";
        // The text "null" stands for a setting that is absent: it is the value compared after a
        // readback, and writing it turns into a delete command, as applyApplyRestore() shows.
        QTest::newRow("none") << false << false << "null";
    }

    void policy()
    {
        QFETCH(bool, status);
        QFETCH(bool, navigation);
        QTEST(SystemBars::policy(status, navigation), "value");
    }

    void iconList_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("result");
        // Here clock is a managed name that is not to be hidden, so it goes; rotate is not
        // managed, so it stays; battery and wifi are added. The result is sorted, not in the order
        // of the input.
        QTest::newRow("others kept, managed replaced") << "rotate,clock" << QStringList{"wifi", "battery"}
                                                       << "battery,rotate,wifi";
        // A current value of "null" counts as an empty list, not as an icon of that name, and an
        // empty result becomes "null" again.
        QTest::newRow("null and nothing: delete") << "null" << QStringList{} << "null";
        QTest::newRow("only managed left out: delete") << "clock,wifi" << QStringList{} << "null";
        QTest::newRow("unmanaged name never written") << "null" << QStringList{"clock", "nfc"} << "clock";
        // The space before rotate is kept as part of the name. It also sorts before any letter,
        // which is why that piece comes ahead of alarm_clock.
        QTest::newRow("empty pieces dropped, others untrimmed") << ",, rotate,,zen" << QStringList{"alarm_clock"}
                                                                << " rotate,alarm_clock,zen";
    }

    void iconList()
    {
        QFETCH(QString, current);
        QFETCH(QStringList, hidden);
        QTEST(SystemBars::iconList(current, QSet<QString>(hidden.begin(), hidden.end())), "result");
    }

    // Decoding has to be strict because a decoded entry is written to the device. The two rows
    // with a wrong user matter most: QJsonValue::toInt() gives 0 for both "0" as text and 0.5, so
    // a lenient reader would take either for user 0.
    void snapshotDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable");
        QTest::newRow("complete") << QByteArray(R"({"icons":"null","user":0,"policy":"x"})") << true;
        QTest::newRow("array") << QByteArray(R"([{"policy":"x","icons":"y","user":0}])") << false;
        QTest::newRow("no icons") << QByteArray(R"({"policy":"x","user":0})") << false;
        QTest::newRow("user as text") << QByteArray(R"({"policy":"x","icons":"y","user":"0"})") << false;
        QTest::newRow("user not whole") << QByteArray(R"({"policy":"x","icons":"y","user":0.5})") << false;
        QTest::newRow("not JSON") << QByteArray("policy=x") << false;
    }

    void snapshotDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        QCOMPARE(SystemBarSnapshot::decoded(bytes).has_value(), readable);
        // The round trip uses a single quote, the text "null" and a user other than 0, values that
        // a careless encoding could change or lose.
        const SystemBarSnapshot snapshot{QStringLiteral("a'b"), QStringLiteral("null"), 10};
        QCOMPARE(SystemBarSnapshot::decoded(snapshot.encoded()), std::optional(snapshot));
    }

    // The first apply saves the values from before it; a second keeps them; a
    // restore writes them back and drops the entry.
    void applyApplyRestore()
    {
        device(OptionalText("immersive.status=apps"), OptionalText("rotate,clock"));
        selectDevice();
        const QString key = QStringLiteral("systemBarsBackup.R58M123.0");
        // An entry of another device, present throughout, shows at the end that a restore removes
        // only its own key.
        AppSettings::store().setValue(QStringLiteral("systemBarsBackup.OTHER.0"), QByteArray("keep"));

        apply(true, true, {"wifi", "battery"});
        QCOMPARE(model->status(), QStringLiteral("Apply System Bars: done"));
        QCOMPARE(model->output(), done);
        QCOMPARE(adb->deviceValue(policyFile), OptionalText("immersive.full=*"));
        QCOMPARE(adb->deviceValue(iconsFile), OptionalText("battery,rotate,wifi"));
        // The order counts as well: the policy is written before the icons. Each command names the
        // user explicitly, so the change lands on the user whose values were saved.
        QCOMPARE(writes(), (QStringList{"'settings' '--user' '0' 'put' 'global' 'policy_control' 'immersive.full=*'",
                                        "'settings' '--user' '0' 'put' 'secure' 'icon_blacklist' 'battery,rotate,wifi'"}));
        const QVariant first = stored(key);
        QCOMPARE(first.typeId(), QMetaType::QByteArray);
        QCOMPARE(SystemBarSnapshot::decoded(first.toByteArray()),
                 std::optional(SystemBarSnapshot{"immersive.status=apps", "rotate,clock", 0}));

        adb->reset();
        device(std::nullopt, std::nullopt);
        // The icon list on the device is now "battery,rotate,wifi". With nothing to hide, both
        // managed names drop out and the unmanaged rotate remains, so this setting is rewritten,
        // while the policy has nothing left and is deleted.
        apply(false, false, {});
        QCOMPARE(model->status(), QStringLiteral("Apply System Bars: done"));
        // Nothing hidden: both settings deleted, "null" read back.
        QCOMPARE(writes(), (QStringList{"'settings' '--user' '0' 'delete' 'global' 'policy_control'",
                                        "'settings' '--user' '0' 'put' 'secure' 'icon_blacklist' 'rotate'"}));
        QCOMPARE(adb->deviceValue(policyFile), OptionalText());
        // If the second apply saved again, the entry would hold "immersive.full=*" from the first
        // apply and the user's own values would be lost.
        QCOMPARE(stored(key), first);

        restore();
        QCOMPARE(model->status(), QStringLiteral("Restore System Bars: done"));
        QCOMPARE(adb->deviceValue(policyFile), OptionalText("immersive.status=apps"));
        // The saved list comes back exactly as it was, clock included; the icon-list rule is not
        // applied to it.
        QCOMPARE(adb->deviceValue(iconsFile), OptionalText("rotate,clock"));
        QVERIFY(!AppSettings::store().contains(key));
        QCOMPARE(stored(QStringLiteral("systemBarsBackup.OTHER.0")), QVariant(QByteArray("keep")));

        // A second restore finds nothing, after reading the current values only.
        adb->reset();
        device(std::nullopt, std::nullopt);
        // A known text in the output shows that the refused restore leaves it alone.
        model->setOutput(QStringLiteral("kept"));
        restore();
        QCOMPARE(model->status(), QStringLiteral("Restore System Bars: failed"));
        QCOMPARE(model->error(), OptionalText(noBackup));
        // The three commands are the query for the current user and one read for each of the two
        // settings.
        QCOMPARE(adb->argumentLists().size(), 3);
        QVERIFY(writes().isEmpty());
        QCOMPARE(model->output(), QStringLiteral("kept"));
    }

    // A restore that fails at any step keeps the entry byte for byte.
    void failedRestoreKeepsTheEntry_data()
    {
        QTest::addColumn<QString>("stuck");
        QTest::newRow("policy write does not stick") << "nostick.global.policy_control";
        QTest::newRow("icon write does not stick") << "nostick.secure.icon_blacklist";
    }

    void failedRestoreKeepsTheEntry()
    {
        QFETCH(QString, stuck);
        device(OptionalText("immersive.full=*"), OptionalText("clock"));
        adb->setDeviceValue(stuck, QString());
        selectDevice();
        const QString key = QStringLiteral("systemBarsBackup.R58M123.0");
        // Both saved values differ from those on the device, "null" against "immersive.full=*" and
        // "rotate" against "clock". Were they equal, a lost write would read back as correct and
        // the test would prove nothing.
        const QByteArray entry = SystemBarSnapshot{"null", "rotate", 0}.encoded();
        AppSettings::store().setValue(key, entry);
        restore();
        QCOMPARE(model->status(), QStringLiteral("Restore System Bars: failed"));
        QCOMPARE(model->error(), OptionalText("Settings readback failed; try Restore System Bars."));
        QCOMPARE(stored(key), QVariant(entry));
    }

    // An entry that cannot be decoded is never written to the device. Apply
    // refuses before any device write. Restore writes nothing either: it keeps
    // a copy of the settings file holding the entry beside it, tells where,
    // and forgets the entry, so that the next apply saves the current values
    // as the originals. While no such copy can be kept (here the settings file
    // cannot be written, a folder in its place), restore refuses and the entry
    // stays.
    void unreadableEntry_data()
    {
        QTest::addColumn<QVariant>("entry");
        QTest::addColumn<bool>("writable");
        QTest::newRow("array") << QVariant(QByteArray(R"([{"policy":"x","icons":"y","user":0}])")) << true;
        QTest::newRow("no icons") << QVariant(QByteArray(R"({"policy":"x","user":0})")) << true;
        // This entry decodes without trouble, but it names user 10 under a key that ends in 0. The
        // user inside must match the key, or values of one user could be written for another.
        QTest::newRow("user of another key") << QVariant(QByteArray(R"({"policy":"x","icons":"y","user":10})")) << true;
        // The same JSON would be accepted as a QByteArray. As a QString it is refused, since the
        // type is part of what makes an entry readable.
        QTest::newRow("text, not data") << QVariant(QStringLiteral(R"({"policy":"x","icons":"y","user":0})")) << true;
        QTest::newRow("no icons, the settings file not writable at first")
            << QVariant(QByteArray(R"({"policy":"x","user":0})")) << false;
    }

    void unreadableEntry()
    {
        QFETCH(QVariant, entry);
        QFETCH(bool, writable);
        device(OptionalText("immersive.status=*"), OptionalText("clock"));
        selectDevice();
        const QString key = QStringLiteral("systemBarsBackup.R58M123.0");
        AppSettings::store().setValue(key, entry);
        apply(true, true, {"wifi"});
        QCOMPARE(model->status(), QStringLiteral("Apply System Bars: failed"));
        QCOMPARE(model->error(), OptionalText(unreadable));
        QVERIFY(writes().isEmpty());
        QCOMPARE(adb->deviceValue(policyFile), OptionalText("immersive.status=*"));
        QCOMPARE(stored(key), entry);

        const QString file = settings->path();
        const QDir folder = QFileInfo(file).dir();
        // Lists the directory anew at each call, so it can be used before and after a restore. The
        // pattern needs a dot after the full file name, so the settings file itself does not
        // match, nor does the folder put in its place.
        const auto copies = [&] { return folder.entryList({QFileInfo(file).fileName() + QStringLiteral(".*")}); };
        if (!writable) {
            // The store may not have written its file yet, so a missing file is as good as a
            // removed one.
            QVERIFY(!QFileInfo::exists(file) || QFile::remove(file));
            QVERIFY(QDir().mkdir(file));
            restore();
            QCOMPARE(model->status(), QStringLiteral("Restore System Bars: failed"));
            QCOMPARE(model->error(), OptionalText(keptUncopied(QStringLiteral("The settings could not be saved: ") + file)));
            QVERIFY(writes().isEmpty());
            // The file is gone by now, but the open store still holds the entry, and the restore
            // must not drop it from there either.
            QCOMPARE(stored(key), entry);
            QCOMPARE(copies(), QStringList());
            // With the folder gone the file can be written again, so the next restore goes the
            // same way as in the other rows.
            QVERIFY(QDir().rmdir(file));
        }

        restore();
        // Exactly one copy, which also means that the refused attempt before it left nothing
        // behind.
        QCOMPARE(copies().size(), 1);
        const QString copy = folder.filePath(copies().first());
        // The entry is forgotten, yet the status stays "failed", because no value was restored on
        // the device.
        QCOMPARE(model->status(), QStringLiteral("Restore System Bars: failed"));
        QCOMPARE(model->error(), OptionalText(forgotten(copy)));
        // The error was raised before this switch, so its text has to be translated when it is
        // shown, not when it is set. English is set again right after the check.
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        QVERIFY(model->errorText().shown().startsWith(QStringLiteral("此设备和用户已保存的系统栏设置无法读取，因此未更改设备。")));
        AppLanguage::setSetting(QStringLiteral("en"));
        QVERIFY(writes().isEmpty());
        QCOMPARE(adb->deviceValue(policyFile), OptionalText("immersive.status=*"));
        QCOMPARE(adb->deviceValue(iconsFile), OptionalText("clock"));
        QVERIFY(!AppSettings::store().contains(key));
        QVERIFY(QFileInfo(file).isFile());
        // Forgetting must reach the disk, not just the open store, or the next start would read
        // the entry again. The file's content is printed if the check fails.
        QVERIFY2(!fileBytes(file).contains("systemBarsBackup"), fileBytes(file).constData());
        // Opened on its own path, the copy must return the entry with its type, so the row with
        // text gives text and the others give byte arrays.
        QCOMPARE(QSettings(copy, QSettings::IniFormat).value(key), entry);

        apply(true, true, {"wifi"});
        QCOMPARE(model->status(), QStringLiteral("Apply System Bars: done"));
        // The saved originals are the values set up at the start of the test, which proves that
        // neither the refused apply nor the restores changed the device.
        QCOMPARE(SystemBarSnapshot::decoded(stored(key).toByteArray()),
                 std::optional(SystemBarSnapshot{"immersive.status=*", "clock", 0}));
        QCOMPARE(adb->deviceValue(policyFile), OptionalText("immersive.full=*"));
        QCOMPARE(adb->deviceValue(iconsFile), OptionalText("wifi"));
    }

    // Nothing but the entry leads back to the device's values, so no later start
    // drops it, not even one whose settings file it makes damaged: apply goes on
    // refusing, with no device write, start after start. An entry that is no
    // JSON object is damage, copied aside once and told once; the copy is not
    // made again at the next start, which finds it holding the same entry, nor
    // by restore, which names it.
    void unreadableEntryOutlivesRestarts_data()
    {
        QTest::addColumn<QVariant>("entry");
        // Tells whether a start takes the file for damaged because of this entry. That holds for
        // anything but a JSON object stored as bytes; an object that merely lacks a field is left
        // for apply and restore to refuse.
        QTest::addColumn<bool>("damage");
        QTest::newRow("array") << QVariant(QByteArray(R"([{"policy":"x","icons":"y","user":0}])")) << true;
        QTest::newRow("not JSON") << QVariant(QByteArray("policy=x")) << true;
        QTest::newRow("text, not data") << QVariant(QStringLiteral(R"({"policy":"x","icons":"y","user":0})")) << true;
        QTest::newRow("object without icons") << QVariant(QByteArray(R"({"policy":"x","user":0})")) << false;
    }

    void unreadableEntryOutlivesRestarts()
    {
        QFETCH(QVariant, entry);
        QFETCH(bool, damage);
        const QString key = QStringLiteral("systemBarsBackup.R58M123.0");
        AppSettings::store().setValue(key, entry);
        // The later starts read the file, so the entry has to be on disk before the first of them.
        QVERIFY(AppSettings::save(AppSettings::store()));

        QString file = settings->path();
        LaterStarts starts;
        // Gone before the starts' store closes, also when a check fails: its
        // audit log would open the default store to write itself.
        const auto dropModel = qScopeGuard([&] { model.reset(); });
        // Collects the notices of both starts, so a message repeated at the second start would
        // show up as a second element.
        QStringList told;
        for (int start = 0; start < 2; ++start) {
            // The old model has to go before next() moves on to another settings file, and the new
            // one is made only afterwards, so that it works on the store of its own start.
            model.reset();
            file = starts.next(file);
            QVERIFY(!file.isEmpty());
            makeModel();
            for (const Message &notice : model->notices())
                told << notice.english();
            // Clears the commands recorded so far, so that writes() covers this start alone.
            adb->reset();
            device(OptionalText("immersive.status=*"), OptionalText("clock"));
            selectDevice();
            apply(true, true, {"wifi"});
            QCOMPARE(model->status(), QStringLiteral("Apply System Bars: failed"));
            QCOMPARE(model->error(), OptionalText(unreadable));
            QVERIFY(writes().isEmpty());
            QCOMPARE(adb->deviceValue(policyFile), OptionalText("immersive.status=*"));
            QCOMPARE(stored(key), entry);
        }

        // Restore ends it, naming the copy beside the file that holds it: the
        // one made at the first start, or, without damage, one made now.
        const QString name = QFileInfo(file).fileName() + QStringLiteral(".damaged-*");
        // The folder of the second start is searched, after both starts have run. One copy in the
        // damaged case therefore means that the second start made no further one.
        const QStringList before = QDir(starts.folder(1)).entryList({name}, QDir::Files);
        QCOMPARE(before.size(), damage ? 1 : 0);
        restore();
        const QStringList copies = QDir(starts.folder(1)).entryList({name}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        // The names must be equal too: restore points to the copy that already exists instead of
        // replacing it with a new one.
        if (damage)
            QCOMPARE(copies, before);
        QCOMPARE(model->error(), OptionalText(forgotten(QDir(starts.folder(1)).filePath(copies.first()))));
        QVERIFY(writes().isEmpty());
        QCOMPARE(QSettings(QDir(starts.folder(1)).filePath(copies.first()), QSettings::IniFormat).value(key), entry);
        apply(true, true, {"wifi"});
        QCOMPARE(model->status(), QStringLiteral("Apply System Bars: done"));
        const QVariant originals = stored(key);
        QCOMPARE(SystemBarSnapshot::decoded(originals.toByteArray()),
                 std::optional(SystemBarSnapshot{"immersive.status=*", "clock", 0}));

        // The model goes first because its audit log would open the store again while being
        // destroyed. The scope guard later finds the pointer empty and does nothing.
        model.reset();
        AppSettings::reset();  // written out, as when the application ends
        // A separate QSettings reads the file itself, showing that the new originals were written
        // out and did not live only in the store just closed.
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(key), originals);
        if (damage) {
            // The message names the path in the first start's folder, where the copy was made,
            // while the copy itself has since gone along to the second start's folder. Only the
            // file name is the same in both.
            const QString copy = QDir(starts.folder(0)).filePath(copies.first());  // made at the first start
            QCOMPARE(told, QStringList{QStringLiteral("The settings file was damaged; a copy was kept: ") + copy});
        } else {
            QCOMPARE(told, QStringList());
        }
        QVERIFY(QDir(starts.folder(0)).isEmpty());
    }

    // Saved values reach the device shell intact and inert: every word is quoted.
    void storedValuesAreQuoted()
    {
        QTemporaryDir folder;
        const QString marker = folder.filePath(QStringLiteral("ran"));
        // The single quote would end a single-quoted word, and the semicolon, the $( ), the
        // newline and the backticks are four ways to start a further command. Each %1 becomes the
        // marker's path, so any of them taking effect would create that file.
        const QString hostile = QStringLiteral("a'b; touch %1 $(touch %1)\nnext `touch %1`").arg(marker);
        device(std::nullopt, std::nullopt);
        selectDevice();
        AppSettings::store().setValue(QStringLiteral("systemBarsBackup.R58M123.0"),
                                      SystemBarSnapshot{hostile, QStringLiteral("clock;x"), 0}.encoded());
        restore();
        QCOMPARE(model->status(), QStringLiteral("Restore System Bars: done"));
        QCOMPARE(adb->deviceValue(policyFile), OptionalText(hostile));
        QCOMPARE(adb->deviceValue(iconsFile), OptionalText("clock;x"));
        // The value checks show that the text arrived whole; the missing marker shows that no part
        // of it was run on the way.
        QVERIFY(!QFile::exists(marker));
    }

    // The entry belongs to a device and an Android user.
    void userAndSerialName()
    {
        // Dots and a colon, as in the serial of a device connected over the network, must survive
        // in the settings key, where dots also separate the parts.
        m_serial = QStringLiteral("10.0.0.5:5555");
        device(OptionalText("immersive.navigation=*"), std::nullopt);
        selectDevice();
        apply(true, false, {});
        QCOMPARE(model->status(), QStringLiteral("Apply System Bars: done"));
        const QString key = QStringLiteral("systemBarsBackup.10.0.0.5:5555.0");
        QVERIFY(AppSettings::store().contains(key));

        // The user changed: no entry under the new user's key.
        adb->setDeviceValue(QStringLiteral("user"), QStringLiteral("10"));
        restore();
        QCOMPARE(model->error(), OptionalText(noBackup));
        // The refused restore must leave the first user's entry alone and must not create one for
        // the new user.
        QVERIFY(AppSettings::store().contains(key));
        QVERIFY(!AppSettings::store().contains(QStringLiteral("systemBarsBackup.10.0.0.5:5555.10")));

        adb->setDeviceValue(QStringLiteral("user"), QStringLiteral("0"));
        // Drops the error left by the refused restore before the next one runs.
        model->setError(std::nullopt);
        // Back under user 0 the same entry is found again and used up.
        restore();
        QCOMPARE(model->status(), QStringLiteral("Restore System Bars: done"));
        QCOMPARE(adb->deviceValue(policyFile), OptionalText("immersive.navigation=*"));
        QVERIFY(!AppSettings::store().contains(key));
    }

    void unknownUser()
    {
        // This narrower answer has to win over the one for all shell commands that device() adds
        // next. Its text holds no user number, so no backup key can be formed.
        adb->on({"-s", serial, "shell", "am", "get-current-user"}).out("Exception: no user\n");
        device(std::nullopt, std::nullopt);
        selectDevice();
        apply(true, true, {});
        QCOMPARE(model->error(),
                 OptionalText("Could not identify the current Android user. Reconnect and refresh the app list."));
        // The user query is the only command sent: without a user the change stops before it reads
        // or writes any setting.
        QCOMPARE(adb->argumentLists().size(), 1);
    }
};

// Starts a QCoreApplication, enough for the event loop and free of any display. The moc output is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SystemBarsTest)
#include "tst_systembars.moc"
