/*
 * Tables check how AuditLog describes, sorts into categories, filters and exports commands, and
 * the later tests follow a log through CommandAuditor into the settings store and back. A recorded
 * command enters the auditor's list at once, while its write to the "commandAuditLog" key waits
 * for the event loop and a worker of the global thread pool. The tests steer that delay by
 * blocking the pool, turning the event loop by hand or calling flush(), then read the key back. In
 * the store tests the IsolatedSettings must exist before any auditor, because an auditor loads
 * when constructed and may write when destroyed.
 */
#include "AppSettings.h"
#include "AuditLog.h"
#include "CompanionFormat.h"
#include "CommandAuditor.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QFileInfo>
#include <QTest>
#include <QSemaphore>
#include <QThreadPool>
#include <ctime>
#include <memory>

class AuditTest : public QObject
{
    Q_OBJECT

private:
    // Each call gets a fresh random id, so two entries built from the same arguments still differ.
    // The time is fixed because the CSV test compares it as literal text.
    static AuditEntry entry(const QString &command, const QString &device, qint64 exitCode, const QString &category,
                            double duration = 0)
    {
        return AuditEntry{QUuid::createUuid(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), device, command, exitCode,
                          duration, category};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // entry() builds its QDateTime in local time, so the zone is pinned before any test runs.
        // tzset() makes the C library take up the changed variable.
        qputenv("TZ", "UTC");
        tzset();
    }

    void describe_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        // Only an argument that contains a blank is wrapped, so "shell" stays bare while the
        // getprop argument gets quotes.
        QTest::newRow("blank wraps") << QStringList{"shell", "getprop ro.product.model"} << "shell \"getprop ro.product.model\"";
        // The inner quote is neither doubled nor escaped, so the text is for reading and can't be
        // split back into arguments reliably.
        QTest::newRow("quote wraps, not doubled") << QStringList{"say", "a\"b"} << "say \"a\"b\"";
        QTest::newRow("tab and line feed do not wrap") << QStringList{"a\tb", "c\nd"} << "a\tb c\nd";
        QTest::newRow("empty") << QStringList{} << "";
    }

    void describe()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(AuditLog::describe(arguments), expected);
    }

    void category_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("install-multiple") << QStringList{"install-multiple", "a.apk"} << "package";
        QTest::newRow("pull") << QStringList{"pull", "/a", "/b"} << "transfer";
        QTest::newRow("logcat") << QStringList{"logcat"} << "logcat";
        QTest::newRow("kill-server") << QStringList{"kill-server"} << "server";
        QTest::newRow("pair") << QStringList{"pair", "h:1"} << "wireless";
        QTest::newRow("exec-out") << QStringList{"exec-out", "screencap"} << "shell";
        // The category comes from the first argument alone: here that is "-s", and the later
        // "shell" doesn't count.
        QTest::newRow("serial first") << QStringList{"-s", "x", "shell"} << "other";
        // The command word is compared with its case, unlike the search in matches().
        QTest::newRow("capitals") << QStringList{"INSTALL"} << "other";
        QTest::newRow("empty") << QStringList{} << "other";
    }

    void category()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCOMPARE(AuditLog::category(arguments), expected);
    }

    void csv()
    {
        // An empty log still exports the header, without a line break after it.
        QCOMPARE(AuditLog::csv({}), QStringLiteral("time,device,exit_code,duration_seconds,category,command"));
        // The rows cover a comma with quotes, quotes alone, a lone carriage return and a plain
        // word, the last needing no wrapping. An empty device must leave an empty column rather
        // than shift the others.
        const QList<AuditEntry> entries = {
            entry(QStringLiteral("shell \"echo a,b\""), QStringLiteral("R5"), 0, QStringLiteral("shell"), 1.5),
            entry(QStringLiteral("say \"hi\""), QString(), 1, QStringLiteral("other"), 0),
            entry(QStringLiteral("one\rtwo"), QString(), 0, QStringLiteral("other"), 0),
            // A tie rounds as printf rounds the exact value: 0.125 is "0.12".
            entry(QStringLiteral("tie"), QString(), 0, QStringLiteral("other"), 0.125),
        };
        // A wrapped field doubles its inner quotes, so the first command ends in three: two for
        // the quote after "a,b" and one that closes the field. Rows are joined by line feeds, with
        // none after the last.
        QCOMPARE(AuditLog::csv(entries),
                 QStringLiteral("time,device,exit_code,duration_seconds,category,command\n"
                                "2026-01-02 03:04:05,R5,0,1.50,shell,\"shell \"\"echo a,b\"\"\"\n"
                                "2026-01-02 03:04:05,,1,0.00,other,\"say \"\"hi\"\"\"\n"
                                "2026-01-02 03:04:05,,0,0.00,other,\"one\rtwo\"\n"
                                "2026-01-02 03:04:05,,0,0.12,other,tie"));
    }

    void matches_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("count");
        // A query of blanks alone counts as no query, so all three entries match.
        QTest::newRow("blank query") << "   " << "" << 3;
        QTest::newRow("exit code digit") << "1" << "" << 2;  // the failed entry and the "R1" device
        QTest::newRow("category in capitals") << "SHELL" << "" << 1;
        QTest::newRow("device filter") << "" << "R1" << 1;
        // Query and device must both hold: the install entry belongs to "X", so nothing is left
        // for "R1".
        QTest::newRow("device filter and query") << "install" << "R1" << 0;
        QTest::newRow("empty device is no filter") << "install" << "" << 1;
    }

    void matches()
    {
        QFETCH(QString, query);
        QFETCH(QString, device);
        QFETCH(int, count);
        const QList<AuditEntry> entries = {
            entry(QStringLiteral("shell ls"), QStringLiteral("R1"), 0, QStringLiteral("shell")),
            entry(QStringLiteral("install a.apk"), QStringLiteral("X"), 0, QStringLiteral("package")),
            entry(QStringLiteral("connect h:2"), QString(), 1, QStringLiteral("wireless")),
        };
        const auto matched = std::count_if(entries.cbegin(), entries.cend(), [&](const AuditEntry &candidate) {
            return AuditLog::matches(candidate, query, device);
        });
        QCOMPARE(matched, count);
    }

    void storeKeepsTheNewest500()
    {
        IsolatedSettings settings;
        CommandAuditor auditor;
        QSignalSpy spy(&auditor, &CommandAuditor::entriesChanged);
        const QDateTime start = QDateTime::currentDateTime();
        // One record more than the limit. Entries are kept newest first, so "shell 500" leads,
        // "shell 0" drops off the end and "shell 1" becomes the last.
        for (int i = 0; i < 501; ++i)
            auditor.record({QStringLiteral("shell"), QString::number(i)}, QString(), 0, start, start.addMSecs(1500));
        // The signal comes once per record, also for the one that pushes out the oldest entry and
        // leaves the size at 500.
        QCOMPARE(spy.count(), 501);
        QCOMPARE(auditor.entries().size(), 500);
        QCOMPARE(auditor.entries().first().command, QStringLiteral("shell 500"));
        QCOMPARE(auditor.entries().last().command, QStringLiteral("shell 1"));
        QCOMPARE(auditor.entries().first().duration, 1.5);

        // The stored form: a data value holding a JSON array of seven-key objects,
        // written once the event loop turns.
        QVERIFY(waitUntil([] { return AppSettings::store().contains(QStringLiteral("commandAuditLog")); }));
        const QVariant stored = AppSettings::store().value(QStringLiteral("commandAuditLog"));
        QCOMPARE(stored.typeId(), int(QMetaType::QByteArray));
        const QJsonArray array = QJsonDocument::fromJson(stored.toByteArray()).array();
        QCOMPARE(array.size(), 500);
        const QJsonObject first = array.first().toObject();
        QCOMPARE(first.keys().size(), 7);
        // The id is stored in capitals and without braces, whereas QUuid::toString() gives lower
        // case with braces by default.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                    .match(first.value(QStringLiteral("id")).toString())
                    .hasMatch());
        // The stored date is the end of the command, start plus 1500 ms, as a number of seconds.
        // It is a double, hence the tolerance.
        QVERIFY(qAbs(first.value(QStringLiteral("date")).toDouble() - CompanionFormat::toReferenceSeconds(start.addMSecs(1500)))
                < 0.01);

        // A second auditor loads what the first one wrote. Comparing whole entries shows that ids,
        // times and durations survive the trip through JSON.
        CommandAuditor reloaded;
        QCOMPARE(reloaded.entries(), auditor.entries());
        reloaded.clear();
        // Clearing alone may leave the write pending; flush() puts the empty log in the store
        // before the next auditor reads it.
        reloaded.flush();
        QVERIFY(CommandAuditor().entries().isEmpty());
    }

    // Writes run on a worker; a write made at once (quitting) is never overwritten
    // by an older one that had not run yet.
    void backgroundWriteNeverOverwritesANewerLog()
    {
        IsolatedSettings settings;
        const QString key = QStringLiteral("commandAuditLog");
        const QDateTime now = QDateTime::currentDateTime();
        CommandAuditor auditor;
        // Every worker busy: the background write waits in the queue.
        QThreadPool *pool = QThreadPool::globalInstance();
        // The semaphore starts at zero, so each blocking task holds its worker until the release
        // below. The tasks refer to this local, so the pool must be done before the function
        // returns.
        QSemaphore release;
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([&release] { release.acquire(); });
        auditor.record({QStringLiteral("first")}, QString(), 0, now, now);
        QVERIFY(waitUntil([&] { return pool->activeThreadCount() == pool->maxThreadCount(); }));
        QCoreApplication::processEvents();  // the background write is queued
        auditor.record({QStringLiteral("second")}, QString(), 0, now, now);
        // This writes both entries on the calling thread while the pool is still blocked.
        auditor.flush();
        release.release(pool->maxThreadCount());
        // The older write, queued when only "first" was recorded, gets its turn here. Had it
        // replaced the newer log, the store would hold one entry instead of two.
        pool->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(AuditLog::fromJson(AppSettings::store().value(key).toByteArray()).size(), 2);
    }

    // The auditor goes away (the model closed, the app quitting) while its
    // background write still waits for a worker: the log is written at once, and
    // the queued write, run later, leaves the store alone (a removed settings
    // folder is not made again).
    void queuedWriteEndsWithTheAuditor()
    {
        // Both objects are held by pointer so that the test can end the auditor first and the
        // settings second, while the queued write is still waiting.
        auto settings = std::make_unique<IsolatedSettings>();
        const QString folder = QFileInfo(settings->path()).path();
        const QDateTime now = QDateTime::currentDateTime();
        auto auditor = std::make_unique<CommandAuditor>();
        QThreadPool *pool = QThreadPool::globalInstance();
        QSemaphore release;
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([&release] { release.acquire(); });
        // The workers must be blocked before the record is made, or the background write could
        // finish early and leave nothing queued to test.
        QVERIFY(waitUntil([&] { return pool->activeThreadCount() == pool->maxThreadCount(); }));
        auditor->record({QStringLiteral("only")}, QString(), 0, now, now);
        QCoreApplication::processEvents();  // the background write is queued
        auditor.reset();
        QCOMPARE(AuditLog::fromJson(AppSettings::store().value(QStringLiteral("commandAuditLog")).toByteArray()).size(), 1);
        // This removes the settings folder, so a late write would show itself by creating the
        // folder again.
        settings.reset();
        QVERIFY(!QFileInfo::exists(folder));
        release.release(pool->maxThreadCount());
        pool->waitForDone();
        QVERIFY(!QFileInfo::exists(folder));
    }

    // A full log rewrites the whole settings file: records are gathered and
    // written at most once a second, and whatever is pending when the auditor goes
    // away or the application quits is written then.
    void writesAreGathered()
    {
        IsolatedSettings settings;
        const QString key = QStringLiteral("commandAuditLog");
        const auto storedCount = [&] {
            return AuditLog::fromJson(AppSettings::store().value(key).toByteArray()).size();
        };
        const QDateTime now = QDateTime::currentDateTime();
        auto auditor = std::make_unique<CommandAuditor>();
        // The loop never returns to the event loop, so all 50 records fall into one burst.
        for (int i = 0; i < 50; ++i)
            auditor->record({QStringLiteral("x")}, QString(), 0, now, now);
        QVERIFY(!AppSettings::store().contains(key));  // nothing written in the middle of a burst
        QVERIFY(waitUntil([&] { return storedCount() == 50; }));

        // Records that follow a write are written after the interval (measured by
        // bench_idle), not lost.
        auditor->record({QStringLiteral("y")}, QString(), 0, now, now);
        QCoreApplication::processEvents();
        auditor->record({QStringLiteral("z")}, QString(), 0, now, now);
        // 50 entries from the burst plus "y" and "z". The timeout leaves room for the one-second
        // interval between writes.
        QVERIFY(waitUntil([&] { return storedCount() == 52; }, 3000));

        // Pending at the end: written by the destructor.
        auditor->record({QStringLiteral("last")}, QString(), 0, now, now);
        auditor.reset();
        QCOMPARE(storedCount(), 53);

        // And before the application quits.
        CommandAuditor quitting;
        quitting.record({QStringLiteral("quit")}, QString(), 0, now, now);
        QCOMPARE(storedCount(), 53);
        // aboutToQuit is a private signal that other classes can't emit directly, so it is invoked
        // by name. The direct connection runs it before the call returns, and the store can be
        // checked on the next line.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
        QCOMPARE(storedCount(), 54);
    }

    void unreadableStoreIsEmptyButKept_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("readable");
        // The damaged variants are derived from a log that does load, so each differs from it in
        // one respect only.
        const QByteArray valid = AuditLog::toJson({entry("x", "", 0, "other")});
        QJsonArray missing = QJsonDocument::fromJson(valid).array();
        QJsonObject withoutCategory = missing.first().toObject();
        withoutCategory.remove(QStringLiteral("category"));
        missing[0] = withoutCategory;
        QJsonArray wrongType = QJsonDocument::fromJson(valid).array();
        QJsonObject textCode = wrongType.first().toObject();
        textCode.insert(QStringLiteral("exitCode"), QStringLiteral("1"));
        wrongType[0] = textCode;
        QTest::newRow("valid") << QVariant(valid) << true;
        QTest::newRow("missing key") << QVariant(QJsonDocument(missing).toJson()) << false;
        QTest::newRow("wrong type") << QVariant(QJsonDocument(wrongType).toJson()) << false;
        QTest::newRow("damaged JSON") << QVariant(QByteArray("[{\"id\":")) << false;
        // The text is valid JSON, but it is stored as a string and not as a byte array, so it must
        // survive untouched like the damaged values.
        QTest::newRow("not data") << QVariant(QStringLiteral("[]")) << false;
    }

    void unreadableStoreIsEmptyButKept()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, readable);
        IsolatedSettings settings;
        // The value has to be in place before the auditor is constructed, since that is when it
        // loads.
        AppSettings::store().setValue(QStringLiteral("commandAuditLog"), stored);
        CommandAuditor auditor;
        QCOMPARE(auditor.entries().size(), readable ? 1 : 0);
        // Loading never rewrites the store.
        QCOMPARE(AppSettings::store().value(QStringLiteral("commandAuditLog")), stored);
    }

    void moreThan500StoredLoadsTheFirst500()
    {
        IsolatedSettings settings;
        QList<AuditEntry> many;
        // Writing the store directly gets round the limit that record() applies. Stored order is
        // newest first, so "0" to "499" are kept and "500" to "519" are left out.
        for (int i = 0; i < 520; ++i)
            many.append(entry(QString::number(i), QString(), 0, QStringLiteral("other")));
        AppSettings::store().setValue(QStringLiteral("commandAuditLog"), AuditLog::toJson(many));
        CommandAuditor auditor;
        QCOMPARE(auditor.entries().size(), 500);
        QCOMPARE(auditor.entries().first().command, QStringLiteral("0"));
    }
};

// The auditor needs an event loop and a QCoreApplication, but no window system.
QTEST_GUILESS_MAIN(AuditTest)
#include "tst_audit.moc"
