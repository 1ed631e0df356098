/*
 * Exercises WirelessBookmarks: how save() and rename() check their input, how fittedAlias() makes
 * a foreign name acceptable, how sorted() orders devices and how the list survives a reload.
 * Refusals arrive as a thrown ADBError, which expectError() turns into a plain string that tests
 * and data tables can compare. Each test runs between init() and cleanup() with its own
 * IsolatedSettings, so a second WirelessBookmarks built inside a test sees just what that test
 * stored.
 */
#include "ADBError.h"
#include "AppSettings.h"
#include "TestSupport.h"
#include "WirelessBookmarks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class WirelessBookmarksTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<IsolatedSettings> settings;

    // Returns the message of the ADBError that the action throws, or a null string when it throws
    // nothing. QString compares null and empty as equal, so a table row with an empty message
    // means "accepted". Other exception types are not caught and fail the test.
    static QString expectError(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const ADBError &error) {
            return error.message();
        }
        return {};
    }

private Q_SLOTS:
    void init() { settings = std::make_unique<IsolatedSettings>(); }
    void cleanup() { settings.reset(); }

    void saveTrimsAndUpdatesInPlace()
    {
        WirelessBookmarks store;
        const auto first = store.save(QStringLiteral("  192.168.1.10:42555 "), QStringLiteral(" Pixel "),
                                      QStringLiteral("_adb-tls-connect._tcp"));
        QCOMPARE(first.address, QStringLiteral("192.168.1.10:42555"));
        QCOMPARE(first.alias, QStringLiteral("Pixel"));
        // Sets a date between the two saves, so that the second save can be seen to keep it.
        store.markConnected(first.address, QDateTime::currentDateTime());
        const auto second = store.save(QStringLiteral("192.168.1.10:42555"), QString(), QString());
        QCOMPARE(store.devices().size(), 1);
        // The address alone identifies the entry: saving it again keeps the id and adds no second
        // device.
        QCOMPARE(second.id, first.id);
        QVERIFY(second.lastConnected.has_value());
        QCOMPARE(second.alias, QString());  // an empty alias clears it
        QCOMPARE(second.service, QStringLiteral("_adb-tls-connect._tcp"));  // an empty service keeps it
        QCOMPARE(second.display(), QStringLiteral("192.168.1.10:42555"));
        // `first` is a copy from the first save, so it still has the alias that the second save
        // cleared.
        QCOMPARE(first.display(), QStringLiteral("Pixel · 192.168.1.10:42555"));
    }

    void aliasRules_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("message");  // empty: accepted
        QTest::newRow("40 characters") << QString(40, u'a') << QString();
        QTest::newRow("41 characters") << QString(41, u'a') << "Aliases are limited to 40 characters.";
        // 44 characters as typed, 40 once trimmed. Trimming has to come before both the length
        // check and the line break check, or this row would be refused.
        QTest::newRow("40 with blanks and breaks at the ends") << "\n " + QString(40, u'a') + " \n" << QString();
        // Each of these emoji takes two UTF-16 units, so QString::size() would give 80.
        QTest::newRow("40 emoji count as 40") << QString::fromUtf8("👍").repeated(40) << QString();
        QTest::newRow("inner line feed") << "a\nb" << "Aliases cannot contain line breaks.";
        QTest::newRow("inner line separator") << QString::fromUtf16(u"a\u2028b") << "Aliases cannot contain line breaks.";
        QTest::newRow("empty") << "" << QString();
        // Characters are grapheme clusters, not code units or scalars.
        const QString accented = QString::fromUtf16(u"e\u0301");
        QTest::newRow("40 e + combining acute") << accented.repeated(40) << QString();
        QTest::newRow("41 e + combining acute") << accented.repeated(41) << "Aliases are limited to 40 characters.";
        // One family is four emoji and three joiners, 11 UTF-16 units, yet counts as one
        // character.
        QTest::newRow("40 ZWJ families") << QString::fromUtf8("👨‍👩‍👧‍👦").repeated(40) << QString();
        QTest::newRow("40 flags") << QString::fromUtf8("🇯🇵").repeated(40) << QString();
        // CR LF is a single grapheme cluster, so a check that goes cluster by cluster and looks
        // just for a lone CR or LF would miss it.
        QTest::newRow("inner CR LF") << "a\r\nb" << "Aliases cannot contain line breaks.";
        QTest::newRow("inner U+0085") << QString::fromUtf16(u"a\u0085b") << "Aliases cannot contain line breaks.";
    }

    void aliasRules()
    {
        QFETCH(QString, alias);
        QFETCH(QString, message);
        WirelessBookmarks store;
        // The address is valid, so an error can only come from the alias.
        const QString error = expectError([&] { store.save(QStringLiteral("10.0.0.2:5555"), alias, QString()); });
        QCOMPARE(error, message);
        // A refused save must leave nothing behind in the list.
        QCOMPARE(store.devices().size(), message.isEmpty() ? 1 : 0);
    }

    // Names from the network are fitted, not refused: line breaks become blanks,
    // then the name is trimmed and cut to 40 characters at a cluster boundary.
    void fittedAlias_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("41 ASCII") << QString(41, u'n') << QString(40, u'n');
        // 44 characters; the cut at 40 falls after the "xY" of the last part.
        QTest::newRow("adb's long service name")
            << "adb-R58M123ABCDEFGHIJKLMNOPQRSTUVWXYZ-xYz12a" << "adb-R58M123ABCDEFGHIJKLMNOPQRSTUVWXYZ-xY";
        // 63 bytes of UTF-8, 15 characters: kept whole.
        const QString family = QString::fromUtf8("👨‍👩‍👧‍👦");
        QTest::newRow("63-byte emoji name") << family + family + "Pixel-7-Pro-X" << family + family + "Pixel-7-Pro-X";
        // 39 letters and two accented ones make 41 characters in 43 UTF-16 units. The cut must
        // keep the first accent with its letter, which leaves 41 units.
        QTest::newRow("cut between clusters") << QString(39, u'a') + QString::fromUtf16(u"e\u0301e\u0301")
                                             << QString(39, u'a') + QString::fromUtf16(u"e\u0301");
        QTest::newRow("inner line feed") << "Pixel\n7" << "Pixel 7";
        QTest::newRow("CR LF is one blank") << "Pixel\r\n7" << "Pixel 7";
        QTest::newRow("breaks at the ends trimmed") << QString::fromUtf16(u"\u2028 Pixel \n") << "Pixel";
        // The cut to 40 leaves 39 letters and a blank, so the name has to be trimmed after the cut
        // as well as before it.
        QTest::newRow("blank at the cut trimmed") << QString(39, u'a') + " b" << QString(39, u'a');
        QTest::newRow("markup kept as text") << "<img src=x>" << "<img src=x>";
    }

    void fittedAlias()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString fitted = WirelessBookmarks::fittedAlias(name);
        QCOMPARE(fitted, expected);
        // Ties the two rule sets together: whatever fittedAlias() returns must pass the check for
        // typed aliases. A change to one has to be matched in the other.
        QVERIFY(!WirelessBookmarks::validationIssue(fitted));
    }

    void order_data()
    {
        // Entries as "address" or "address@minutes ago"; the expected order by tag.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("never used: by address as text")
            << QStringList{"9.0.0.1:5555", "10.0.0.2:5555"} << QStringList{"10.0.0.2:5555", "9.0.0.1:5555"};
        // Ten hours ago still beats never, even against an address that sorts earlier.
        QTest::newRow("used before never used")
            << QStringList{"1.0.0.1:1", "9.0.0.1:5555@600"} << QStringList{"9.0.0.1:5555@600", "1.0.0.1:1"};
        QTest::newRow("later first") << QStringList{"1.0.0.1:1@10", "2.0.0.2:2@5"}
                                     << QStringList{"2.0.0.2:2@5", "1.0.0.1:1@10"};
        QTest::newRow("same date: by address") << QStringList{"9.0.0.1:5555@5", "10.0.0.2:5555@5"}
                                               << QStringList{"10.0.0.2:5555@5", "9.0.0.1:5555@5"};
        // The part after "#" only tells equal entries apart. It runs backwards in the input, so a
        // sort that compared it, or was not stable, would show.
        QTest::newRow("equal in both: stable")
            << QStringList{"h:1#b", "h:1#a", "h:1@5#d", "h:1@5#c"} << QStringList{"h:1@5#d", "h:1@5#c", "h:1#b", "h:1#a"};
    }

    void order()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        // Read once for all entries: two tags with "@5" must get exactly the same date, or the tie
        // rows would be decided by the clock.
        const QDateTime now = QDateTime::currentDateTime();
        QList<SavedWirelessDevice> devices;
        for (const QString &tag : entries) {
            SavedWirelessDevice device;
            // "h:1@5#d" gives the rest "h:1@5", then the address "h:1" and a date 300 seconds
            // before now. Without "@" the date stays unset, which means never used.
            QString rest = tag.section(u'#', 0, 0);
            device.alias = tag;  // keeps the tag for the comparison
            device.address = rest.section(u'@', 0, 0);
            if (rest.contains(u'@'))
                device.lastConnected = now.addSecs(-60 * rest.section(u'@', 1).toInt());
            devices << device;
        }
        QStringList order;
        for (const auto &device : WirelessBookmarks::sorted(devices))
            order << device.alias;
        QCOMPARE(order, expected);
    }

    void badAddressWinsOverBadAlias()
    {
        WirelessBookmarks store;
        // Both arguments are bad, so the message shows that the address is checked first.
        QCOMPARE(expectError([&] { store.save(QStringLiteral("nonsense"), QString(41, u'a'), QString()); }),
                 QStringLiteral("Enter a valid host:port, such as 192.168.1.10:37123."));
    }

    void orderAndPersistence()
    {
        WirelessBookmarks store;
        store.save(QStringLiteral("9.0.0.1:5555"), QString(), QString());
        store.save(QStringLiteral("10.0.0.2:5555"), QString(), QString());
        store.save(QStringLiteral("11.0.0.3:5555"), QString(), QString());
        // Never used: by address as text.
        QCOMPARE(store.devices().at(0).address, QStringLiteral("10.0.0.2:5555"));
        const QDateTime now = QDateTime::currentDateTime();
        store.markConnected(QStringLiteral("9.0.0.1:5555"), now);
        store.markConnected(QStringLiteral("11.0.0.3:5555"), now.addSecs(-60));
        store.markConnected(QStringLiteral("1.1.1.1:1"), now);  // not saved: nothing happens
        QStringList order;
        for (const auto &device : store.devices())
            order << device.address;
        QCOMPARE(order, (QStringList{"9.0.0.1:5555", "11.0.0.3:5555", "10.0.0.2:5555"}));

        WirelessBookmarks reloaded;
        QCOMPARE(reloaded.devices(), store.devices());
        // Index 1 is 11.0.0.3. The next line reads through a third object, so the removal must
        // have been written to the store.
        reloaded.remove(reloaded.devices().at(1));
        QCOMPARE(WirelessBookmarks().devices().size(), 2);
    }

    void unreadableStoreStartsEmpty()
    {
        // The entry has no alias, and the whole list then loads as empty.
        QJsonArray array{QJsonObject{{"id", "00000000-0000-0000-0000-000000000001"}, {"address", "h:1"}, {"service", ""}}};
        const QByteArray bad = QJsonDocument(array).toJson();
        AppSettings::store().setValue(QStringLiteral("savedWirelessDevices"), bad);
        WirelessBookmarks store;
        QVERIFY(store.devices().isEmpty());
        // Loading must not overwrite what it could not read; the bytes stay until the save below
        // replaces them.
        QCOMPARE(AppSettings::store().value(QStringLiteral("savedWirelessDevices")).toByteArray(), bad);
        store.save(QStringLiteral("10.0.0.2:5555"), QString(), QString());
        QCOMPARE(WirelessBookmarks().devices().size(), 1);
    }

    void renameChecksTheAlias()
    {
        WirelessBookmarks store;
        const auto saved = store.save(QStringLiteral("10.0.0.2:5555"), QStringLiteral("Old"), QString());
        QCOMPARE(expectError([&] { store.rename(saved, QStringLiteral("a\nb")); }),
                 QStringLiteral("Aliases cannot contain line breaks."));
        // `saved` keeps the alias "Old" from here on, yet remove() below still finds the entry, so
        // the match cannot depend on the alias.
        store.rename(saved, QStringLiteral(" New "));
        QCOMPARE(store.devices().first().alias, QStringLiteral("New"));
        store.remove(saved);
        // An alias of 41 characters would be refused for a saved device, so the lookup has to come
        // before the alias check.
        store.rename(saved, QString(41, u'a'));  // gone: nothing happens, nothing thrown
        QVERIFY(store.devices().isEmpty());
    }
};

QTEST_GUILESS_MAIN(WirelessBookmarksTest)
#include "tst_wirelessbookmarks.moc"
