/*
 * Tables feed device listings in adb's format to Device::parse and compare the complete list of
 * devices, then check which state counts as ready and which advice ConnectionGuidance gives for a
 * mix of states. The guidance tests build their devices directly, so they don't depend on the
 * parser.
 */
#include "Device.h"

#include <QTest>

class DeviceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        // An expected device lists its serial, state, display name and connection kind, in that
        // order.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Device>>("expected");

        QTest::newRow("real adb, no device") << "List of devices attached\n\n" << QList<Device>{};
        // Lines that start with an asterisk must be skipped, or "*" would be taken for a serial
        // and "daemon" for its state.
        QTest::newRow("daemon start lines") << "* daemon not running; starting now at tcp:5037\n* daemon started successfully\n"
                                               "List of devices attached\n"
                                            << QList<Device>{};
        QTest::newRow("empty") << "" << QList<Device>{};
        // The first line is a single word and the second only a tab, so neither has both a serial
        // and a state.
        QTest::newRow("binary junk") << QString::fromLatin1("\x01\x02\xff\n\t\n") << QList<Device>{};
        QTest::newRow("serial alone") << "List of devices attached\nR58M123\n" << QList<Device>{};
        // Underscores in the model become blanks, and the usb: token decides the connection. The
        // product, device and transport tokens leave no trace in the result.
        QTest::newRow("usb phone") << "List of devices attached\n"
                                      "R58M123 device usb:1-1 product:a51 model:Galaxy_A51_5G device:a51 transport_id:3\n"
                                   << QList<Device>{{"R58M123", "device", "Galaxy A51 5G", "USB"}};
        // Without a model token the serial serves as the name, and without a usb: token the
        // connection counts as TCP / Wireless.
        QTest::newRow("wireless without model") << "192.168.1.20:5555\tdevice\n"
                                                << QList<Device>{{"192.168.1.20:5555", "device", "192.168.1.20:5555", "TCP / Wireless"}};
        // The emulator serial outweighs the usb: token.
        QTest::newRow("emulator with usb token") << "emulator-5554 device usb:x model:sdk_gphone\n"
                                                 << QList<Device>{{"emulator-5554", "device", "sdk gphone", "Emulator"}};
        QTest::newRow("unauthorized") << "ABC unauthorized usb:1-2 transport_id:4\n"
                                      << QList<Device>{{"ABC", "unauthorized", "ABC", "USB"}};
        // A model token with nothing after it still counts, so the name is empty and doesn't fall
        // back to the serial.
        QTest::newRow("bare model token") << "ABC device model:\n" << QList<Device>{{"ABC", "device", "", "TCP / Wireless"}};
        // A carriage return left on the line would end up in the name, as "P 7\r".
        QTest::newRow("CRLF line ends") << "List of devices attached\r\nABC\tdevice usb:1 model:P_7\r\n\r\n"
                                        << QList<Device>{{"ABC", "device", "P 7", "USB"}};
        // The header is recognised only at the very start of a line. Indented, it splits into
        // words: serial "List", state "of", and "devices" is ignored.
        QTest::newRow("indented header is a device") << "  List of devices\n"
                                                     << QList<Device>{{"List", "of", "List", "TCP / Wireless"}};
        QTest::newRow("order kept") << "B device usb:1\nA offline\n"
                                    << QList<Device>{{"B", "device", "B", "USB"}, {"A", "offline", "A", "TCP / Wireless"}};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QList<Device>, expected);
        QCOMPARE(Device::parse(text), expected);
    }

    // The state must be exactly "device"; a capital letter is enough to fail.
    void readyOnlyForDeviceState()
    {
        QVERIFY((Device{"a", "device", "a", "USB"}).ready());
        QVERIFY(!(Device{"a", "unauthorized", "a", "USB"}).ready());
        QVERIFY(!(Device{"a", "Device", "a", "USB"}).ready());
    }

    void guidance_data()
    {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QStringList{}
                               << "ADB is ready. No devices found. Enable USB debugging in Developer options and use an "
                                  "undamaged data cable. For wireless connections, check that your computer and device can "
                                  "reach each other on the network.";
        // One ready device is enough for the ready message, and the offline one is left out of the
        // count: two of three.
        QTest::newRow("ready counts only ready") << QStringList{"device", "offline", "device"}
                                                 << "Connected 2 device(s). Ready to debug.";
        // Unauthorized takes precedence over offline, even when the offline device is listed
        // first.
        QTest::newRow("unauthorized") << QStringList{"offline", "unauthorized"}
                                      << "A device was found but is not authorized. Unlock it, allow USB debugging from "
                                         "this computer, then refresh.";
        QTest::newRow("offline") << QStringList{"offline"}
                                 << "A device was found, but ADB is offline. Reconnect the USB cable and turn USB "
                                    "debugging off and on.";
        // A state without advice of its own gets the general message.
        QTest::newRow("recovery") << QStringList{"recovery"}
                                  << "The current device mode does not support regular ADB operations. Check its state.";
    }

    void guidance()
    {
        QFETCH(QStringList, states);
        QFETCH(QString, expected);
        QList<Device> devices;
        // The size before the append numbers the serials d0, d1 and so on, which keeps them
        // distinct.
        for (const QString &state : states)
            devices.append({QStringLiteral("d%1").arg(devices.size()), state, QString(), QStringLiteral("USB")});
        QCOMPARE(ConnectionGuidance::message(devices).english(), expected);
    }
};

QTEST_GUILESS_MAIN(DeviceTest)
#include "tst_device.moc"
