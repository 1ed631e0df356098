#include "ADBError.h"
#include "APKParser.h"
#include "AppLabelResources.h"
#include "AppSettings.h"
#include "FakeAdb.h"
#include "ProcessRegistry.h"
#include "SmallTmpfs.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What `aapt dump badging` reports, as far as the APK reader covers it.
struct Badging {
    // These strings stay empty when aapt prints no such line or key, and the tests then expect the
    // reader to report an empty string too.
    QString package, versionCode, versionName, split, sdkVersion, targetSdkVersion, smallestWidth;
    QStringList permissions;
    // Kept apart from an empty label: without a value, matchesAapt skips the comparison, because
    // aapt printed no label line at all.
    std::optional<QString> label;
    // Keyed by the locale as aapt writes it, for example "zh-CN" from "application-label-zh-CN".
    QHash<QString, QString> localeLabels;
    QList<qint64> densities;
    QList<std::pair<QString, QString>> screens;
};

// Returns the text between the quotes of the first key='...' in the line, or an empty string when
// the key is absent. The match is case-sensitive, so "name" does not hit "versionName". The value
// ends at the next apostrophe, so this suits IDs and numbers but not free text such as labels.
QString quoted(const QString &line, const QString &key)
{
    const QRegularExpression expression(QRegularExpression::escape(key) + QStringLiteral("='([^']*)'"));
    return expression.match(line).captured(1);
}

// Goes through the dump line by line. The prefixed line kinds are tested first, because their
// values need more than one capture; whatever is left is tried as a plain key:'value' line, and
// unknown keys are dropped.
Badging parseBadging(const QString &text)
{
    Badging badging;
    const QStringList lines = text.split(u'\n');
    // The greedy middle part runs to the last apostrophe of the line, so a label such as 'It's
    // here' comes through whole. A line like "application: label='x'" does not match, since a
    // quote must follow the colon directly.
    const QRegularExpression value(QStringLiteral("^([a-zA-Z0-9-]+):\\s*'(.*)'$"));
    const QRegularExpression single(QStringLiteral("'([^']*)'"));
    // An index instead of a range loop, because a permission line can be judged only together with
    // the line after it.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (line.startsWith(QLatin1String("package: "))) {
            badging.package = quoted(line, "name");
            badging.versionCode = quoted(line, "versionCode");
            badging.versionName = quoted(line, "versionName");
            badging.split = quoted(line, "split");
        } else if (line.startsWith(QLatin1String("uses-permission: ")) || line.startsWith(QLatin1String("uses-permission-sdk-23: "))) {
            const QString name = quoted(line, "name");
            // Permissions that aapt adds by itself are followed by their reason.
            const bool implied = i + 1 < lines.size() && lines[i + 1].startsWith(QLatin1String("uses-implied-permission: "))
                && quoted(lines[i + 1], "name") == name;
            // Repeated names are kept once, at their first position, since the later comparison
            // with the reader's list depends on order.
            if (!implied && !badging.permissions.contains(name))
                badging.permissions << name;
        } else if (line.startsWith(QLatin1String("densities:"))) {
            auto matches = single.globalMatch(line);
            while (matches.hasNext())
                badging.densities << matches.next().captured(1).toLongLong();
        } else if (line.startsWith(QLatin1String("compatible-screens:"))) {
            auto matches = single.globalMatch(line);
            while (matches.hasNext()) {
                // A pair such as '400/240' becomes ("400", "240"). With no slash the second part
                // is an empty string, because value() tolerates a missing index.
                const QStringList pair = matches.next().captured(1).split(u'/');
                badging.screens.append({pair.value(0), pair.value(1)});
            }
        } else if (const auto match = value.match(line); match.hasMatch()) {
            // Locale labels are cut at 18, the length of "application-label-", so
            // "application-label-fr" leaves "fr". The plain "application-label" key has no
            // trailing hyphen and is caught by the exact comparison before it.
            const QString key = match.captured(1);
            if (key == QLatin1String("sdkVersion"))
                badging.sdkVersion = match.captured(2);
            else if (key == QLatin1String("targetSdkVersion"))
                badging.targetSdkVersion = match.captured(2);
            else if (key == QLatin1String("requires-smallest-width"))
                badging.smallestWidth = match.captured(2);
            else if (key == QLatin1String("application-label"))
                badging.label = match.captured(2);
            else if (key.startsWith(QLatin1String("application-label-")))
                badging.localeLabels.insert(key.mid(18), match.captured(2));
        }
    }
    return badging;
}

// A folder named by the environment wins only if it really holds labels.apk; otherwise the path
// compiled in as a macro is used. A stale or half-built folder without that file is thus passed
// over.
QString fixtureFolder()
{
    const QString built = qEnvironmentVariable("NERAV_APK_FIXTURES");
    if (!built.isEmpty() && QFileInfo::exists(built + QStringLiteral("/labels.apk")))
        return built;
    return QStringLiteral(NERAV_APK_FIXTURES_CHECKED_IN);
}

QString fixture(const QString &name)
{
    return fixtureFolder() + QLatin1Char('/') + name;
}

// A file that cannot be opened gives an empty array, the same as an empty file. Callers rely on
// this: matchesAapt then fails on an empty package, and frameworkResources falls back to running
// aapt.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the entry straight from unzip's standard output, independently of the reader under test.
// The exit code is not looked at, so a failure shows up as empty or short data; oneManifest checks
// for empty data before using it.
QByteArray unzipEntry(const QString &apk, const QString &entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-p"), apk, entry});
    unzip.waitForFinished(60000);
    return unzip.readAllStandardOutput();
}

// A zip archive of stored entries, in order, names repeated as given (Python's
// zipfile and zip itself would warn or refuse).
QByteArray zipOf(const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    // Appends the lowest bytes first, as the zip format wants. The value 0x04034b50 in 4 bytes
    // gives 50 4b 03 04, which begins with the letters PK.
    const auto le = [](QByteArray &out, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xFF));
    };
    // Two buffers grow side by side: the archive takes local headers and data, while the directory
    // collects its matching records. The directory can be appended only after the last entry,
    // because the format puts it behind all the data.
    QByteArray archive;
    QByteArray directory;
    for (const auto &[name, data] : entries) {
        // Taken before the header is appended, so it points at the entry's first byte. The
        // directory record stores it further down; taken later, it would send unzip into the
        // middle of the entry.
        const quint32 offset = quint32(archive.size());
        // The checksum covers the data alone, not the name or header. It goes into both headers,
        // and unzip compares it with what it extracts.
        const quint32 crc = crc32(data);
        // Local header: version 2.0, no flags, stored, 1980-01-01.
        le(archive, 0x04034b50, 4);
        le(archive, 20, 2);
        le(archive, 0, 2);
        le(archive, 0, 2);
        le(archive, 0, 2);
        // The packed date holds the year since 1980 from bit 9, the month from bit 5 and the day
        // below: 0x21 is 1 * 32 + 1, month 1 and day 1 of year 0.
        le(archive, 0x21, 2);
        le(archive, crc, 4);
        // Compressed and uncompressed size, written as the same number because stored data is not
        // packed. The directory record below repeats the pair and must agree with it.
        le(archive, quint32(data.size()), 4);
        le(archive, quint32(data.size()), 4);
        le(archive, quint32(name.size()), 2);
        le(archive, 0, 2);
        archive += name + data;
        // The directory record repeats the local header's fields with one more version in front,
        // then adds comment length, disk number and attributes, all zero, and the entry's offset.
        // Two entries of the same name get two full records, which is how the duplicate cases
        // arise.
        le(directory, 0x02014b50, 4);
        le(directory, 20, 2);
        le(directory, 20, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0x21, 2);
        le(directory, crc, 4);
        le(directory, quint32(data.size()), 4);
        le(directory, quint32(data.size()), 4);
        le(directory, quint32(name.size()), 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 4);
        le(directory, offset, 4);
        directory += name;
    }
    // The directory's position, read before the directory is appended. The end record needs it to
    // lead a reader back to the records.
    const quint32 start = quint32(archive.size());
    archive += directory;
    // The end record gives the entry count twice, for this disk and for the whole archive, then
    // the directory's size and start. The counts have two bytes, so a list of more than 65535
    // entries would not fit.
    le(archive, 0x06054b50, 4);
    le(archive, 0, 2);
    le(archive, 0, 2);
    le(archive, quint32(entries.size()), 2);
    le(archive, quint32(entries.size()), 2);
    le(archive, quint32(directory.size()), 4);
    le(archive, start, 4);
    le(archive, 0, 2);
    return archive;
}

// Table densities report the default configuration (0) as 160, like aapt.
QList<qint64> asBadgingDensities(const QList<qint64> &densities)
{
    // The set merges a default entry with a real 160: {0, 160, 240} becomes {160, 240}. A set has
    // no fixed order, hence the sort before comparing with aapt's list.
    QSet<qint64> set;
    for (const qint64 density : densities)
        set.insert(density == 0 ? 160 : density);
    QList<qint64> list(set.begin(), set.end());
    std::sort(list.begin(), list.end());
    return list;
}

// Waits for the reader's task and returns its result; an ADBError thrown inside comes out here. An
// empty language list is passed on explicitly, which differs from leaving the argument out as
// systemLanguagesByDefault does.
APKMetadata inspect(const QString &path, const QStringList &languages = {}, const QString &unzip = QStringLiteral("/usr/bin/unzip"))
{
    return runTask(APKParser::inspect(path, ADBEngine(), languages, unzip));
}

// Lets a test compare a failure as plain text. When nothing is thrown, the bracketed text comes
// back, so an inspection that succeeds by surprise fails the comparison and is easy to recognise
// in the output. Exceptions of other types pass through.
QString inspectError(const QString &path, const QString &unzip)
{
    try {
        inspect(path, {}, unzip);
    } catch (const ADBError &error) {
        return error.message();
    }
    return QStringLiteral("(inspected)");
}

// Locales whose label the resource-table scoring picks the way aapt does: a
// language, optionally with a two-letter region. Scripts and pseudo-locales are
// left out, and so is a bare "en", which aapt answers from the en-XC pseudo-locale.
bool plainLocale(const QString &locale)
{
    // The region part accepts two capitals of any kind, so en-XA, ar-XB and en-XC would match as
    // well; that is why the endings are tested separately. Three-letter languages such as "fil"
    // and script forms such as "zh-Hant-TW" fail the pattern itself.
    static const QRegularExpression pattern(QStringLiteral("^[a-z]{2}(-[A-Z]{2})?$"));
    return pattern.match(locale).hasMatch() && locale != QLatin1String("en") && !locale.endsWith(QLatin1String("-XC"))
        && !locale.endsWith(QLatin1String("-XA")) && !locale.endsWith(QLatin1String("-XB"));
}

// A manifest as plain text, which the scripted unzip hands over. Its label is a reference, so the
// reader has a reason to ask for the resource table; when the table gives no answer, the reference
// itself is the expected label.
const char *const textManifest = "<?xml version=\"1.0\"?>\n"
                                 "<manifest xmlns:android=\"http://schemas.android.com/apk/res/android\" "
                                 "package=\"com.nerav.fake\" android:versionCode=\"9\">\n"
                                 "<application android:label=\"@0x7f010000\"/></manifest>\n";

} // namespace

class APKParserTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the folder outlasts the rows whose leftovers
    // workFolders looks for.
    QTemporaryDir tempRoot;
    // Optional so that init can build it afresh and cleanup can destroy it between rows; a value
    // stored by one row then does not reach the next.
    std::optional<IsolatedSettings> settings;

    // Lists the reader's work folders by their name prefix. Other temporary folders that the tests
    // create under the same root are meant to be ignored here.
    QStringList workFolders() const
    {
        return QDir(tempRoot.path()).entryList({QStringLiteral("nerav-apk-*")}, QDir::Dirs);
    }

private Q_SLOTS:
    // Qt Test runs no test function when this one fails, so a missing fixture folder is reported
    // once, with its path, rather than as a failure in row after row.
    void initTestCase()
    {
        // Every private folder of the reader lands here, so none may be left behind.
        qputenv("TMPDIR", QFile::encodeName(tempRoot.path()));
        QVERIFY2(QFileInfo::exists(fixture("labels.apk")), qPrintable(fixtureFolder()));
        qInfo("fixtures: %s", qPrintable(fixtureFolder()));
    }

    void init() { settings.emplace(); }

    // Runs after each data row, also after a failed one. The folder check is immediate, since the
    // reader must have removed its folder by the time its task ended, while the process count gets
    // up to two seconds to reach zero.
    void cleanup()
    {
        settings.reset();
        QVERIFY2(workFolders().isEmpty(), qPrintable(workFolders().join(u',')));
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 2000));
    }

    // A row names a pair of files in the fixture folder: name.apk for the reader and name.badging
    // with aapt's answer for the same package.
    void matchesAapt_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"labels", "chain", "plain", "split_xxhdpi"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void matchesAapt()
    {
        QFETCH(QString, name);
        const QString apk = fixture(name + QStringLiteral(".apk"));
        const Badging expected = parseBadging(QString::fromUtf8(readFile(fixture(name + QStringLiteral(".badging")))));
        // Without this, a badging file that is missing or in an unknown form would give an empty
        // structure, and the comparisons below would fail one by one for a misleading reason.
        QVERIFY(!expected.package.isEmpty());

        const APKMetadata metadata = inspect(apk);
        QCOMPARE(metadata.package, expected.package);
        QCOMPARE(metadata.versionCode, expected.versionCode);
        QCOMPARE(metadata.versionName, expected.versionName);
        QCOMPARE(metadata.split, expected.split);
        QCOMPARE(metadata.minimumSDK, expected.sdkVersion);
        QCOMPARE(metadata.targetSDK, expected.targetSdkVersion);
        QCOMPARE(metadata.minimumWidthDP, expected.smallestWidth);
        QCOMPARE(metadata.permissions, expected.permissions);
        QCOMPARE(asBadgingDensities(metadata.resourceDensities), expected.densities);
        // The flag must be true exactly when there are densities; a package without them is
        // expected to report "not read" rather than an empty list that counts as read.
        QCOMPARE(metadata.resourceDensityRead, !expected.densities.isEmpty());
        QList<std::pair<QString, QString>> screens;
        // Turned into pairs so that the list can be compared with aapt's, order included.
        for (const ScreenRequirement &screen : metadata.compatibleScreens)
            screens.append({screen.size, screen.density});
        QCOMPARE(screens, expected.screens);
        if (expected.label)
            QCOMPARE(metadata.label, *expected.label);

        // Every language's label, straight from the table.
        if (!expected.localeLabels.isEmpty()) {
            // Parsing the manifest alone leaves the label unresolved, which gives the resource
            // reference. The check that it starts with "@0x" matters because a literal label would
            // not exercise the table at all.
            const QString reference = APKParser::parseManifest(unzipEntry(apk, "AndroidManifest.xml")).label;
            QVERIFY(reference.startsWith(QLatin1String("@0x")));
            const QByteArray table = unzipEntry(apk, "resources.arsc");
            // Each locale is passed as the sole preferred language. A lookup without a result
            // becomes "(none)", so the failure output shows a readable value next to aapt's.
            for (auto it = expected.localeLabels.cbegin(); it != expected.localeLabels.cend(); ++it)
                QCOMPARE(AppLabelResources::resolve(table, reference, {it.key()}).value_or("(none)"), it.value());
        }
    }

    // The first two English and Chinese rows hold the same languages in opposite order, so the
    // list's order must decide. The en-GB row takes the label of another English region, fr-CA
    // falls back to the French one, and de-DE, which has no match, gets the default label.
    void preferredLanguages_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("label");
        QTest::newRow("zh-Hans-CN, en-US") << QStringList{"zh-Hans-CN", "en-US"} << "标签示例";
        QTest::newRow("zh-Hant-TW") << QStringList{"zh-Hant-TW"} << "標籤範例";
        QTest::newRow("en-US") << QStringList{"en-US", "zh-Hans-CN"} << "Label Fixture (US)";
        QTest::newRow("en-GB") << QStringList{"en-GB"} << "Label Fixture (US)";
        QTest::newRow("fr-CA") << QStringList{"fr-CA"} << "Étiquette";
        QTest::newRow("de") << QStringList{"de-DE"} << "Label Fixture";
    }

    void preferredLanguages()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, label);
        QCOMPARE(inspect(fixture("labels.apk"), languages).label, label);
    }

    // The choice of language must also work for this package: zh-CN gives the Chinese text, while
    // fr ends at the English one.
    void referenceChain()
    {
        QCOMPARE(inspect(fixture("chain.apk"), {"zh-CN"}).label, "链式目标");
        QCOMPARE(inspect(fixture("chain.apk"), {"fr"}).label, "Chain Target");
    }

    // Leaves the language argument out, so the reader has to ask the provider for the system's
    // languages.
    void systemLanguagesByDefault()
    {
        AppLanguage::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("fr-FR")}; });
        const APKMetadata metadata = runTask(APKParser::inspect(fixture("labels.apk")));
        // Put back before the comparison, because a failing QCOMPARE returns from the function at
        // once and would leave French in force for the later tests.
        AppLanguage::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("en-US")}; });
        QCOMPARE(metadata.label, "Étiquette");
    }

    // Only a stored boolean false switches the names off. An absent key and a text value such as
    // "no" both count as on.
    void localizedNamesSetting_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("resolved");
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("false") << QVariant(false) << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("other value") << QVariant(QStringLiteral("no")) << true;
    }

    void localizedNamesSetting()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, resolved);
        // The invalid variant of the "absent" row writes nothing, so the missing key itself is
        // tested and not a stored empty value.
        if (stored.isValid())
            AppSettings::store().setValue(QLatin1String(APKParser::localizedNamesKey), stored);
        // Must come before the file is opened again, since QSettings may hold a change in memory
        // for a while; without it the reread could miss the value.
        AppSettings::store().sync();
        AppSettings::useFile(settings->path()); // read back from the file, as after a restart
        const APKMetadata metadata = inspect(fixture("labels.apk"));
        if (resolved) {
            QCOMPARE(metadata.label, "Label Fixture");
        } else {
            // With the names switched off, the label stays the raw reference: "@0x" and eight
            // lower-case hexadecimal digits.
            QVERIFY(QRegularExpression("^@0x[0-9a-f]{8}$").match(metadata.label).hasMatch());
        }
        QVERIFY(metadata.resourceDensityRead); // densities do not depend on the setting
    }

    // The manifest here is readable text, and its label is a literal that needs no table. The
    // densities must be reported as not read.
    void textManifestArchive()
    {
        const APKMetadata metadata = inspect(fixture("text.apk"));
        QCOMPARE(metadata.package, "com.nerav.fixture.text");
        QCOMPARE(metadata.versionName, "3.0-text");
        QCOMPARE(metadata.label, "Text Manifest");
        QCOMPARE(metadata.minimumSDK, "24");
        QCOMPARE(metadata.targetSDK, "34");
        QCOMPARE(metadata.permissions, QStringList{"android.permission.VIBRATE"});
        QVERIFY(!metadata.resourceDensityRead);
    }

    void wildcardNames()
    {
        // unzip would read "app1.apk" for the pattern "app[1].apk", and the first
        // match of "*.apk"; the reader must open exactly the file it was given.
        QTemporaryDir folder;
        // The decoy holds a different package from the file with brackets. If the name were taken
        // as a pattern, the wrong package ID would come back and the comparison would show it.
        QVERIFY(QFile::copy(fixture("chain.apk"), folder.filePath("app1.apk")));
        QVERIFY(QFile::copy(fixture("labels.apk"), folder.filePath("app[1].apk")));
        QVERIFY(QFile::copy(fixture("labels.apk"), folder.filePath("*.apk")));
        QVERIFY(QFile::copy(fixture("labels.apk"), folder.filePath("-x ?.apk")));
        QCOMPARE(inspect(folder.filePath("app[1].apk")).package, "com.nerav.fixture.labels");
        QCOMPARE(inspect(folder.filePath("*.apk")).package, "com.nerav.fixture.labels");
        QCOMPARE(inspect(folder.filePath("-x ?.apk")).package, "com.nerav.fixture.labels");
        QCOMPARE(inspect(folder.filePath("app1.apk")).package, "com.nerav.fixture.chain");
        // A relative path is resolved before the link is made.
        const QString previous = QDir::currentPath();
        // The working directory belongs to the whole process, so it is restored right after the
        // call and before the comparison, which may return early.
        QDir::setCurrent(folder.path());
        const APKMetadata relative = inspect(QStringLiteral("app[1].apk"));
        QDir::setCurrent(previous);
        QCOMPARE(relative.package, "com.nerav.fixture.labels");
    }

    void unzipErrorsNameTheUsersFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("not a zip [1].apk"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is not an archive\n");
        // Closing flushes the buffered text to disk; before that, unzip could see an empty file.
        file.close();
        const QString message = inspectError(path, QStringLiteral("/usr/bin/unzip"));
        // unzip itself is given a link in a private folder, so its message speaks of that link.
        // The reader has to replace it with the path the user chose, and the next check makes sure
        // that nothing of the private name remains.
        QVERIFY2(message.contains(path), qPrintable(message));
        QVERIFY2(!message.contains(QLatin1String("nerav-apk-")), qPrintable(message));
        // Our sentence first; unzip's words follow as a value, shown as they are,
        // never looked up as our text.
        try {
            inspect(path, {}, QStringLiteral("/usr/bin/unzip"));
        } catch (const ADBError &error) {
            QVERIFY(!error.isToolOutput());
            // The template holds our sentence and one placeholder, and unzip's words travel
            // separately as its value. Translation can therefore look up the fixed part, whatever
            // unzip printed.
            QCOMPARE(error.text().englishTemplate(), APKParser::invalid().message() + QStringLiteral("\n{0}"));
            QCOMPARE(error.text().values().size(), 1);
            QVERIFY(error.text().values().first().contains(path));
        }
        QVERIFY(!inspectError(folder.filePath("missing.apk"), QStringLiteral("/usr/bin/unzip")).isEmpty());
    }

    // One archive, one manifest: a second manifest or table is refused (unzip
    // would hand over both, one after the other, and the first would be read
    // while the device may install from the other), and a file that is no zip or
    // is cut short says so in our words, unzip's following.
    void oneManifest_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("package");  // empty: refused
        QTest::addColumn<bool>("detail");      // unzip's words follow
        QTest::newRow("one manifest, one table") << "single" << "com.nerav.fixture.labels" << false;
        QTest::newRow("two manifests") << "two manifests" << "" << false;
        QTest::newRow("two tables") << "two tables" << "" << false;
        QTest::newRow("no zip") << "text" << "" << true;
        QTest::newRow("cut in half") << "half" << "" << true;
        QTest::newRow("cut before its end") << "end" << "" << true;
    }

    void oneManifest()
    {
        QFETCH(QString, archive);
        QFETCH(QString, package);
        QFETCH(bool, detail);
        // Real entries from two fixtures, so each manifest is valid on its own and a refusal comes
        // from the duplicate, not from bad content. The two manifests name different packages.
        const QByteArray manifest = unzipEntry(fixture("labels.apk"), "AndroidManifest.xml");
        const QByteArray otherManifest = unzipEntry(fixture("chain.apk"), "AndroidManifest.xml");
        const QByteArray table = unzipEntry(fixture("labels.apk"), "resources.arsc");
        QVERIFY(!manifest.isEmpty() && !otherManifest.isEmpty() && !table.isEmpty());
        const QByteArray whole = readFile(fixture("labels.apk"));
        QByteArray bytes;
        // The "single" archive proves that the hand-built container is accepted, which gives the
        // refusals of the doubled ones their meaning. The text file contains the entry names but
        // no zip structure. Half a file has lost the directory at its end, and a cut of 10 bytes
        // falls within the end record, which is at least 22 bytes long.
        if (archive == "single")
            bytes = zipOf({{"AndroidManifest.xml", manifest}, {"resources.arsc", table}});
        else if (archive == "two manifests")
            bytes = zipOf({{"AndroidManifest.xml", manifest}, {"resources.arsc", table},
                           {"AndroidManifest.xml", otherManifest}});
        else if (archive == "two tables")
            bytes = zipOf({{"AndroidManifest.xml", manifest}, {"resources.arsc", table}, {"resources.arsc", table}});
        else if (archive == "text")
            bytes = "AndroidManifest.xml resources.arsc\n";
        else if (archive == "half")
            bytes = whole.left(whole.size() / 2);
        else
            bytes = whole.left(whole.size() - 10);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("app.apk"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const QString unzip = QStringLiteral("/usr/bin/unzip");
        // An accepted archive must give the first fixture's package; the error checks below do not
        // apply to it.
        if (!package.isEmpty()) {
            QCOMPARE(inspect(path, {}, unzip).package, package);
            return;
        }
        const QString message = inspectError(path, unzip);
        const QString invalid = APKParser::invalid().message();
        // A damaged file gives the fixed sentence, a line break and unzip's words with the user's
        // path. A doubled entry gives the sentence alone, because unzip has no complaint to pass
        // on.
        if (detail) {
            QVERIFY2(message.startsWith(invalid + QLatin1Char('\n')), qPrintable(message));
            QVERIFY2(message.contains(path), qPrintable(message));
        } else {
            QCOMPARE(message, invalid);
        }
    }

    // With the temporary folder full, unzip's answer cannot be written: a valid
    // APK is not called unparsable, and the full folder is named.
    void fullTemporaryFolder()
    {
        // Mounting needs rights that an ordinary run lacks, so the test is skipped there instead
        // of failed.
        SmallTmpfs tmpfs(16);
        if (!tmpfs.isMounted())
            QSKIP("mounting a small tmpfs needs root");
        QVERIFY(tmpfs.fill(0));
        // The fixture is one that other tests read successfully, so the full folder is the sole
        // reason for failure, and the message has to name the mounted path.
        QCOMPARE(inspectError(fixture("labels.apk"), QStringLiteral("/usr/bin/unzip")),
                 QStringLiteral("There is no space left in the temporary folder %1.").arg(tmpfs.path()));
        QVERIFY(tmpfs.unmount());
    }

    // Pins the exact commands given to unzip. The rules answer by argument pattern, with "*" for
    // the link whose random part is not known in advance.
    void unzipCommands()
    {
        FakeAdb unzip;
        unzip.on({"-p", "*", "AndroidManifest.xml"}).out(textManifest);
        unzip.on({"-Z1", "*"}).out("AndroidManifest.xml\nres/drawable-hdpi-v4/a.png\nresources.arsc\n");
        unzip.on({"-p", "*", "resources.arsc"}).out("not a table");
        // No such file needs to exist, since the scripted unzip never opens it. Its blank and
        // wildcard characters must not turn up in the arguments.
        const QString path = QStringLiteral("/tmp/some where/my*app?[1].apk");
        const APKMetadata metadata = inspect(path, {}, unzip.path());
        // Not const, because the first two calls may have to be swapped below.
        QList<QStringList> calls = unzip.argumentLists();
        QCOMPARE(calls.size(), 3);
        // Both possible first calls carry the link as their second argument, so it can be read
        // before the order is settled.
        const QString link = calls[0].value(1);
        // The manifest and the listing run side by side, in either order.
        if (calls[0].first() == QLatin1String("-Z1"))
            std::swap(calls[0], calls[1]);
        // The link has a fixed name without wildcard characters, which is what keeps unzip from
        // treating the user's file name as a pattern.
        QVERIFY2(QRegularExpression(QStringLiteral("/nerav-apk-[^/]+/package\\.apk$")).match(link).hasMatch(),
                 qPrintable(link));
        QVERIFY(link.startsWith(tempRoot.path()));
        QCOMPARE(calls[0], (QStringList{"-p", link, "AndroidManifest.xml"}));
        QCOMPARE(calls[1], (QStringList{"-Z1", link}));
        QCOMPARE(calls[2], (QStringList{"-p", link, "resources.arsc"}));
        // isSymLink also answers true for a link whose target is missing, which is the case here.
        // Testing for existence would follow the link and pass even if it had been left behind.
        QVERIFY(!QFileInfo(link).isSymLink());

        // A table that cannot be read leaves the path densities and the reference.
        QCOMPARE(metadata.package, "com.nerav.fake");
        // The value comes from the listed folder "drawable-hdpi-v4", as hdpi stands for 240.
        QCOMPARE(metadata.resourceDensities, QList<qint64>{240});
        QVERIFY(metadata.resourceDensityRead);
        QCOMPARE(metadata.label, "@0x7f010000");
    }

    void fallbacks_data()
    {
        // The runs column counts unzip calls: 2 are the manifest and the listing, and a third
        // fetches the table. That happens only if the listing holds a line that is exactly
        // "resources.arsc".
        QTest::addColumn<QString>("listing");     // "!" fails, "+" too large
        QTest::addColumn<QString>("table");       // "!" fails, "+" too large
        QTest::addColumn<int>("runs");
        QTest::addColumn<QList<qint64>>("densities");
        QTest::addColumn<bool>("read");
        QTest::newRow("a manifest elsewhere is no second one")
            << "AndroidManifest.xml\nassets/AndroidManifest.xml\nresources.arsc.bak\n" << "" << 2 << QList<qint64>{}
            << false;
        // The folder qualifiers give 320 for xhdpi and 280 for the literal 280dpi. The result is
        // expected in ascending order, not in the order of the listing.
        QTest::newRow("no table, path densities") << "res/drawable-xhdpi/a.png\nres/raw-280dpi/b\n" << "" << 2
                                                  << QList<qint64>{280, 320} << true;
        QTest::newRow("no table, no densities") << "AndroidManifest.xml\nres/raw/a\n" << "" << 2 << QList<qint64>{}
                                                << false;
        QTest::newRow("table entry must match exactly") << " resources.arsc\nresources.arsc.bak\n" << "" << 2
                                                        << QList<qint64>{} << false;
        // A table that fails, is too large or cannot be read is no error for the whole inspection.
        // The densities from the paths remain, and where there are none the flag stays false.
        QTest::newRow("table fails") << "resources.arsc\nres/drawable-ldpi/a\n" << "!" << 3 << QList<qint64>{120}
                                     << true;
        QTest::newRow("table too large") << "resources.arsc\n" << "+" << 3 << QList<qint64>{} << false;
        QTest::newRow("table unreadable") << "resources.arsc\nres/drawable-ldpi/a\n" << "junk" << 3
                                          << QList<qint64>{120} << true;
    }

    void fallbacks()
    {
        QFETCH(QString, listing);
        QFETCH(QString, table);
        QFETCH(int, runs);
        QFETCH(QList<qint64>, densities);
        QFETCH(bool, read);
        FakeAdb unzip;
        unzip.on({"-p", "*", "AndroidManifest.xml"}).out(textManifest);
        // Scripts one answer from a row's text. For "+" it repeats 1024 characters limit / 1024 +
        // 1 times, which passes the limit by at most 1024: a limit of 4096 would give 5 repeats,
        // 5120 characters.
        const auto answer = [](FakeAdb::Rule rule, const QString &text, qint64 limit) {
            if (text == QLatin1String("!"))
                rule.err("error reading").exit(2);
            else if (text == QLatin1String("+"))
                rule.flood(QString(1024, u'x'), limit / 1024 + 1);
            else
                rule.out(text);
        };
        answer(unzip.on({"-Z1", "*"}), listing, APKParser::listingLimit);
        answer(unzip.on({"-p", "*", "resources.arsc"}), table, APKParser::tableLimit);
        const APKMetadata metadata = inspect(QStringLiteral("/tmp/a.apk"), {}, unzip.path());
        // In the rows with 2 runs this proves that the table was never asked for, although a rule
        // for it exists.
        QCOMPARE(unzip.argumentLists().size(), runs);
        // The manifest's values must be the same in all rows, whatever happens to the listing or
        // the table.
        QCOMPARE(metadata.package, "com.nerav.fake");
        QCOMPARE(metadata.versionCode, "9");
        QCOMPARE(metadata.label, "@0x7f010000");
        QCOMPARE(metadata.resourceDensities, densities);
        QCOMPARE(metadata.resourceDensityRead, read);
    }

    // The manifest's and the listing's failures, and a listing that names the
    // manifest or the table twice, end the reading.
    void manifestFailures_data()
    {
        QTest::addColumn<QString>("manifest");  // how the manifest run answers
        QTest::addColumn<QString>("listing");   // "!" fails, "+" too large, else the listing
        QTest::addColumn<QString>("message");
        const QString listed = QStringLiteral("AndroidManifest.xml\nresources.arsc\n");
        const QString invalid = QStringLiteral("Could not parse AndroidManifest.xml. Choose a valid APK file.");
        const QString tooLarge = QStringLiteral("The parsed data is too large to safely inspect this APK.");
        // The fixed sentence comes first and unzip's error text after a line break; the line feed
        // that the script puts at the end of that text is gone.
        QTest::newRow("unzip error") << "error" << listed
                                     << invalid + "\ncaution: filename not matched:  AndroidManifest.xml";
        // Here unzip's words stand alone, with their line feed: a write error says nothing about
        // the APK, so the sentence about an invalid file must not appear.
        QTest::newRow("disk full, unzip's words") << "disk full" << listed << "error:  write error (disk full?)\n";
        QTest::newRow("too large") << "flood" << listed << tooLarge;
        QTest::newRow("not a manifest") << "junk" << listed << invalid;
        QTest::newRow("bad package") << "bad package" << listed << "Invalid package ID.";
        QTest::newRow("listing fails") << "ok" << "!" << invalid + "\nerror reading";
        QTest::newRow("listing too large") << "ok" << "+" << tooLarge;
        // The listing is the source for spotting duplicates. Another entry between the two
        // manifests makes sure that not just neighbouring lines are compared.
        QTest::newRow("two manifests listed") << "ok" << "AndroidManifest.xml\nres/a\nAndroidManifest.xml\n" << invalid;
        QTest::newRow("two tables listed") << "ok" << "resources.arsc\nAndroidManifest.xml\nresources.arsc\n"
                                           << invalid;
    }

    void manifestFailures()
    {
        QFETCH(QString, manifest);
        QFETCH(QString, listing);
        QFETCH(QString, message);
        FakeAdb unzip;
        // Rows differ in where the reading breaks: the error and disk-full answers fail in unzip,
        // the flood passes the size limit, and the junk and bad package answers end normally, so
        // it is the parser that must refuse them.
        auto rule = unzip.on({"-p", "*", "AndroidManifest.xml"});
        if (manifest == "error")
            rule.err("caution: filename not matched:  AndroidManifest.xml\n").exit(11);
        else if (manifest == "disk full")
            rule.err("error:  write error (disk full?)\n").exit(50);
        else if (manifest == "flood")
            rule.flood(QString(4096, u'<'), APKParser::manifestLimit / 4096 + 1);
        else if (manifest == "junk")
            rule.out("PK\x03\x04 binary junk");
        else if (manifest == "bad package")
            rule.out("<manifest package=\"com.example-app\"/>");
        else
            rule.out(textManifest);
        auto listingRule = unzip.on({"-Z1", "*"});
        if (listing == "!")
            listingRule.err("error reading").exit(2);
        else if (listing == "+")
            listingRule.flood(QString(1024, u'x'), APKParser::listingLimit / 1024 + 1);
        else
            listingRule.out(listing);
        // Catches any call without a rule, such as one for the table, so that it is recorded and
        // found by the loop below.
        unzip.fallback().out("must not run");
        QCOMPARE(inspectError(QStringLiteral("/tmp/a.apk"), unzip.path()), message);
        // The listing runs beside the manifest; nothing runs after a failure.
        for (const QStringList &call : unzip.argumentLists())
            QVERIFY2(!call.contains("resources.arsc"), qPrintable(call.join(u' ')));
    }

    // Compares the reader with aapt on the large resource package of the Android framework, if the
    // system has it installed.
    void frameworkResources()
    {
        const QString apk = QStringLiteral("/usr/share/android-framework-res/framework-res.apk");
        if (!QFileInfo::exists(apk))
            QSKIP("framework-res.apk is not installed");
        // A recorded dump is preferred; if there is none, aapt runs on the spot, and the test is
        // skipped when that fails or takes longer than 60 seconds.
        QString badgingText = QString::fromUtf8(readFile(fixture("framework-res.badging")));
        if (badgingText.isEmpty()) {
            QProcess aapt;
            aapt.start(QStringLiteral("aapt"), {QStringLiteral("dump"), QStringLiteral("badging"), apk});
            if (!aapt.waitForFinished(60000) || aapt.exitCode() != 0)
                QSKIP("aapt is not available");
            badgingText = QString::fromUtf8(aapt.readAllStandardOutput());
        }
        const Badging expected = parseBadging(badgingText);
        const APKMetadata metadata = inspect(apk);
        QCOMPARE(metadata.package, expected.package);
        QCOMPARE(metadata.versionCode, expected.versionCode);
        QCOMPARE(metadata.versionName, expected.versionName);
        QCOMPARE(metadata.minimumSDK, expected.sdkVersion);
        QCOMPARE(metadata.targetSDK, expected.targetSdkVersion);
        QCOMPARE(metadata.permissions, expected.permissions);
        QCOMPARE(asBadgingDensities(metadata.resourceDensities), expected.densities);
        // A dump without a label line is held to mean an empty label here, unlike in matchesAapt,
        // which skips the comparison.
        QCOMPARE(metadata.label, expected.label.value_or(QString()));

        const QString reference = APKParser::parseManifest(unzipEntry(apk, "AndroidManifest.xml")).label;
        const QByteArray table = unzipEntry(apk, "resources.arsc");
        int compared = 0;
        // Differences are collected instead of stopping at the first, so one run shows all the
        // locales that disagree, each with the reader's label and the first 20 characters of
        // aapt's.
        QStringList mismatches;
        for (auto it = expected.localeLabels.cbegin(); it != expected.localeLabels.cend(); ++it) {
            if (!plainLocale(it.key()))
                continue;
            const QString label = AppLabelResources::resolve(table, reference, {it.key()}).value_or("(none)");
            if (label != it.value())
                mismatches << it.key() + QStringLiteral(": ") + label + QStringLiteral(" / ") + it.value().left(20);
            // Counts mismatches too, but not the locales that were filtered out.
            ++compared;
        }
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(u'\n')));
        // Guards against an empty test: if the dump held no locale labels or the filter dropped
        // nearly all of them, the mismatch list would be empty and prove nothing.
        QVERIFY(compared > 100);
    }
};

// Starts the tests with a core application and without a display. The include after it brings in
// the meta-object code, which is needed here because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(APKParserTest)
#include "tst_apkparser.moc"
