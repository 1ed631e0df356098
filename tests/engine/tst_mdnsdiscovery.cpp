/*
 * Checks how wireless adb devices are found through two command line tools, dns-sd and
 * avahi-browse. Table tests feed printed output straight to the parsers, which turn it into names,
 * endpoints or complete services. The later tests run whole discoveries against a scripted fake
 * tool in a child process: dns-sd needs a browse run per service type and a resolve run per name,
 * while avahi-browse does both in one run per type. Both ways end in one list without repeated
 * addresses. Failure, cancelling and a missing tool are told apart by separate fields of the
 * result.
 */
#include "FakeAdb.h"
#include "MDNSDiscovery.h"
#include "ProcessRegistry.h"
#include "TestSupport.h"

#include <QTest>

using Endpoint = std::optional<std::pair<QString, QString>>;

namespace {

// Discovery asks for this type before the plain one, so a device offered under both is listed with
// this one.
const QString tls = QStringLiteral("_adb-tls-connect._tcp");
const QString plain = QStringLiteral("_adb._tcp");

// What dns-sd -B prints (its header, then one line per event).
QString browseText(const QStringList &events)
{
    // The header names the service type too and has "A/R" as a column title, yet it must not yield
    // a name. It stays the same for rows that browse the plain type.
    QString text = QStringLiteral("Browsing for _adb-tls-connect._tcp.local\n"
                                  "DATE: ---Tue 14 May 2024---\n"
                                  "10:15:01.120  ...STARTING...\n"
                                  "Timestamp     A/R    Flags  if Domain               Service Type         Instance Name\n");
    for (const QString &event : events)
        text += event + QLatin1Char('\n');
    return text;
}

// The name is filled in twice, and only the fourth line carries an address. The lines around it
// check that the parser searches for the phrase and does not count lines. Passing both values to
// one arg() call keeps a percent sign in the name from being taken for a place marker.
QString resolveText(const QString &name, const QString &address)
{
    return QStringLiteral("Lookup %1._adb-tls-connect._tcp.local\n"
                          "DATE: ---Tue 14 May 2024---\n"
                          "10:15:04.310  ...STARTING...\n"
                          "10:15:04.512  %1._adb-tls-connect._tcp.local. can be reached at %2 (interface 14)\n"
                          " txtvers=1\n")
        .arg(name, address);
}

// Lets a test go on while the discovery is suspended and look for the outcome in `result`. The
// optional is held by reference, so it has to outlive the task; cancelStopsTheRun() therefore
// declares it first.
QCoro::Task<void> keep(QCoro::Task<DiscoveryResult> task, std::optional<DiscoveryResult> &result)
{
    result = co_await task;
}

} // namespace

class MDNSDiscoveryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Waits for the children of the finished test or row, so that the next one starts with an
    // empty process registry.
    void cleanup()
    {
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 2000));
    }

    void argumentsAndIdentity()
    {
        // The order is part of the check, because the first type wins when an address turns up
        // twice.
        QCOMPARE(MDNSDiscovery::connectServices(), (QStringList{tls, plain}));
        QCOMPARE(MDNSDiscovery::browseArguments(tls), (QStringList{"-B", tls, "local"}));
        QCOMPARE(MDNSDiscovery::resolveArguments("adb-X", plain), (QStringList{"-L", "adb-X", plain, "local"}));
        QCOMPARE(MDNSDiscovery::avahiArguments(tls), (QStringList{"--parsable", "--resolve", "--terminate", tls}));

        const DiscoveredService service{"adb-X", "Pixel.local.", "37123", tls};
        // The final period of a host name is kept: it marks a complete DNS name.
        QCOMPARE(service.endpoint(), QStringLiteral("Pixel.local.:37123"));
        QCOMPARE(service.id(), QStringLiteral("adb-X|Pixel.local.:37123"));
        // The name alone does not identify a service. The same name at another address must get
        // another id.
        QVERIFY(service.id() != (DiscoveredService{"adb-X", "10.0.0.2", "37123", tls}).id());
    }

    void names_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QStringList>("expected");

        // The two events differ in the Flags column, 3 and 2, which has no influence on the
        // result.
        QTest::newRow("two adds") << browseText({
            "10:15:01.456  Add        3  14 local.               _adb-tls-connect._tcp. adb-R58M123ABC-xYz12a",
            "10:15:01.457  Add        2  14 local.               _adb-tls-connect._tcp. adb-9A281FFAZ-QwErTy"})
                                  << tls << QStringList{"adb-R58M123ABC-xYz12a", "adb-9A281FFAZ-QwErTy"};
        // The list records additions and not what is present at the end: the removal takes nothing
        // back, and the second Add gives the name again.
        QTest::newRow("removal ignored, repeats kept") << browseText({
            "10:15:01.456  Add        3  14 local.               _adb-tls-connect._tcp. adb-A",
            "10:15:09.000  Rmv        0  14 local.               _adb-tls-connect._tcp. adb-A",
            "10:15:10.000  Add        2  14 local.               _adb-tls-connect._tcp. adb-A"})
                                                       << tls << QStringList{"adb-A", "adb-A"};
        // "Addison" contains "Add", so the kind of event has to be read from its own column and
        // not searched for in the whole line.
        QTest::newRow("removal of a name that contains Add") << browseText({
            "10:15:09.000  Rmv        0  14 local.               _adb-tls-connect._tcp. Addison's Pixel"})
                                                             << tls << QStringList{};
        // Both types can appear in the same kind of line; only events of the type asked for count.
        QTest::newRow("add of another type") << browseText({
            "10:15:01.456  Add        2  14 local.               _adb._tcp.           adb-B"})
                                             << tls << QStringList{};
        // Blanks, tabs and periods go from both ends, so "\t.Pixel 7 Pro.. " becomes "Pixel 7
        // Pro". The blanks inside belong to the name.
        QTest::newRow("name with blanks, periods trimmed") << browseText({
            "10:15:01.456  Add        2  14 local.               _adb._tcp.  \t.Pixel 7 Pro.. "})
                                                           << plain << QStringList{"Pixel 7 Pro"};
        // The name begins after the first occurrence of the type, and a repeated type at its end
        // is cut off. Searching from the last occurrence would leave an empty name.
        QTest::newRow("name followed by the type again") << browseText({
            "10:15:01.456  Add        2  14 local.               _adb._tcp. adb-C._adb._tcp."})
                                                         << plain << QStringList{"adb-C"};
        // An event without a name is skipped and does not add an empty string.
        QTest::newRow("nothing after the type") << browseText({
            "10:15:01.456  Add        2  14 local.               _adb._tcp."})
                                                << plain << QStringList{};
        QTest::newRow("empty") << "" << tls << QStringList{};
    }

    void names()
    {
        QFETCH(QString, text);
        QFETCH(QString, service);
        QFETCH(QStringList, expected);
        QCOMPARE(MDNSDiscovery::names(text, service), expected);
    }

    void endpoint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Endpoint>("expected");

        // The last colon-separated part is the port, and what stands before it stays as it is,
        // including the period.
        QTest::newRow("host name with final period")
            << resolveText("adb-A", "Pixel-7.local.:37123") << Endpoint({"Pixel-7.local.", "37123"});
        // Unlike the host, the port loses a period that follows it: "5555." is read as 5555.
        QTest::newRow("period after the port") << "x can be reached at 10.0.0.2:5555. (interface 4)\n"
                                               << Endpoint({"10.0.0.2", "5555"});
        // The port is read as a number and written again, so the sign and the leading zero of
        // "+05555" disappear and equal ports have equal text.
        QTest::newRow("port rewritten in decimal") << "x can be reached at h:+05555\n" << Endpoint({"h", "5555"});
        QTest::newRow("no colon") << "x can be reached at Pixel.local. (interface 4)\n" << Endpoint();
        // A line with an unusable port does not end the search; the next line with the phrase is
        // tried.
        QTest::newRow("port 0, then a good line") << "a can be reached at h1:0\nb can be reached at h2:40000\n"
                                                  << Endpoint({"h2", "40000"});
        // One above the highest port number, 65535.
        QTest::newRow("port 65536") << "a can be reached at h:65536\n" << Endpoint();
        QTest::newRow("empty host") << "a can be reached at :5555\n" << Endpoint();
        QTest::newRow("nothing after the phrase") << "a can be reached at   \n" << Endpoint();
        QTest::newRow("no phrase") << "Lookup adb-A._adb._tcp.local\n" << Endpoint();
    }

    void endpoint()
    {
        QFETCH(QString, text);
        QFETCH(Endpoint, expected);
        // An empty optional equals only another empty one, so rows without an endpoint also fail
        // if the parser returns a pair of empty strings.
        QCOMPARE(MDNSDiscovery::endpoint(text), expected);
    }

    void unique()
    {
        // The third entry repeats the address and port of the first under another type, and the
        // fourth those of the second under another name. The fifth has the host of the first but
        // another port.
        const QList<DiscoveredService> found{
            {"adb-A", "10.0.0.2", "37123", tls},
            {"adb-B", "10.0.0.3", "37123", tls},
            {"adb-A", "10.0.0.2", "37123", plain},
            {"other", "10.0.0.3", "37123", plain},
            {"adb-A", "10.0.0.2", "5555", plain},
        };
        // Host and port together decide what is a repeat; name and type do not. The earliest entry
        // stays, and the order is kept.
        QCOMPARE(MDNSDiscovery::unique(found),
                 (QList<DiscoveredService>{found[0], found[1], found[4]}));
    }

    void avahi_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<DiscoveredService>>("expected");

        // Lines with "+" only announce a name; those with "=" carry host, address and port. The
        // later IPv4 line takes the place of the IPv6 one, so the name appears once.
        QTest::newRow("IPv4 preferred over an earlier IPv6")
            << "+;wlan0;IPv6;adb-R58M123ABC-xYz12a;_adb-tls-connect._tcp;local\n"
               "+;wlan0;IPv4;adb-R58M123ABC-xYz12a;_adb-tls-connect._tcp;local\n"
               "=;wlan0;IPv6;adb-R58M123ABC-xYz12a;_adb-tls-connect._tcp;local;Android-2.local;fe80::1c2:3ff:fe45:6789;37123;\"v=1\"\n"
               "=;wlan0;IPv4;adb-R58M123ABC-xYz12a;_adb-tls-connect._tcp;local;Android-2.local;192.168.1.20;37123;\"v=1\"\n"
            << QList<DiscoveredService>{{"adb-R58M123ABC-xYz12a", "192.168.1.20", "37123", tls}};
        // The brackets separate the colons inside the address from the one before the port:
        // [fe80::1]:40001.
        QTest::newRow("IPv6 only, in brackets")
            << "=;wlan0;IPv6;adb-A;_adb-tls-connect._tcp;local;A.local;fe80::1;40001;\n"
            << QList<DiscoveredService>{{"adb-A", "[fe80::1]", "40001", tls}};
        // A backslash with three digits stands for one byte in decimal: \032 is a blank, so \0327
        // reads as a blank and a 7. \040 and \041 are the parentheses, and \228\189\160 are the
        // bytes E4 BD A0, which form 你 only when decoded together as UTF-8.
        QTest::newRow("escaped name")
            << "=;eth0;IPv4;Pixel\\0327\\032Pro\\.\\040\\228\\189\\160\\041;_adb-tls-connect._tcp;local;p.local;10.0.0.5;5555;\n"
            << QList<DiscoveredService>{{QString::fromUtf8("Pixel 7 Pro.(\xE4\xBD\xA0)"), "10.0.0.5", "5555", tls}};
        QTest::newRow("two interfaces, two devices, order of appearance")
            << "=;eth0;IPv4;adb-B;_adb-tls-connect._tcp;local;B.local;10.0.0.3;5555;\n"
               "=;wlan0;IPv4;adb-A;_adb-tls-connect._tcp;local;A.local;10.0.0.2;5555;\n"
               "=;wlan0;IPv4;adb-B;_adb-tls-connect._tcp;local;B.local;10.0.0.9;5555;\n"
            << QList<DiscoveredService>{{"adb-B", "10.0.0.3", "5555", tls}, {"adb-A", "10.0.0.2", "5555", tls}};
        // An empty address field does not make the line useless, since the host name can be used
        // to connect.
        QTest::newRow("host name when no address")
            << "=;eth0;IPv4;adb-A;_adb-tls-connect._tcp;local;A.local;;5555;\n"
            << QList<DiscoveredService>{{"adb-A", "A.local", "5555", tls}};
        // The text record is the last field, so semicolons in it only add pieces at the end and do
        // not shift address and port.
        QTest::newRow("semicolons in the text record")
            << "=;eth0;IPv4;adb-A;_adb-tls-connect._tcp;local;A.local;10.0.0.2;5555;\"a=b;c\" \"d;\"\n"
            << QList<DiscoveredService>{{"adb-A", "10.0.0.2", "5555", tls}};
        // In turn: a removal, port 0, a line that ends before its port field, and an error message
        // printed among the results.
        QTest::newRow("unusable lines skipped")
            << "-;eth0;IPv4;adb-A;_adb-tls-connect._tcp;local\n"
               "=;eth0;IPv4;adb-A;_adb-tls-connect._tcp;local;A.local;10.0.0.2;0;\n"
               "=;eth0;IPv4;adb-A;_adb-tls-connect._tcp;local;A.local;10.0.0.2\n"
               "Failed to create client object: Daemon not running\n"
            << QList<DiscoveredService>{};
    }

    void avahi()
    {
        QFETCH(QString, text);
        QFETCH(QList<DiscoveredService>, expected);
        QCOMPARE(MDNSDiscovery::services(text, tls), expected);
    }

    // The dns-sd sequence: browse each type, resolve at most the first four
    // names, one run after another, then drop repeated addresses.
    void discoverWithDnsSd()
    {
        // There is no rule for adb-5, because it must not be asked for.
        FakeAdb tool;
        QStringList adds;
        for (const char *name : {"adb-1", "adb-2", "adb-3", "adb-4", "adb-5"})
            adds << "10:15:01.456  Add        3  14 local.               _adb-tls-connect._tcp. " + QLatin1String(name);
        tool.on({"-B", tls, "local"}).out(browseText(adds));
        tool.on({"-L", "adb-1", tls, "local"}).out(resolveText("adb-1", "one.local.:40001"));
        // A name without an address still uses up one of the four places: the fourth resolve run
        // goes to adb-4, and adb-5 does not move up.
        tool.on({"-L", "adb-2", tls, "local"}).out("Lookup adb-2\n");  // never resolves
        tool.on({"-L", "adb-3", tls, "local"}).out(resolveText("adb-3", "three.local.:40003"));
        tool.on({"-L", "adb-4", tls, "local"}).out(resolveText("adb-4", "four.local.:40004"));
        tool.on({"-B", plain, "local"})
            .out(browseText({"10:15:01.456  Add        3  14 local.               _adb._tcp. legacy"}));
        // Resolves to the same host and port as adb-1, so this entry is run and then dropped from
        // the result as a repeat.
        tool.on({"-L", "legacy", plain, "local"}).out(resolveText("legacy", "one.local.:40001"));

        // The second value selects the tool: false for dns-sd, true for avahi-browse. It decides
        // both the arguments and the parser.
        const DiscoveryResult result = runTask(WirelessDiscovery::discover({tool.path(), false}));
        QVERIFY(result.toolStarted);
        QCOMPARE(result.services, (QList<DiscoveredService>{{"adb-1", "one.local.", "40001", tls},
                                                            {"adb-3", "three.local.", "40003", tls},
                                                            {"adb-4", "four.local.", "40004", tls}}));
        // The complete list in order shows that the second type is browsed only after the names of
        // the first have been resolved.
        QCOMPARE(tool.argumentLists(), (QList<QStringList>{{"-B", tls, "local"},
                                                           {"-L", "adb-1", tls, "local"},
                                                           {"-L", "adb-2", tls, "local"},
                                                           {"-L", "adb-3", tls, "local"},
                                                           {"-L", "adb-4", tls, "local"},
                                                           {"-B", plain, "local"},
                                                           {"-L", "legacy", plain, "local"}}));
    }

    void discoverWithAvahi()
    {
        FakeAdb tool;
        tool.on({"--parsable", "--resolve", "--terminate", tls})
            .out("+;wlan0;IPv4;adb-A;_adb-tls-connect._tcp;local\n"
                 "=;wlan0;IPv4;adb-A;_adb-tls-connect._tcp;local;A.local;192.168.1.20;37123;\n");
        // adb-A is offered under this type too, with the same address and port, so only adb-B is
        // new.
        tool.on({"--parsable", "--resolve", "--terminate", plain})
            .out("=;wlan0;IPv4;adb-A;_adb._tcp;local;A.local;192.168.1.20;37123;\n"
                 "=;wlan0;IPv4;adb-B;_adb._tcp;local;B.local;192.168.1.21;5555;\n");

        const DiscoveryResult result = runTask(WirelessDiscovery::discover({tool.path(), true}));
        QVERIFY(result.toolStarted);
        QCOMPARE(result.services, (QList<DiscoveredService>{{"adb-A", "192.168.1.20", "37123", tls},
                                                            {"adb-B", "192.168.1.21", "5555", plain}}));
        // One run per type: the addresses come with the browse output, so no resolve run follows.
        QCOMPARE(tool.argumentLists().size(), 2);
    }

    // A browser that fails by itself with nothing usable is named by its last
    // line; one stopped at the deadline, or one that found something, is not.
    void failedBrowserIsNamed_data()
    {
        QTest::addColumn<bool>("avahi");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("exitStatus");
        // Three outcomes in one value: no value means no failure, an empty string means a failure
        // without a word, and other text is the tool's own message.
        QTest::addColumn<std::optional<QString>>("failure");
        const QString daemon = QStringLiteral("Failed to create client object: Daemon not running");
        // The output ends in an empty line, which is passed over: the message is the last line
        // that has text.
        QTest::newRow("avahi, no daemon") << true << daemon + "\n\n" << 1 << std::optional<QString>(daemon);
        QTest::newRow("dns-sd, no daemon") << false << "DNSService call failed -65563\n" << 1
                                           << std::optional<QString>("DNSService call failed -65563");
        QTest::newRow("exit 1 without a word") << true << "" << 1 << std::optional<QString>(QString());
        // Finding nothing is not a failure as long as the tool ends with status 0.
        QTest::newRow("exit 0, nothing found") << true << "" << 0 << std::optional<QString>();
        // The status is 1 as in the rows above, but a usable service was found, so the run is not
        // reported as failed.
        QTest::newRow("exit 1 after a finding")
            << true << "=;eth0;IPv4;adb-A;_adb._tcp;local;A.local;10.0.0.2;5555;\n" << 1 << std::optional<QString>();
    }

    void failedBrowserIsNamed()
    {
        QFETCH(bool, avahi);
        QFETCH(QString, output);
        QFETCH(int, exitStatus);
        QFETCH(std::optional<QString>, failure);
        FakeAdb tool;
        // The fallback answers whatever arguments come, so both service types get the same output
        // and status.
        tool.fallback().out(output).exit(exitStatus);
        const DiscoveryResult result = runTask(WirelessDiscovery::discover({tool.path(), avahi}));
        QVERIFY(result.toolStarted);
        QCOMPARE(result.failure, failure);
    }

    // Cancelling stops the running tool at once (SIGKILL for one that ignores
    // SIGTERM) and starts no further run.
    void cancelStopsTheRun()
    {
        FakeAdb tool;
        tool.fallback().ignoreTerm().holdMs(-1);
        // The test keeps one token and hands it to the discovery; cancelling it here has to reach
        // the running child.
        CancelToken cancel;
        std::optional<DiscoveryResult> result;
        auto task = keep(WirelessDiscovery::discover({tool.path(), true}, cancel), result);
        // Cancelling before the child exists would test another path, so the first call has to be
        // on record.
        QVERIFY(waitUntil([&] { return tool.calls().size() == 1; }));
        const qint64 pid = tool.calls().first().pid;
        cancel.cancel();
        QVERIFY(waitUntil([&] { return result.has_value(); }, 2000));
        QVERIFY(result->cancelled);
        // Checked without waiting: the result may come only after the child has really ended,
        // though it ignores SIGTERM.
        QVERIFY(!processAlive(pid));
        QVERIFY(tool.receivedTerm(pid));
        // The second service type is still outstanding at this point; a second call would mean
        // that the sequence went on after the cancel.
        QCOMPARE(tool.calls().size(), 1);
    }

    void discoverWithoutTheTool_data()
    {
        QTest::addColumn<bool>("avahi");
        QTest::newRow("dns-sd") << false;
        QTest::newRow("avahi-browse") << true;
    }

    void discoverWithoutTheTool()
    {
        QFETCH(bool, avahi);
        QTemporaryDir folder;
        const DiscoveryResult result =
            runTask(WirelessDiscovery::discover({folder.filePath(QStringLiteral("dns-sd")), avahi}));
        // Separates a tool that could not be launched from one that ran and found nothing; the
        // list of services is empty in both cases.
        QVERIFY(!result.toolStarted);
        QVERIFY(result.services.isEmpty());
    }
};

// The coroutines and child processes need a running event loop but no display, so a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(MDNSDiscoveryTest)
#include "tst_mdnsdiscovery.moc"
