// The device search walk against the stand-in's device tree.
#include "CommandAuditor.h"
#include "LocalDestination.h"
#include "ModelFixture.h"
#include "TransferJob.h"

#include <QTest>

namespace {

const QString serial = QStringLiteral("R58M123");

// Creates missing parent folders, then the empty file itself, since opening for writing makes one.
// The result tells whether the file could be opened.
bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// A result that no walk over the test tree can find. Put into the model beforehand, it shows
// whether a search replaced the results or left them.
DeviceFile old()
{
    DeviceFile file;
    file.path = QStringLiteral("/old");
    return file;
}

// Keeps the order of the results, so comparing names checks the sorting as well as the matches.
QStringList names(const QList<DeviceFile> &files)
{
    QStringList result;
    for (const DeviceFile &file : files)
        result << file.name();
    return result;
}

}

class DeviceSearchTest : public QObject, public ModelFixture
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    QString sdcard;

    // sdcard/match-0, d1/match-1, d1/d2/match-2, d1/d2/d3/match-3, and a link
    // to d1 that is matched by name but not entered.
    void setUpTree()
    {
        root = std::make_unique<QTemporaryDir>();
        sdcard = root->filePath(QStringLiteral("sdcard"));
        QString folder = sdcard;
        // The files are made before the path grows, so level 0 lies in sdcard itself and level 3
        // in d1/d2/d3. The last step names a d4 that is not created, which leaves four folders to
        // list.
        for (int level = 0; level < 4; ++level) {
            QVERIFY(touch(folder + QStringLiteral("/match-%1").arg(level)));
            QVERIFY(touch(folder + QStringLiteral("/other-%1").arg(level)));
            folder += QStringLiteral("/d%1").arg(level + 1);
        }
        QVERIFY(QFile::link(sdcard + QStringLiteral("/d1"), sdcard + QStringLiteral("/match-link")));
        adb->deviceTree().workingFolder(root->path());
        makeModel();
        model->setDevices({Device{serial, QStringLiteral("device"), QStringLiteral("Pixel"), QStringLiteral("USB")},
                           Device{QStringLiteral("other"), QStringLiteral("device"), QStringLiteral("Tab"),
                                  QStringLiteral("USB")}});
        model->setSelected(serial);
        model->setFilesPath(sdcard);
    }

    // The default depth and limit cover the whole tree, so a test names them just when it wants a
    // shorter walk.
    DeviceSearchQuery query(const QString &text, int depth = 3, int folderLimit = 400) const
    {
        return DeviceSearchQuery{text, DeviceSearchQuery::Sort::Name, false, depth, folderLimit};
    }

    // Both conditions are needed: after a cancel searching() is false at once, while the status
    // keeps its "Searching" text until the walk publishes its end.
    bool walkEnds()
    {
        return waitUntil([&] { return !model->searching() && !model->status().startsWith("Searching"); }, 20000);
    }

    // The third argument tells a listing from a pull. value() gives an empty string for a shorter
    // list, so no index can run out of range.
    qsizetype listings() const
    {
        const auto lists = adb->argumentLists();
        return std::count_if(lists.cbegin(), lists.cend(),
                             [](const QStringList &arguments) { return arguments.value(2) == "shell"; });
    }

private Q_SLOTS:
    void init() { setUpFixture(); }

    void cleanup()
    {
        root.reset();
        QVERIFY(tearDownFixture());
    }

    // Depth d lists d levels below the start folder; the folder limit counts
    // every folder taken; each listing is one audit entry.
    void depthAndLimit_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("found");
        QTest::addColumn<int>("listed");
        // The link counts as a match at depth 0 but adds no listing, since it is not entered. With
        // limit 2 the walk takes sdcard and d1, so match-2 is missing although the depth would
        // allow it.
        QTest::newRow("depth 0") << 0 << 400 << QStringList{"match-0", "match-link"} << 1;
        QTest::newRow("depth 1") << 1 << 400 << QStringList{"match-0", "match-1", "match-link"} << 2;
        QTest::newRow("depth 3") << 3 << 400 << QStringList{"match-0", "match-1", "match-2", "match-3", "match-link"}
                                 << 4;
        QTest::newRow("limit 2") << 3 << 2 << QStringList{"match-0", "match-1", "match-link"} << 2;
        QTest::newRow("limit 0") << 3 << 0 << QStringList{} << 0;
    }

    void depthAndLimit()
    {
        QFETCH(int, depth);
        QFETCH(int, limit);
        QFETCH(QStringList, found);
        QFETCH(int, listed);
        setUpTree();
        const qsizetype audited = model->auditor()->entries().size();
        // The spaces and capitals are deliberate: the text must be trimmed and compared without
        // regard to case to find "match-0".
        model->startDeviceSearch(query(QStringLiteral("  MATCH "), depth, limit));
        // With limit 0 no folder is listed, so there is no running state to check.
        if (listed > 0) {
            QVERIFY(model->searching());
            QCOMPARE(model->status(), QStringLiteral("Searching %1…").arg(sdcard));
        }
        QVERIFY(walkEnds());
        QCOMPARE(names(model->searchResults()), found);
        QCOMPARE(model->status(), QStringLiteral("Found %1 matching item(s)").arg(found.size()));
        QCOMPARE(listings(), listed);
        QCOMPARE(model->auditor()->entries().size() - audited, listed);
        QCOMPARE(model->error(), std::nullopt);
    }

    // Cancelling during a listing ends its adb at once; the walk publishes
    // what it found, later.
    void cancelMidListing()
    {
        setUpTree();
        model->setSearchResults({old()});
        // The delay is longer than both waits below, so they can succeed only if the cancel really
        // ends the listing.
        adb->deviceTree().slowMs(10000);
        model->startDeviceSearch(query(QStringLiteral("match")));
        QVERIFY(waitUntil([&] { return listings() == 1; }));
        model->cancelDeviceSearch();
        QVERIFY(!model->searching());
        QVERIFY(waitUntil([&] { return model->status() == QStringLiteral("Search cancelled"); }, 5000));
        QVERIFY(model->searchResults().isEmpty());
        // The stand-in would have slept 10 s.
        const qint64 pid = adb->calls().last().pid;
        QVERIFY(waitUntil([&] { return !processAlive(pid); }, 3000));
    }

    // Only the current walk publishes: a newer search, or a cleared one, owns
    // the results.
    void staleWalks_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::newRow("newer search") << false;
        QTest::newRow("inactive query") << true;
    }

    void staleWalks()
    {
        QFETCH(bool, clear);
        setUpTree();
        // Just the first listing is held. Later ones no longer match this rule and are answered
        // from the tree, so the second search can finish while the first would still be waiting.
        adb->on({"-s", serial, "shell", "**"}).holdMs(10000).times(1);
        model->startDeviceSearch(query(QStringLiteral("other")));
        QVERIFY(waitUntil([&] { return listings() == 1; }));
        const qint64 first = adb->calls().last().pid;
        model->setSearchResults({old()});
        // A text of white space alone makes the query inactive: it starts no walk, but it ends the
        // running one and clears the results.
        model->startDeviceSearch(query(clear ? QStringLiteral(" \n") : QStringLiteral("match"), 0));
        QVERIFY(waitUntil([&] { return !processAlive(first); }, 3000));
        if (clear) {
            QVERIFY(!model->searching());
            QVERIFY(model->searchResults().isEmpty());
            // A marker search shows the stale walk had its chance to publish.
            model->startDeviceSearch(query(QStringLiteral("match-0"), 0));
            QVERIFY(walkEnds());
            QCOMPARE(names(model->searchResults()), QStringList{"match-0"});
        } else {
            QVERIFY(walkEnds());
            QCOMPARE(names(model->searchResults()), (QStringList{"match-0", "match-link"}));
            QCOMPARE(model->status(), QStringLiteral("Found 2 matching item(s)"));
        }
        // The first search looked for "other", so other-0 among the results would mean that the
        // replaced walk had published.
        QVERIFY(!names(model->searchResults()).contains(QStringLiteral("other-0")));
    }

    // A start folder that cannot be listed, and a device lost on the way, are
    // errors, not "Found 0".
    void failures_data()
    {
        QTest::addColumn<bool>("startFolder");
        QTest::newRow("start folder unreadable") << true;
        QTest::newRow("device lost") << false;
    }

    void failures()
    {
        QFETCH(bool, startFolder);
        setUpTree();
        // In the first case the very first listing fails and nothing is found. In the second, one
        // call succeeds before the device is gone, so the matches of the start folder stay in the
        // results beside the error, after two listings.
        if (startFolder)
            adb->deviceTree().unreadable(sdcard);
        else
            adb->deviceTree().goneAfterCalls(1);
        model->startDeviceSearch(query(QStringLiteral("match")));
        QVERIFY(walkEnds());
        QCOMPARE(model->status(), QStringLiteral("Search Device: failed"));
        QCOMPARE(model->error().value_or(QString()).trimmed(),
                 startFolder ? QStringLiteral("Cannot read this directory. Check the path and permissions.")
                             : QStringLiteral("adb: device '%1' not found").arg(serial));
        QCOMPARE(names(model->searchResults()),
                 startFolder ? QStringList() : (QStringList{"match-0", "match-link"}));
        QCOMPARE(listings(), startFolder ? 1 : 2);
    }

    // The walk keeps listing the device it started on; the results carry it.
    void resultsKeepTheirDevice()
    {
        setUpTree();
        // Slows each listing so that the selection can change during the first, before the walk
        // goes on to d1.
        adb->deviceTree().slowMs(150);
        model->startDeviceSearch(query(QStringLiteral("match"), 1));
        QVERIFY(waitUntil([&] { return listings() == 1; }));
        model->setSelected(QStringLiteral("other"));
        QVERIFY(walkEnds());
        QCOMPARE(model->searchSerial(), serial);
        // Depth 1 gives match-0, match-1 and match-link. The match from d1 shows that the walk
        // went on after the selection had moved.
        QCOMPARE(model->searchResults().size(), 3);
        for (const QStringList &arguments : adb->argumentLists())
            QCOMPARE(arguments.value(1), serial);

        // The panel's downloads pull from that device.
        QTemporaryDir host;
        // The serial is passed along because the selected device is now the other one, and the
        // file exists on the device that was searched.
        model->downloadWithProgress(model->searchResults().first(), host.filePath(QStringLiteral("m")),
                                    model->searchSerial());
        QVERIFY(waitUntil([&] { return !model->transfer()->active(); }));
        QCOMPARE(adb->argumentLists().last().mid(0, 3), (QStringList{"-s", serial, "pull"}));
        QVERIFY(QFileInfo::exists(host.filePath(QStringLiteral("m"))));
    }
};

QTEST_GUILESS_MAIN(DeviceSearchTest)
#include "tst_devicesearch.moc"
