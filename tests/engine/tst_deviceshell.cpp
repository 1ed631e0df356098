// A device shell line's exit status on devices with and without shell_v2,
// against the stand-in's device tree (lines run by a real shell; without
// shell_v2 their error output is merged and adb exits 0).
#include "ADBError.h"
#include "DeviceShell.h"
#include "FakeAdb.h"
#include "ProcessRegistry.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QTest>

namespace {

const QString serial = QStringLiteral("R58M123");

struct Outcome {
    QByteArray output;
    std::optional<ADBError> error;
};

// The token of the status trailer the stand-in was last sent.
QString lastToken(const FakeAdb &adb)
{
    static const QRegularExpression trailer(QStringLiteral(R"(; echo "([0-9a-f]+)\$\?"$)"));
    return trailer.match(QString::fromUtf8(adb.argvBytes().last().last())).captured(1);
}

} // namespace

class DeviceShellTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeAdb> adb;
    std::unique_ptr<QTemporaryDir> device;

    Outcome run(DeviceShell &shell, const QStringList &arguments, std::optional<QString> input = std::nullopt,
                std::optional<QString> on = serial)
    {
        Outcome outcome;
        try {
            outcome.output = runTask(shell.run(adb->path(), on, arguments, std::move(input),
                                               ADBEngine::defaultTimeout, std::nullopt, CancelToken()))
                                 .result();
        } catch (const ADBError &error) {
            outcome.error = error;
        }
        return outcome;
    }

    void setUpDevice(bool legacy)
    {
        adb->deviceTree().workingFolder(device->path());
        if (legacy)
            adb->legacyShell();
    }

private Q_SLOTS:
    void init()
    {
        adb = std::make_unique<FakeAdb>();
        device = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        QVERIFY(waitUntil([] { return ProcessRegistry::instance().runningCount() == 0; }, 3000));
        adb.reset();
        device.reset();
    }

    // The same line ends the same way on both kinds of device: its output, or
    // the engine's failure with its status and the device's words. Only a
    // device without shell_v2 is sent the trailer, and its output comes back
    // without it.
    void statusOnEveryDevice_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("words");
        for (const bool legacy : {false, true}) {
            const char *kind = legacy ? "without shell_v2" : "shell_v2";
            QTest::addRow("%s: success", kind) << legacy << QStringList{"shell", "mkdir made && echo made"}
                                               << QString() << QByteArray("made\n") << 0 << QString();
            QTest::addRow("%s: failed mv", kind) << legacy << QStringList{"shell", "mv missing elsewhere"}
                                                 << QString() << QByteArray() << 1 << QStringLiteral("mv: ");
            QTest::addRow("%s: failed rm", kind) << legacy << QStringList{"shell", "rm missing"} << QString()
                                                 << QByteArray() << 1 << QStringLiteral("rm: ");
            QTest::addRow("%s: failed mkdir", kind) << legacy << QStringList{"shell", "mkdir a/b/c"} << QString()
                                                    << QByteArray() << 1 << QStringLiteral("mkdir: ");
            QTest::addRow("%s: exit in the line", kind) << legacy << QStringList{"shell", "echo partial; exit 3"}
                                                        << QString() << QByteArray() << 3 << QStringLiteral("partial");
            QTest::addRow("%s: output without a line break", kind)
                << legacy << QStringList{"shell", "printf 'no break'"} << QString() << QByteArray("no break") << 0
                << QString();
            QTest::addRow("%s: words joined by adb", kind)
                << legacy << QStringList{"shell", "printf", "'%s-'", "x y"} << QString() << QByteArray("x-y-") << 0
                << QString();
            QTest::addRow("%s: standard input", kind) << legacy << QStringList{"shell", "cat"} << QStringLiteral("typed")
                                                      << QByteArray("typed") << 0 << QString();
        }
    }

    void statusOnEveryDevice()
    {
        QFETCH(bool, legacy);
        QFETCH(QStringList, arguments);
        QFETCH(QString, input);
        QFETCH(QByteArray, output);
        QFETCH(int, status);
        QFETCH(QString, words);
        setUpDevice(legacy);
        DeviceShell shell;
        const Outcome outcome =
            run(shell, arguments, input.isEmpty() ? std::nullopt : std::optional<QString>(input));
        if (status == 0) {
            QVERIFY2(!outcome.error, outcome.error ? outcome.error->what() : "");
            QCOMPARE(outcome.output, output);
        } else {
            QVERIFY(outcome.error);
            QCOMPARE(outcome.error->exitStatus(), status);
            QVERIFY(outcome.error->isToolOutput());
            QVERIFY2(outcome.error->message().contains(words), outcome.error->what());
        }
        const QList<QByteArray> sent = adb->argvBytes().last();
        if (legacy) {
            QCOMPARE(sent.size(), 4);
            QVERIFY(sent.last().startsWith("sh -c "));
            const QString token = lastToken(*adb);
            QCOMPARE(token.size(), 32);
            QVERIFY(!outcome.output.contains(token.toLatin1()));
            if (outcome.error)
                QVERIFY(!outcome.error->message().contains(token));
        } else {
            QList<QByteArray> asGiven{"-s", serial.toUtf8()};
            for (const QString &argument : std::as_const(arguments))
                asGiven << argument.toUtf8();
            QCOMPARE(sent, asGiven);
        }
        QCOMPARE(adb->featureReads(), QStringList{serial});
    }

    // Whatever the line prints, only the trailer of this very line, on the
    // last line, tells its status: a token of an earlier line, fake trailers
    // before the real one, and a line that never reaches its trailer fail.
    void hostileLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("status");  // -1: no status reported
        QTest::addRow("earlier token, then killed") << QStringLiteral("echo \"STALE0\"; kill -9 $PPID") << -1;
        QTest::addRow("earlier token without a line break, then killed") << QStringLiteral("printf STALE0; kill -9 $PPID") << -1;
        QTest::addRow("killed before any output") << QStringLiteral("kill -9 $PPID") << -1;
        QTest::addRow("fake trailers, then a failure") << QStringLiteral("for i in 1 2 3; do echo \"STALE0\"; done; exit 2") << 2;
        QTest::addRow("earlier token on the last line, then a failure") << QStringLiteral("printf STALE0; false") << 1;
    }

    void hostileLines()
    {
        QFETCH(QString, line);
        QFETCH(int, status);
        setUpDevice(true);
        DeviceShell shell;
        QVERIFY(!run(shell, {"shell", "true"}).error);
        const QString stale = lastToken(*adb);
        QVERIFY(!stale.isEmpty());
        line.replace(QStringLiteral("STALE"), stale);
        const Outcome outcome = run(shell, {"shell", line});
        QVERIFY(outcome.error);
        QVERIFY(lastToken(*adb) != stale);
        if (status < 0) {
            QCOMPARE(outcome.error->message(), DeviceShell::unreportedMessage());
        } else {
            QCOMPARE(outcome.error->exitStatus(), status);
            QVERIFY(outcome.error->message().contains(stale));
        }
    }

    // The trailer is read wherever it comes (a background job may print after
    // it), after the line's own output on the same line or on a line of its
    // own, with a carriage return allowed; it is taken out, nothing else.
    void splitTrailer_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<int>("status");  // -1: none
        QTest::addRow("own line") << QByteArray("out\n0a1b2c0\n") << QByteArray("out\n") << 0;
        QTest::addRow("after output without a break") << QByteArray("out0a1b2c127\n") << QByteArray("out") << 127;
        QTest::addRow("carriage returns") << QByteArray("out\r\n0a1b2c1\r\n") << QByteArray("out\r\n") << 1;
        QTest::addRow("nothing else") << QByteArray("0a1b2c0\n") << QByteArray() << 0;
        QTest::addRow("cut before the break") << QByteArray("out\n0a1b2c0") << QByteArray("out\n0a1b2c0") << -1;
        QTest::addRow("cut after the token") << QByteArray("out\n0a1b2c\n") << QByteArray("out\n0a1b2c\n") << -1;
        QTest::addRow("output after it") << QByteArray("out\n0a1b2c0\nlate\n") << QByteArray("out\nlate\n") << 0;
        QTest::addRow("after output without a break, then more")
            << QByteArray("out0a1b2c2\nlate") << QByteArray("outlate") << 2;
        QTest::addRow("the last of two") << QByteArray("0a1b2c1\nx0a1b2c0\n") << QByteArray("0a1b2c1\nx") << 0;
        QTest::addRow("a broken one after the real one")
            << QByteArray("0a1b2c3\n0a1b2cx\n") << QByteArray("0a1b2cx\n") << 3;
        QTest::addRow("not a status") << QByteArray("0a1b2c0x\n") << QByteArray("0a1b2c0x\n") << -1;
        QTest::addRow("beyond a status") << QByteArray("0a1b2c256\n") << QByteArray("0a1b2c256\n") << -1;
        QTest::addRow("empty") << QByteArray() << QByteArray() << -1;
    }

    void splitTrailer()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, out);
        QFETCH(int, status);
        const DeviceShell::Ending ending = DeviceShell::splitTrailer(sent, "0a1b2c");
        QCOMPARE(ending.out, out);
        QCOMPARE(ending.status.value_or(-1), status);
    }

    // A background job of the line prints after the line ended, and its
    // trailer, as adb waits for the device's output to close: the line is done
    // and the late output is there.
    void lateOutputOfABackgroundJob()
    {
        setUpDevice(true);
        DeviceShell shell;
        const Outcome outcome = run(shell, {"shell", "echo first; (sleep 0.3; echo late) &"});
        QVERIFY2(!outcome.error, outcome.error ? outcome.error->what() : "");
        QCOMPARE(outcome.output, QByteArray("first\nlate\n"));
    }

    // The features are read once per device and read again once its serial has
    // left the ready devices; a read that fails is not kept and the line goes
    // with the trailer, which reads right on a shell_v2 device too. Other
    // commands never read them.
    void featuresOncePerConnection()
    {
        setUpDevice(false);
        DeviceShell shell;
        QVERIFY(!run(shell, {"shell", "true"}).error);
        QVERIFY(!run(shell, {"shell", "true"}).error);
        QVERIFY(run(shell, {"exec-out", "true"}).output.isEmpty());
        shell.keepOnly({serial, QStringLiteral("other")});
        QVERIFY(!run(shell, {"shell", "true"}).error);
        QCOMPARE(adb->featureReads(), QStringList{serial});
        QCOMPARE(adb->calls().size(), 4);

        shell.keepOnly({QStringLiteral("other")});
        QVERIFY(!run(shell, {"shell", "true"}).error);
        QCOMPARE(adb->featureReads(), (QStringList{serial, serial}));

        // Without a serial adb picks the device: nothing is kept.
        QVERIFY(!run(shell, {"shell", "true"}, std::nullopt, std::nullopt).error);
        QVERIFY(!run(shell, {"shell", "true"}, std::nullopt, std::nullopt).error);
        QCOMPARE(adb->featureReads(), (QStringList{serial, serial, QString(), QString()}));

        adb->on({"-s", "*", "features"}).err("error: closed\n").exit(1);
        shell.keepOnly({});
        for (int i = 0; i < 2; ++i) {
            const Outcome outcome = run(shell, {"shell", "echo out; exit 4"});
            QVERIFY(outcome.error);
            QCOMPARE(outcome.error->exitStatus(), 4);
            QCOMPARE(outcome.error->message(), QStringLiteral("out\n"));
            QVERIFY(adb->argvBytes().last().last().startsWith("sh -c "));
        }
        const auto lists = adb->argumentLists();
        QCOMPARE(std::count(lists.cbegin(), lists.cend(), QStringList{"-s", serial, "features"}), 2);
    }
};

QTEST_GUILESS_MAIN(DeviceShellTest)
#include "tst_deviceshell.moc"
