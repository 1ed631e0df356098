/*
 * Exercises the bookmarks and the command history of ShellTools against a settings store that each
 * test gets anew. A test changes one ShellTools through its public calls, and where persistence
 * matters a second, freshly built ShellTools() must report the same list, which proves that the
 * change reached the store. Two tests write the stored value directly first, so that loading
 * starts from a list they choose.
 */
#include "AppSettings.h"
#include "ShellTools.h"
#include "TestSupport.h"

#include <QTest>

class ShellToolsTest : public QObject
{
    Q_OBJECT

private:
    // QTest runs all test functions on one object, so a plain member would outlive a single test;
    // the pointer lets init() and cleanup() swap it around each one.
    std::unique_ptr<IsolatedSettings> settings;

private Q_SLOTS:
    void init() { settings = std::make_unique<IsolatedSettings>(); }
    void cleanup() { settings.reset(); }

    void toggleAddsAndRemoves()
    {
        ShellTools tools;
        QVERIFY(tools.toggle(QStringLiteral("  ls -l "), QStringLiteral(" list ")));
        QVERIFY(tools.toggle(QStringLiteral("pm list packages"), QString()));
        QCOMPARE(tools.bookmarks().first().command, QStringLiteral("pm list packages"));  // newest first
        QCOMPARE(tools.bookmarks().first().display(), QStringLiteral("pm list packages"));
        QCOMPARE(tools.bookmarks().last().display(), QStringLiteral("list"));
        // Blanks at the ends do not matter, but the two inner blanks of the next check make
        // another command.
        QVERIFY(tools.isBookmarked(QStringLiteral("ls -l ")));
        QVERIFY(!tools.isBookmarked(QStringLiteral("ls  -l")));
        QVERIFY(!tools.toggle(QStringLiteral("ls -l"), QString()));
        QCOMPARE(tools.bookmarks().size(), 1);
        // False here means that nothing was added: the command is empty once trimmed.
        QVERIFY(!tools.toggle(QStringLiteral(" \n "), QString()));
        QCOMPARE(ShellTools().bookmarks(), tools.bookmarks());
    }

    // Handed one of the list's own bookmarks, remove() takes every entry with
    // its id (a store may hold one twice), however the list moves meanwhile.
    void removeOneOfItsOwnBookmarks()
    {
        // Entries one and three share an id but differ in command, so only a match by id removes
        // both: 3 - 2 = 1.
        AppSettings::store().setValue(
            QStringLiteral("shellBookmarks"),
            QByteArray(R"([{"id":"00000000-0000-0000-0000-00000000000A","command":"ls","label":""},)"
                       R"({"id":"00000000-0000-0000-0000-00000000000B","command":"pwd","label":""},)"
                       R"({"id":"00000000-0000-0000-0000-00000000000A","command":"ls -l","label":""}])"));
        ShellTools tools;
        QCOMPARE(tools.bookmarks().size(), 3);
        tools.remove(tools.bookmarks().first());
        QCOMPARE(tools.bookmarks().size(), 1);
        QCOMPARE(tools.bookmarks().first().command, QStringLiteral("pwd"));
        QCOMPARE(ShellTools().bookmarks(), tools.bookmarks());
    }

    void historyIsBoundedAndUnique()
    {
        ShellTools tools;
        // Records "cmd 0" to "cmd 30", one more than the 30 kept, so the oldest drops out.
        for (int i = 0; i < 31; ++i)
            tools.recordHistory(QStringLiteral("cmd %1").arg(i));
        QCOMPARE(tools.history().size(), 30);
        QCOMPARE(tools.history().first(), QStringLiteral("cmd 30"));
        QVERIFY(!tools.history().contains(QStringLiteral("cmd 0")));
        // A repeated command is trimmed and moved to the front instead of being listed twice.
        tools.recordHistory(QStringLiteral(" cmd 5 "));
        QCOMPARE(tools.history().first(), QStringLiteral("cmd 5"));
        QCOMPARE(tools.history().count(QStringLiteral("cmd 5")), 1);
        QCOMPARE(ShellTools().history(), tools.history());
        tools.clearHistory();
        // Clearing removes the key itself; an empty list left under it would fail here.
        QVERIFY(!AppSettings::store().contains(QStringLiteral("shellHistory")));
        QVERIFY(ShellTools().history().isEmpty());
    }

    void oneEntryHistorySurvivesARestart()
    {
        ShellTools tools;
        tools.recordHistory(QStringLiteral("uptime"));
        QCOMPARE(ShellTools().history(), QStringList{QStringLiteral("uptime")});
    }

    void unreadableBookmarksStartEmpty()
    {
        // Unlike the entries in removeOneOfItsOwnBookmarks(), this one has no label.
        AppSettings::store().setValue(QStringLiteral("shellBookmarks"),
                                      QByteArray(R"([{"id":"00000000-0000-0000-0000-000000000001","command":"ls"}])"));
        QVERIFY(ShellTools().bookmarks().isEmpty());
    }
};

QTEST_GUILESS_MAIN(ShellToolsTest)
#include "tst_shelltools.moc"
