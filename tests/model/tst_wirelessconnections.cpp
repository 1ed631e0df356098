#include "ADBError.h"
#include "AppLanguage.h"
#include "AppModel.h"
#include "FakeAdb.h"
#include "MDNSDiscovery.h"
#include "ModelFixture.h"
#include "TestSupport.h"
#include "WirelessBookmarks.h"

#include <QTest>
#include <memory>

// Saved wireless devices and what discovery hands over to them.
class WirelessConnectionsTest : public QObject, public AdbFixture
{
    Q_OBJECT

private:
    static bool idle(AppModel &model)
    {
        return waitUntil([&] { return !model.busy() && !model.refreshing(); }, 10000);
    }

private Q_SLOTS:
    void init()
    {
        setUpFixture();
    }

    void cleanup()
    {
        QVERIFY(tearDownFixture());
    }

    void saveAndReconnect()
    {
        adb->on({"connect", "10.0.0.2:5555"}).out("connected to 10.0.0.2:5555");
        adb->on({"devices", "-l"}).out("List of devices attached\n");
        auto model = newModel();
        model->saveWirelessDevice(QStringLiteral(" 10.0.0.2:5555 "), QStringLiteral("Pixel"), QString());
        QCOMPARE(model->connectionMessage(), QStringLiteral("Saved Pixel · 10.0.0.2:5555. Reconnect at any time from the saved list."));
        model->saveWirelessDevice(QStringLiteral("nonsense"), QString(), QString());
        QCOMPARE(model->error(), OptionalString(QStringLiteral("Enter a valid host:port, such as 192.168.1.10:37123.")));
        QVERIFY(!model->errorIsOutside());

        QStringList statuses;
        connect(model.get(), &AppModel::statusChanged, this, [&] { statuses << model->status(); });
        model->reconnectWirelessDevice(model->wireless()->devices().first());
        QVERIFY(idle(*model));
        QCOMPARE(model->output(), QStringLiteral("connected to 10.0.0.2:5555"));
        QCOMPARE(statuses.mid(0, 3), (QStringList{"Reconnect Wireless", "Reconnect attempted for Pixel · 10.0.0.2:5555",
                                                  "Reconnect Wireless: done"}));
        QVERIFY(model->wireless()->devices().first().lastConnected.has_value());
    }

    // The model keeps our English templates; the views translate them once, with
    // the device's name carried over as it is.
    void messagesStayEnglishForTheViews()
    {
        AppLanguage::setSetting(QStringLiteral("zh-Hans"));
        auto model = newModel();
        model->saveWirelessDevice(QStringLiteral("10.0.0.2:5555"), QStringLiteral("Unknown"), QString());
        QCOMPARE(model->connectionMessage(), QStringLiteral("Saved Unknown · 10.0.0.2:5555. Reconnect at any time from the saved list."));
        QVERIFY(!model->connectionMessageIsOutside());
        QCOMPARE(L(model->connectionMessage()), QStringLiteral("已保存 Unknown · 10.0.0.2:5555，可随时从已保存列表重连。"));
        AppLanguage::setSetting(QStringLiteral("en"));
    }

    void discoveredServiceBecomesASavedDevice()
    {
        const SavedWirelessDevice device = MDNSDiscovery::savedDevice(
            DiscoveredService{"adb-R58M123", "192.168.1.20", "37123", "_adb-tls-connect._tcp"});
        QCOMPARE(device.address, QStringLiteral("192.168.1.20:37123"));
        QCOMPARE(device.alias, QStringLiteral("adb-R58M123"));
        QVERIFY(!device.lastConnected);
        QVERIFY_THROWS_EXCEPTION(ADBError, MDNSDiscovery::savedDevice(DiscoveredService{"x", "-h", "1", "t"}));
        QVERIFY_THROWS_EXCEPTION(ADBError, MDNSDiscovery::savedDevice(DiscoveredService{QString(41, u'n'), "h", "1", "t"}));
        QVERIFY_THROWS_EXCEPTION(ADBError, MDNSDiscovery::savedDevice(DiscoveredService{"a\nb", "h", "1", "t"}));
    }
};

QTEST_GUILESS_MAIN(WirelessConnectionsTest)
#include "tst_wirelessconnections.moc"
