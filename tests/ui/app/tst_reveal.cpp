/*
 * Runs FileManagerReveal::show against a private D-Bus daemon, so that its requests land in two
 * recorders: FakeFileManager takes the bus call and OpenedUrls takes opened file URLs.
 * initTestCase wires both up once, and the two tests share that state in the order they are
 * declared. The first needs the bus name registered; the second gives the name up and checks the
 * fallback.
 */
#include "FileManagerReveal.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QProcess>
#include <QTest>
#include <QUrl>

// Stands in for the desktop's file manager on a private session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown;

public Q_SLOTS:
    // Q_SCRIPTABLE is needed because the object is registered with ExportScriptableSlots, which
    // leaves unmarked slots off the bus.
    Q_SCRIPTABLE void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId)
        shown << uris;
    }
};

// What QDesktopServices would have opened.
class OpenedUrls : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }
};

// Reveal in the file manager: the item selected over the session bus, or the
// parent folder opened when no file manager answers.
class RevealTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_bus;
    FakeFileManager m_manager;
    OpenedUrls m_opened;

private Q_SLOTS:
    void initTestCase()
    {
        m_bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
        if (!m_bus.waitForStarted(5000))
            QSKIP("dbus-daemon is not installed");
        QVERIFY(m_bus.waitForReadyRead(5000));
        // The address arrives as a line of output; trimming drops the newline, which would
        // otherwise end up in the environment variable.
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        // Before the first use of the session bus in this process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        // The object goes up before the name, so whoever sees the name finds the object answering.
        QVERIFY(bus.registerObject("/org/freedesktop/FileManager1", &m_manager, QDBusConnection::ExportScriptableSlots));
        QVERIFY(bus.registerService("org.freedesktop.FileManager1"));
        QDesktopServices::setUrlHandler("file", &m_opened, "open");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler("file");
        m_bus.terminate();
        m_bus.waitForFinished(5000);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    void selectedOverTheBus()
    {
        // The blank in the name checks the URI encoding: it has to arrive as %20.
        FileManagerReveal::show("/tmp/exports/com.a-1700000000 x");
        QVERIFY(waitUntil([this] { return !m_manager.shown.isEmpty(); }));
        QCOMPARE(m_manager.shown, QStringList{"file:///tmp/exports/com.a-1700000000%20x"});
        QVERIFY(m_opened.urls.isEmpty());
    }

    void parentFolderWhenNoFileManagerAnswers()
    {
        QVERIFY(QDBusConnection::sessionBus().unregisterService("org.freedesktop.FileManager1"));
        // Still holds the item from the previous test, which would fail the last check here.
        m_manager.shown.clear();
        FileManagerReveal::show("/tmp/exports/com.a-1700000000");
        QVERIFY(waitUntil([this] { return !m_opened.urls.isEmpty(); }));
        QCOMPARE(m_opened.urls, QList<QUrl>{QUrl::fromLocalFile("/tmp/exports")});
        QVERIFY(m_manager.shown.isEmpty());
    }
};

QTEST_MAIN(RevealTest)
#include "tst_reveal.moc"
