/*
 * Checks the rules for backup folders and the JSON forms of profiles and manifests, with no
 * device, model or settings store involved. Folder lists go through
 * BackupProfile::validatedFolders, which either returns a cleaned, sorted list or throws one of
 * three messages. The stored forms are tested by a round trip through toJson and fromJson, then by
 * damaging one field at a time to see whether the entry is still read.
 */
#include "ADBError.h"
#include "AndroidPaths.h"
#include "BackupProfile.h"
#include "StoredJson.h"

#include <QJsonArray>
#include <QTest>

// Which device folders may be backed up, and the stored forms of a profile and
// of a manifest.
namespace {

// The refusals are compared word for word, so a change to the wording in the app has to be made
// here too.
const QString shared = QStringLiteral("Choose a folder inside shared storage, such as /sdcard/DCIM.");
const QString android = QStringLiteral("Android app data and OBB folders are excluded from backup.");
const QString none = QStringLiteral("Select at least one backup folder.");

// Turns the exception into a text. The error is written only on a refusal, so the caller must pass
// an empty string for "accepted" to be recognisable.
QStringList validated(const QStringList &entries, QString *error)
{
    try {
        return BackupProfile::validatedFolders(entries);
    } catch (const ADBError &failure) {
        *error = failure.message();
        return {};
    }
}

} // namespace

class BackupProfileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void validatedFolders_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("error");

        // Four entries become two. Blanks and the end slash go, /storage/emulated/0 becomes
        // /sdcard, and "sdcard/Music" gains its first slash. The two spellings of DCIM then merge,
        // and DCIM/Camera is dropped because DCIM already covers it.
        QTest::newRow("the example") << QStringList{"  /storage/emulated/0/DCIM/ \n", "/sdcard/DCIM/Camera",
                                                    "sdcard/Music", "/sdcard/DCIM"}
                                     << QStringList{"/sdcard/DCIM", "/sdcard/Music"} << QString();
        // An entry of blanks is a bad folder and not a missing one; the message about selecting a
        // folder is kept for an empty list.
        QTest::newRow("blank") << QStringList{" \t"} << QStringList() << shared;
        // The root of shared storage is refused in each of its spellings, since only folders
        // inside it may be chosen.
        QTest::newRow("/sdcard") << QStringList{"/sdcard"} << QStringList() << shared;
        QTest::newRow("/sdcard/") << QStringList{"/sdcard/"} << QStringList() << shared;
        QTest::newRow("/storage/emulated/0") << QStringList{"/storage/emulated/0"} << QStringList() << shared;
        // The root is matched by case, whereas the Android folder is refused in any case, as
        // "android/media" below shows.
        QTest::newRow("upper case") << QStringList{"/SDCARD/DCIM"} << QStringList() << shared;
        QTest::newRow("outside") << QStringList{"/data/local/tmp"} << QStringList() << shared;
        QTest::newRow("leading dash") << QStringList{"-rf /sdcard/DCIM"} << QStringList() << shared;
        QTest::newRow("/sdcard/Android") << QStringList{"/sdcard/Android"} << QStringList() << android;
        QTest::newRow("android/media") << QStringList{"/sdcard/android/media"} << QStringList() << android;
        QTest::newRow("emulated obb") << QStringList{"/storage/emulated/0/Android/obb"} << QStringList() << android;
        // The path would lead to /sdcard/Music, which is allowed, but ".." is refused as such and
        // never resolved. The refusal uses the same text as the Android folders.
        QTest::newRow("dot dot inside") << QStringList{"/sdcard/DCIM/../Music"} << QStringList() << android;
        // Begins with /sdcard/ and so passes the test for shared storage; the rule against ".." is
        // what stops it from leaving.
        QTest::newRow("/sdcard/../data") << QStringList{"/sdcard/../data"} << QStringList() << android;
        QTest::newRow("NUL") << QStringList{QStringLiteral("/sdcard/a") + QChar(0) + QStringLiteral("b")}
                             << QStringList() << android;
        QTest::newRow("line feed") << QStringList{"/sdcard/a\nb"} << QStringList() << android;
        // Entries are checked in the given order. "/data" alone would give the shared storage
        // message, but the first entry has already ended the check.
        QTest::newRow("first refusal wins") << QStringList{"/sdcard/Android", "/data"} << QStringList() << android;
        QTest::newRow("nothing") << QStringList() << QStringList() << none;
        QTest::newRow("one folder, two spellings") << QStringList{"/storage/emulated/0/DCIM", "/sdcard/DCIM/"}
                                                   << QStringList{"/sdcard/DCIM"} << QString();
        QTest::newRow("inside another") << QStringList{"/sdcard/DCIM/Camera", "/sdcard/DCIM"}
                                        << QStringList{"/sdcard/DCIM"} << QString();
        // "/sdcard/DCIM" begins with "/sdcard/DC" but not with "/sdcard/DC/", so neither contains
        // the other and both stay. Comparing without the slash would silently drop DCIM.
        QTest::newRow("prefix but not inside") << QStringList{"/sdcard/DCIM", "/sdcard/DC"}
                                               << QStringList{"/sdcard/DC", "/sdcard/DCIM"} << QString();
        // Inner slashes are not merged, so these count as two different folders. The doubled one
        // sorts first because "/" comes before "D".
        QTest::newRow("double slash kept") << QStringList{"/sdcard//DCIM", "/sdcard/DCIM"}
                                           << QStringList{"/sdcard//DCIM", "/sdcard/DCIM"} << QString();
        // Hostile names are folders like any other: the run quotes them.
        const QString hostile[] = {"/sdcard/it's", "/sdcard/$(touch x)", "/sdcard/`touch x`", "/sdcard/a;b",
                                   "/sdcard/a\rb", "/sdcard/-rf", "/sdcard/照片 2024", "/sdcard/" + QString(5000, 'n')};
        // The row title is cut to 24 characters because one of the names is over 5000 long; the
        // data keeps the full name.
        for (const QString &name : hostile)
            QTest::newRow(qPrintable("kept: " + name.left(24))) << QStringList{name} << QStringList{name} << QString();
    }

    void validatedFolders()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        QString thrown;
        QCOMPARE(validated(entries, &thrown), expected);
        QCOMPARE(thrown, error);
    }

    // A folder name reaches the device shell as one word, whatever it holds.
    void quotedFolderIsOneWord()
    {
        // A single-quoted shell word cannot contain an apostrophe, so the quote is closed, the
        // apostrophe is added in double quotes, and the quote is opened again. The shell joins the
        // three pieces into one word. Inside single quotes, $(x) is plain text.
        QCOMPARE(AndroidPaths::quote(QStringLiteral("/sdcard/it's")), QStringLiteral("'/sdcard/it'\"'\"'s'"));
        QCOMPARE(AndroidPaths::quote(QStringLiteral("/sdcard/$(x)")), QStringLiteral("'/sdcard/$(x)'"));
    }

    void profileStoredForm()
    {
        BackupProfile profile(QStringLiteral("R58M"), QStringLiteral("Phone"));
        QCOMPARE(profile.folders, (QStringList{"/sdcard/DCIM", "/sdcard/Music", "/sdcard/Download"}));
        QJsonObject json = profile.toJson();
        QCOMPARE(json.value("id").toString(), profile.id.toString(QUuid::WithoutBraces).toUpper());
        // Unset dates are left out, not written as null, although null is accepted when reading.
        QVERIFY(!json.contains("lastSuccess"));
        QVERIFY(!json.contains("lastAttempt"));
        // QJsonObject returns its keys sorted, so this checks which keys exist and not the order
        // in which they were written.
        QCOMPARE(json.keys(), (QStringList{"destination", "folders", "id", "intervalHours", "name", "onUSB", "serial"}));
        QCOMPARE(BackupProfile::fromJson(json), std::optional<BackupProfile>(profile));

        profile.lastAttempt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        // The half second shows that fractions survive the round trip.
        profile.lastSuccess = QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC);
        profile.intervalHours = 168;
        profile.onUSB = true;
        json = profile.toJson();
        // Dates are stored as Unix seconds less 978307200, so this one becomes 721692800. Changing
        // the offset would shift every date already stored.
        QCOMPARE(json.value("lastAttempt").toDouble(), 1700000000.0 - 978307200.0);
        QCOMPARE(BackupProfile::fromJson(json), std::optional<BackupProfile>(profile));
    }

    void profileElementRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");  // undefined: the key is removed
        QTest::addColumn<bool>("readable");

        // Each row changes a single field of a valid profile. Apart from the two dates, a field
        // that is missing or of the wrong type makes the whole profile unreadable, with no default
        // put in its place.
        QTest::newRow("no onUSB") << "onUSB" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("no folders") << "folders" << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("onUSB as text") << "onUSB" << QJsonValue("true") << false;
        QTest::newRow("folders with a number") << "folders" << QJsonValue(QJsonArray{"/sdcard/DCIM", 3}) << false;
        QTest::newRow("interval 1.5") << "intervalHours" << QJsonValue(1.5) << false;
        QTest::newRow("serial null") << "serial" << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("id of 35 characters") << "id" << QJsonValue("6F1C2E2A-1B1C-4C8E-9A51-0D3A0C1B2E0") << false;
        QTest::newRow("lower-case id") << "id" << QJsonValue("6f1c2e2a-1b1c-4c8e-9a51-0d3a0c1b2e01") << true;
        QTest::newRow("no lastAttempt") << "lastAttempt" << QJsonValue(QJsonValue::Undefined) << true;
        // For a date, null means the same as a missing key; for the serial it is an error.
        QTest::newRow("null lastAttempt") << "lastAttempt" << QJsonValue(QJsonValue::Null) << true;
        // A valid JSON number, but far outside what a date can hold, so it must be refused before
        // it is converted.
        QTest::newRow("lastSuccess 1e300") << "lastSuccess" << QJsonValue(1e300) << false;
        QTest::newRow("lastAttempt as text") << "lastAttempt" << QJsonValue("yesterday") << false;
        QTest::newRow("unknown key") << "colour" << QJsonValue("red") << true;
    }

    void profileElementRules()
    {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        QFETCH(bool, readable);
        BackupProfile profile(QStringLiteral("R58M"), QStringLiteral("Phone"));
        // Set beforehand, so that the rows which remove or null this date prove that it is really
        // gone after reading.
        profile.lastAttempt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        QJsonObject json = profile.toJson();
        if (value.isUndefined())
            json.remove(field);
        else
            json.insert(field, value);
        const auto read = BackupProfile::fromJson(json);
        QCOMPARE(read.has_value(), readable);
        if (read && field == QLatin1String("lastAttempt"))
            QVERIFY(!read->lastAttempt);
    }

    void manifestStoredForm()
    {
        // The three lists are, in order, the sources, those completed and the failures: B was
        // asked for and failed, so only A is completed.
        const BackupManifest manifest{QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC), "Phone",
                                      {"/sdcard/A", "/sdcard/B"}, {"/sdcard/A"}, {"/sdcard/B: gone"}};
        const QJsonObject json = manifest.toJson();
        QCOMPARE(json.keys(), (QStringList{"completed", "date", "device", "failures", "sources"}));
        QCOMPARE(json.value("failures").toArray(), QJsonArray{"/sdcard/B: gone"});
        QCOMPARE(BackupManifest::fromJson(json), std::optional<BackupManifest>(manifest));
        QJsonObject broken = json;
        // A text where a list belongs makes the whole manifest unreadable; it is not taken as a
        // list of one.
        broken.insert("completed", "A");
        QVERIFY(!BackupManifest::fromJson(broken));
    }
};

// Nothing here needs a window system, so the test runs with a plain QCoreApplication.
QTEST_GUILESS_MAIN(BackupProfileTest)
#include "tst_backupprofile.moc"
