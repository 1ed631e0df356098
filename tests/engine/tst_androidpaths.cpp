/*
 * Checks the static functions of AndroidPaths on the host, with no device attached: shell quoting,
 * package ID validation, APK path ordering and the reading of "package:" lines. Quoted text goes
 * through a real shell and must come back unchanged, while the other checks compare results in
 * memory. Tables hold accepted and rejected input side by side, and a rejection is expected as an
 * ADBError or, for package lists, as a dropped entry.
 */
#include "ADBError.h"
#include "AndroidPaths.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// Qt Test runs the private slots by name: a slot ending in _data fills a table, and the slot
// without that suffix then runs once per row. Renaming one of a pair separates the test from its
// rows.
class AndroidPathsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the device shell reads back from a quoted word is exactly the text.
    void quoteReadsBack_data()
    {
        QTest::addColumn<QString>("shell");
        QTest::addColumn<QString>("text");
        const QStringList texts = {
            QString(), QStringLiteral("plain"), QStringLiteral("it's"), QStringLiteral("''"),
            QStringLiteral("a b\tc\nd"), QStringLiteral("$(touch P) `touch P` ;touch P;"),
            QStringLiteral("\"q\" back\\slash %s%n\\c"), QStringLiteral("-rf * [a] ~ !x"),
            QStringLiteral("文件 \U0001F600"), QStringLiteral("'$'\\''"),
        };
        for (const QString &shell : {QStringLiteral("sh"), QStringLiteral("mksh")}) {
            // A shell that is not installed adds no rows, so the test does not fail for its
            // absence.
            if (QStandardPaths::findExecutable(shell).isEmpty())
                continue;
            // Rows are named by shell and index, so "sh 2" is the text it's run through sh. The
            // cast makes the index match %lld whatever the width of qsizetype.
            for (qsizetype i = 0; i < texts.size(); ++i)
                QTest::addRow("%s %lld", qPrintable(shell), qlonglong(i)) << shell << texts.at(i);
        }
    }

    void quoteReadsBack()
    {
        QFETCH(QString, shell);
        QFETCH(QString, text);
        QProcess process;
        // The quoted word becomes part of the script given to -c, so the shell parses it. The
        // format '%s' prints its argument without a line feed and without interpreting backslashes
        // or percent signs, so any difference in the output comes from the quoting.
        process.start(QStandardPaths::findExecutable(shell),
                      {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + AndroidPaths::quote(text)});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), text);
    }

    void quoteForm()
    {
        // The round trip cannot settle this case, because printf '%s' prints nothing with an empty
        // argument or with none. The pair of quotes is what keeps an empty text as a word.
        QCOMPARE(AndroidPaths::quote(QString()), QStringLiteral("''"));
        // A single quote cannot stand inside single quotes, so the word is closed, the quote is
        // added in double quotes, and the word is reopened: 'a' then "'" then 'b'.
        QCOMPARE(AndroidPaths::quote(QStringLiteral("a'b")), QStringLiteral("'a'\"'\"'b'"));
    }

    void packageID_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("chrome") << "com.android.chrome" << true;
        QTest::newRow("gms") << "com.google.android.gms" << true;
        QTest::newRow("digits and dots") << "1.2" << true;
        // Only the characters and a non-zero length matter, not the structure: empty segments
        // pass, as does a lone underscore.
        QTest::newRow("double dot") << "a..b" << true;
        QTest::newRow("underscore alone") << "_" << true;
        QTest::newRow("upper case") << "Com.Example_App9" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "com.example app" << false;
        QTest::newRow("hyphen") << "com.example-app" << false;
        // In many regular expression dialects $ also matches before a final line feed, so this row
        // demands a match up to the true end.
        QTest::newRow("trailing line feed") << "com.example\n" << false;
        QTest::newRow("leading blank") << " com.example" << false;
        QTest::newRow("accented letter") << "com.café" << false;
        QTest::newRow("combining mark") << QString("com.cafe\u0301") << false;
        // Unicode classes U+FF11 as a digit, so a test based on Unicode categories would accept
        // it. Only ASCII may pass.
        QTest::newRow("full-width digit") << QString("a\uFF11") << false;
        QTest::newRow("colon") << "a:b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) << false;
    }

    void packageID()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        try {
            QCOMPARE(AndroidPaths::package(id), id);
            // Reached when the ID was accepted, so a row marked invalid fails here instead of
            // passing unnoticed.
            QVERIFY(valid);
        } catch (const ADBError &error) {
            QVERIFY(!valid);
            QCOMPARE(error.message(), "Invalid package ID.");
        }
    }

    void pathOrder_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("splits before base")
            << QStringList{"/data/app/x/split_config.xxhdpi.apk", "/data/app/x/base.apk",
                           "/data/app/x/split_config.arm64_v8a.apk"}
            << QStringList{"/data/app/x/base.apk", "/data/app/x/split_config.arm64_v8a.apk",
                           "/data/app/x/split_config.xxhdpi.apk"};
        QTest::newRow("repeats") << QStringList{"/b/base.apk", "/a/s.apk", "/b/base.apk", "/a/s.apk"}
                                 << QStringList{"/b/base.apk", "/a/s.apk"};
        QTest::newRow("several bases ascending") << QStringList{"/z/base.apk", "/a/x.apk", "/b/base.apk"}
                                                 << QStringList{"/b/base.apk", "/z/base.apk", "/a/x.apk"};
        // The slash is ignored when the name is matched with base.apk, but the path is returned
        // with it.
        QTest::newRow("trailing slash ignored") << QStringList{"/a/x.apk", "/a/base.apk/"}
                                                << QStringList{"/a/base.apk/", "/a/x.apk"};
        // None of these is named exactly base.apk, so plain character order decides: B (U+0042)
        // sorts before a (U+0061).
        QTest::newRow("name must be exact") << QStringList{"/a/mybase.apk", "/a/Base.apk", "/a/a.apk"}
                                            << QStringList{"/a/Base.apk", "/a/a.apk", "/a/mybase.apk"};
        QTest::newRow("bare name") << QStringList{"x.apk", "base.apk"} << QStringList{"base.apk", "x.apk"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }

    void pathOrder()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, expected);
        QCOMPARE(AndroidPaths::orderedAPKPaths(paths), expected);
    }

    void comparison()
    {
        QVERIFY(AndroidPaths::apkPathPrecedes("/z/base.apk", "/a/a.apk"));
        QVERIFY(!AndroidPaths::apkPathPrecedes("/a/a.apk", "/z/base.apk"));
        QVERIFY(AndroidPaths::apkPathPrecedes("/a/a.apk", "/a/b.apk"));
        // A path must not precede itself, since standard sorting algorithms need a strict
        // ordering.
        QVERIFY(!AndroidPaths::apkPathPrecedes("/a/a.apk", "/a/a.apk"));
        QVERIFY(AndroidPaths::apkPathPrecedes("/a/Z.apk", "/a/a.apk")); // character order, not case-folded
    }

    void packageList_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("expected");
        // The hyphenated ID is dropped without an error, unlike in package(), and the rest is
        // sorted with repeats removed: com.b, com.a, com.b gives com.a, com.b.
        QTest::newRow("repeats, junk and a hyphen")
            << "package:com.b\npackage:com.a\nnot a package line\npackage:com.bad-id\npackage:com.b\n"
            << QStringList{"com.a", "com.b"};
        QTest::newRow("blank after the prefix") << "package: com.a \npackage:\t com.b" << QStringList{"com.a", "com.b"};
        QTest::newRow("CR LF") << "package:com.a\r\npackage:com.b\r\n" << QStringList{"com.a", "com.b"};
        QTest::newRow("blank lines, empty ID") << "\n\npackage:\n\npackage:x\n" << QStringList{"x"};
        QTest::newRow("non-ASCII, NUL, inner blank")
            << QString("package:com.caf\u00e9\npackage:a") + QChar(0) + "b\npackage:a b\npackage:ok"
            << QStringList{"ok"};
        QTest::newRow("prefix in the middle or other case") << "x package:a\nPackage:b\n" << QStringList{};
        QTest::newRow("character order") << "package:b\npackage:B\npackage:a" << QStringList{"B", "a", "b"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void packageList()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, expected);
        QCOMPARE(AndroidPaths::packages(output), expected);
    }

    void apkPathList_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("expected");  // empty: the "no APK path" error
        QTest::newRow("splits before base")
            << "package:/data/app/x/split_b.apk\npackage:/data/app/x/split_a.apk\npackage:/data/app/x/base.apk\n"
            << QStringList{"/data/app/x/base.apk", "/data/app/x/split_a.apk", "/data/app/x/split_b.apk"};
        QTest::newRow("CR LF and other lines") << "WARNING: x\r\npackage:/a/base.apk\r\npackage:/a/base.apk\r\n"
                                               << QStringList{"/a/base.apk"};
        // One bad entry rejects the whole output, even beside a valid base.apk, whereas packages()
        // skips bad entries. Lines without the prefix are still ignored.
        QTest::newRow("one line not .apk") << "package:/a/base.apk\npackage:/a/notes.txt" << QStringList{};
        QTest::newRow("upper-case extension") << "package:/a/base.APK" << QStringList{};
        QTest::newRow("relative") << "package:a.apk" << QStringList{};
        QTest::newRow("option-like") << "package:-o.apk" << QStringList{};
        QTest::newRow("NUL") << QString("package:/a/b") + QChar(0) + ".apk" << QStringList{};
        QTest::newRow("empty entry") << "package:" << QStringList{};
        QTest::newRow("no line") << "" << QStringList{};
    }

    void apkPathList()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, expected);
        try {
            QCOMPARE(AndroidPaths::apkPaths(output), expected);
            // An empty list must be reported by throwing: if one were returned for a row expecting
            // the error, the comparison would pass and this check would fail.
            QVERIFY(!expected.isEmpty());
        } catch (const ADBError &error) {
            QVERIFY(expected.isEmpty());
            QCOMPARE(error.message(), AndroidPaths::noAPKPathMessage());
        }
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc include below it
// is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(AndroidPathsTest)
#include "tst_androidpaths.moc"
