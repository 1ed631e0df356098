/*
 * Checks the text-handling functions of APKCompanion and the summary that APKCompanionReport makes
 * from their results. Most tests are table-driven: a _data() function fills the rows and the test
 * of the same name fetches them by column name, so names and types must agree in both. The summary
 * tests compare whole lines by position, first in English and then after switching the language.
 * Settings and language are set up afresh before every row, because some tests leave the language
 * changed.
 */
#include "APKCompanion.h"
#include "APKCompanionReport.h"
#include "AppLanguage.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

using OptionalString = std::optional<QString>;
using OptionalVersion = std::optional<APKCompanion::VersionInfo>;
// QTest::addColumn and QFETCH store values by meta type, so both optionals must be declared before
// the tests use them, and outside any namespace.
Q_DECLARE_METATYPE(OptionalString)
Q_DECLARE_METATYPE(OptionalVersion)

namespace {

// A report with every part filled: the digest line names the first signature file.
APKCompanionReport fullReport()
{
    APKCompanionReport report;
    report.package = QStringLiteral("com.example.app");
    report.versionName = QStringLiteral("2.0");
    report.versionCode = QStringLiteral("12");
    report.minimumSDK = QStringLiteral("21");
    report.targetSDK = QStringLiteral("34");
    report.permissions = {QStringLiteral("android.permission.INTERNET"), QStringLiteral("android.permission.CAMERA"),
                          QStringLiteral("com.example.READ_SMS")};
    // The dangerous permissions and the comparison come from the functions under test, so the
    // summary tests also notice when those change. CAMERA and READ_SMS count here, INTERNET does
    // not, hence "3 declared, 2 dangerous".
    report.dangerousPermissions = APKCompanion::dangerous(report.permissions);
    report.abis = {QStringLiteral("arm64-v8a"), QStringLiteral("x86_64")};
    report.signatureFiles = {QStringLiteral("META-INF/CERT.SF"), QStringLiteral("META-INF/CERT.RSA")};
    // As long as a SHA-256 in hex; the summary is expected to print it unchanged.
    report.signatureDigest = QString(64, u'a');
    report.installedVersion = QStringLiteral("1.0 (10)");
    report.comparison = APKCompanion::comparison(report.versionCode, QStringLiteral("10"), false);
    return report;
}

}

// The pure parts of the offline APK analysis: listing, permissions, digest, the
// package manager's dump, the version comparison and the report's summary.
class APKCompanionTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<IsolatedSettings> m_settings;

private Q_SLOTS:
    // Qt Test calls this before each data row, not just once per test function, so the Chinese set
    // at the end of one comparison() row does not reach the next.
    void init()
    {
        m_settings = std::make_unique<IsolatedSettings>();
        useEnglish();
    }

    void cleanup()
    {
        // Destroyed here rather than by the assignment in init(), which would construct the new
        // object before the old one is gone.
        m_settings.reset();
    }

    void listing_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QStringList>("abis");
        QTest::addColumn<QStringList>("signatureFiles");
        // arm64-v8a appears twice but is listed once. "lib/x86/" holds no file, and "assets/lib/"
        // does not begin with lib/, so neither adds an ABI.
        QTest::newRow("five lines") << "lib/arm64-v8a/libx.so\nlib/armeabi-v7a/liby.so\nlib/arm64-v8a/libz.so\n"
                                       "lib/x86/\nassets/lib/a/b.so\n"
                                    << QStringList{"arm64-v8a", "armeabi-v7a"} << QStringList{};
        // The folder name lib is case-sensitive, and a file directly under it has no ABI. Doubled
        // slashes are skipped, so "lib//x86//b.so" still gives x86.
        QTest::newRow("not lib/ in any case, file directly under lib/")
            << "LIB/x86/a.so\nlib/a.so\nlib//x86//b.so\n" << QStringList{"x86"} << QStringList{};
        // Folder and extension match in any case, but the sorting goes by character code, so
        // capitals come before small letters and "cert.rsa" follows "K.DSA". The manifest, the
        // .SF2 file and the folders that only resemble META-INF are left out.
        QTest::newRow("signature files sorted, as written")
            << "META-INF/CERT.SF\nMETA-INF/cert.rsa\nMETA-INF/CERT.RSA\nmeta-inf/k.ec\nMETA-INF/K.DSA\n"
               "META-INF/MANIFEST.MF\nMETA-INF/services/x.SF2\nMETA-INFO/a.RSA\nres/META-INF/a.RSA\n"
            << QStringList{}
            << QStringList{"META-INF/CERT.RSA", "META-INF/CERT.SF", "META-INF/K.DSA", "META-INF/cert.rsa",
                           "meta-inf/k.ec"};
        // The names must not be taken as patterns. "*" sorts before "A".
        QTest::newRow("wildcards and brackets stay names")
            << "META-INF/A[1].RSA\nMETA-INF/*.RSA\n" << QStringList{} << QStringList{"META-INF/*.RSA", "META-INF/A[1].RSA"};
        QTest::newRow("empty") << "" << QStringList{} << QStringList{};
    }

    // Every listing goes through both functions, so a row about ABIs also checks that no signature
    // files are found in it, and the other way round.
    void listing()
    {
        QFETCH(QString, listing);
        QFETCH(QStringList, abis);
        QFETCH(QStringList, signatureFiles);
        QCOMPARE(APKCompanion::abis(listing), abis);
        QCOMPARE(APKCompanion::signatureFiles(listing), signatureFiles);
    }

    void dangerous_data()
    {
        QTest::addColumn<QStringList>("permissions");
        QTest::addColumn<QStringList>("dangerous");
        // Only the part after the last dot decides, so a foreign prefix or none at all still
        // matches, while the lower-case "camera" does not.
        QTest::newRow("any prefix, exact case, order kept")
            << QStringList{"com.example.CAMERA", "android.permission.INTERNET", "android.permission.camera",
                           "android.permission.CAMERA", "READ_SMS"}
            << QStringList{"com.example.CAMERA", "android.permission.CAMERA", "READ_SMS"};
        // Empty parts are skipped: with the trailing dot the last name is still CAMERA, whereas
        // dots alone leave no name. The permission is returned as it was written.
        QTest::newRow("dots only, trailing dot") << QStringList{"...", "android.permission.CAMERA."}
                                                 << QStringList{"android.permission.CAMERA."};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }

    void dangerous()
    {
        QFETCH(QStringList, permissions);
        QFETCH(QStringList, dangerous);
        QCOMPARE(APKCompanion::dangerous(permissions), dangerous);
        // Pins the size of the list, so adding or removing a dangerous name means changing this
        // number too.
        QCOMPARE(APKCompanion::dangerousNames().size(), 25);
    }

    // The published SHA-256 test values for no input and for "abc", in lower-case hex.
    void digest_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray()
                               << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        QTest::newRow("abc") << QByteArray("abc")
                             << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    }

    void digest()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(APKCompanion::digest(bytes), expected);
    }

    // Bytes whose hash holds a byte below 16 are written with the leading zero.
    void digestKeepsLeadingZeros()
    {
        // A byte such as 0x0A written as "a" would leave 63 digits, which the fixed length of 64
        // catches.
        const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
        int checked = 0;
        // Stops after 20 suitable inputs; the limit of 1000 only keeps the loop finite, and the
        // comparison after it fails if too few were found.
        for (int i = 0; checked < 20 && i < 1000; ++i) {
            const QByteArray bytes = QByteArray::number(i);
            const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
            // char may be signed, and then a byte such as 0xF0 would be negative and wrongly pass
            // as below 16 without the cast.
            if (!std::any_of(hash.cbegin(), hash.cend(), [](char c) { return static_cast<unsigned char>(c) < 16; }))
                continue;
            const QString text = APKCompanion::digest(bytes);
            QVERIFY2(hex.match(text).hasMatch(), qPrintable(text));
            ++checked;
        }
        QCOMPARE(checked, 20);
    }

    void versionInfo_data()
    {
        QTest::addColumn<QString>("dumpsys");
        QTest::addColumn<OptionalVersion>("expected");
        using V = APKCompanion::VersionInfo;
        // A target SDK does not prove that the app is installed: without a version code or name
        // there is no result at all.
        QTest::newRow("target alone") << "    targetSdk=33\n" << OptionalVersion();
        QTest::newRow("code without name") << "  versionCode=57 minSdk=21 targetSdk=33\n"
                                           << OptionalVersion(V{"57", "", "33"});
        // The key is present, so there is a result, but its code stays empty because "abc" is no
        // number.
        QTest::newRow("code not a number") << "versionCode=abc" << OptionalVersion(V{"", "", ""});
        // A dump can hold several versions; the first of each field counts, so 40 and not 39. The
        // carriage return must not end up in the version name.
        QTest::newRow("first of each, over lines, CR LF")
            << "Packages:\r\n  Package [com.x] (1a2b):\r\n    versionCode=40 minSdk=21 targetSdk=34\r\n"
               "    versionName=1.0.3-beta\r\n    versionCode=39 targetSdk=30\r\n    versionName=0.9\r\n"
            << OptionalVersion(V{"40", "1.0.3-beta", "34"});
        QTest::newRow("name ends at a blank") << "\tversionName=2.1 build 7\n" << OptionalVersion(V{"", "2.1", ""});
        // An empty name must not run on into the next line and take "versionCode=5" as its value.
        QTest::newRow("empty name") << "versionName=\nversionCode=5" << OptionalVersion(V{"5", "", ""});
        QTest::newRow("not installed") << "Unable to find package: com.x\n" << OptionalVersion();
        // "versionCod" lacks its last letter, so nothing matches and there is no result.
        QTest::newRow("binary junk") << QString::fromLatin1("\x01\x02\xff versionCod=1\n") << OptionalVersion();
        QTest::newRow("empty") << "" << OptionalVersion();
    }

    void versionInfo()
    {
        QFETCH(QString, dumpsys);
        QFETCH(OptionalVersion, expected);
        QCOMPARE(APKCompanion::versionInfo(dumpsys), expected);
    }

    // An empty Chinese column means that the exact translation is not compared for that row;
    // comparison() still checks that the English sentence is gone.
    void comparison_data()
    {
        QTest::addColumn<QString>("apk");
        QTest::addColumn<OptionalString>("installed");
        QTest::addColumn<bool>("allowDowngrade");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("upgrade") << "12" << OptionalString("10") << false << "Upgrade: 10 → 12."
                                 << "升级：10 → 12。";
        // The codes are compared as numbers, so "+12" equals "12".
        QTest::newRow("same") << "+12" << OptionalString("12") << false << "Same version code as the installed app."
                              << "";
        QTest::newRow("downgrade rejected")
            << "10" << OptionalString("12") << false
            << "Downgrade: 12 → 10. Installation is rejected unless Allow downgrade is enabled." << "";
        QTest::newRow("downgrade allowed") << "10" << OptionalString("12") << true
                                           << "Downgrade: 12 → 10. Allowed by the current install options." << "";
        // Both codes are above 4294967295, the largest unsigned 32-bit value, so a narrower type
        // could not hold them.
        QTest::newRow("64-bit codes") << "9000000000" << OptionalString("8999999999") << false
                                      << "Upgrade: 8999999999 → 9000000000." << "";
        // A code that cannot be read as a number, on either side, gives the same sentence as an
        // app that is absent.
        QTest::newRow("APK code not a number") << "12a" << OptionalString("10") << false
                                               << "Not installed on this device." << "此设备上未安装。";
        QTest::newRow("installed empty") << "12" << OptionalString("") << false << "Not installed on this device."
                                         << "";
        QTest::newRow("installed absent") << "12" << OptionalString() << true << "Not installed on this device."
                                          << "";
    }

    // Our English sentence; the report translates it when its summary is made,
    // templates included.
    void comparison()
    {
        QFETCH(QString, apk);
        QFETCH(OptionalString, installed);
        QFETCH(bool, allowDowngrade);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        const Message text = APKCompanion::comparison(apk, installed, allowDowngrade);
        QCOMPARE(text.english(), english);
        APKCompanionReport report;
        report.comparison = text;
        // The comparison is the last line of the summary, which section() with -1 picks out.
        QCOMPARE(report.summary().section(u'\n', -1), "Comparison: " + english);
        // The same report is summarised again without making a new message, which shows that the
        // translation happens in summary() and not in comparison().
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        const QString line = report.summary().section(u'\n', -1);
        QVERIFY2(!line.contains(english), qPrintable(line));
        if (!chinese.isEmpty())
            QVERIFY2(line.endsWith(chinese), qPrintable(line));
    }

    // Nine lines, because the lines for dangerous permissions and for the digest appear only when
    // there is something to show. An empty target SDK is shown as API 1, and missing version
    // fields as dashes.
    void emptyReportSummary()
    {
        const QStringList lines = APKCompanionReport().summary().split(u'\n');
        QCOMPARE(lines,
                 (QStringList{"Package ID: ", "Version: — (—)", "Target Android: Android 1.0 · API 1",
                              "Split APK: No (base APK)", "Native ABIs: None declared",
                              "Permissions: 0 declared, 0 dangerous",
                              "Signature files: None found (v2/v3 only or unsigned)", "Installed version: Not installed",
                              "Comparison: "}));
    }

    // Eleven lines; the digest line names the entry it hashes (the first
    // signature file, here a .SF file) rather than calling it a certificate's.
    void fullReportSummary()
    {
        // The permissions on the "Dangerous" line lose their prefixes, and the signature files
        // keep the order of the report, so the .SF file stays first.
        const APKCompanionReport report = fullReport();
        QCOMPARE(report.summary().split(u'\n'),
                 (QStringList{"Package ID: com.example.app", "Version: 2.0 (12)", "Target Android: Android 14 · API 34",
                              "Split APK: No (base APK)", "Native ABIs: arm64-v8a, x86_64",
                              "Permissions: 3 declared, 2 dangerous", "Dangerous: CAMERA, READ_SMS",
                              "Signature files: META-INF/CERT.SF, META-INF/CERT.RSA",
                              "SHA-256 of META-INF/CERT.SF: " + QString(64, u'a'), "Installed version: 1.0 (10)",
                              "Comparison: Upgrade: 10 → 12."}));
    }

    // Our labels follow the language; the data (names, IDs, versions, even one
    // that reads like our text) is shown as it is.
    void summaryInChinese()
    {
        APKCompanionReport report = fullReport();
        // These two values are data that happen to read like interface text; they must come out in
        // English at the end of lines whose labels are Chinese.
        report.split = QStringLiteral("Settings");
        report.installedVersion = QStringLiteral("Not installed");
        report.comparison = Message::ours(APKCompanion::unreadText);
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        const QStringList lines = report.summary().split(u'\n');
        // Checked first because the lines below are read by fixed positions, and at() must not go
        // past the end.
        QCOMPARE(lines.size(), 11);
        QVERIFY2(lines.at(3).endsWith(QStringLiteral("Settings")), qPrintable(lines.at(3)));
        QCOMPARE(lines.at(8), "META-INF/CERT.SF 的 SHA-256：" + QString(64, u'a'));
        QVERIFY2(lines.at(9).endsWith(QStringLiteral("Not installed")), qPrintable(lines.at(9)));
        QVERIFY2(lines.at(10).endsWith(QStringLiteral("无法读取已安装的版本。")), qPrintable(lines.at(10)));
        // Both halves matter: the ID is unchanged, and the label before it is no longer the
        // English one.
        QVERIFY2(lines.at(0).endsWith(QStringLiteral("com.example.app")) && !lines.at(0).startsWith("Package ID"),
                 qPrintable(lines.at(0)));
    }
};

// Runs the tests with a QCoreApplication, so they need no display. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(APKCompanionTest)
#include "tst_apkcompanion.moc"
