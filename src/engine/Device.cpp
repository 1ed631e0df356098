/*
 * Turns the text of a device listing into records, and a list of records into one sentence of
 * guidance. The state word is kept exactly as printed, and the guidance compares against the same
 * words, so both sides depend on adb's spelling. Nothing is kept between calls.
 */
#include "Device.h"

#include "TextParsing.h"

namespace {
const QString emulatorPrefix = QStringLiteral("emulator-");
}

QList<Device> Device::parse(const QString &text)
{
    QList<Device> devices;
    for (const QStringView line : TextParsing::lines(text)) {
        if (line.startsWith(u"List of") || line.startsWith(u"*"))
            continue;
        const QList<QStringView> tokens = TextParsing::tokens(line);
        // The serial and the state are read by position below, so a line with fewer than two words
        // is dropped first.
        if (tokens.size() < 2)
            continue;
        Device device;
        device.id = tokens[0].toString();
        device.state = tokens[1].toString();
        device.model = device.id;
        for (const QStringView token : tokens) {
            if (token.startsWith(u"model:")) {
                // Cuts the six characters of "model:", so "model:My_Phone" gives "My Phone".
                device.model = token.mid(6).toString().replace(QLatin1Char('_'), QLatin1Char(' '));
                break;
            }
        }
        // Tested before the usb: token, so an emulator is not taken for a wireless device merely
        // because it lacks one.
        if (device.id.startsWith(emulatorPrefix)) {
            device.transport = QStringLiteral("Emulator");
        } else {
            const bool usb = std::any_of(tokens.cbegin(), tokens.cend(),
                                         [](QStringView token) { return token.startsWith(u"usb:"); });
            device.transport = usb ? QStringLiteral("USB") : QStringLiteral("TCP / Wireless");
        }
        devices.append(device);
    }
    return devices;
}

Message ConnectionGuidance::message(const QList<Device> &devices)
{
    if (devices.isEmpty())
        return Message::ours(QStringLiteral(
            "ADB is ready. No devices found. Enable USB debugging in Developer options and use an undamaged "
            "data cable. For wireless connections, check that your computer and device can reach each other on the "
            "network."));
    const auto countState = [&devices](const char *state) {
        return std::count_if(devices.cbegin(), devices.cend(),
                             [state](const Device &device) { return device.state == QLatin1String(state); });
    };
    // The order ranks the states: one ready device beside two unauthorized ones still reports
    // "Connected 1 device(s)".
    if (const auto ready = countState("device"); ready > 0)
        return Message::filled(QStringLiteral("Connected {0} device(s). Ready to debug."), {QString::number(ready)});
    if (countState("unauthorized") > 0)
        return Message::ours(QStringLiteral("A device was found but is not authorized. Unlock it, allow USB "
                                            "debugging from this computer, then refresh."));
    if (countState("offline") > 0)
        return Message::ours(QStringLiteral("A device was found, but ADB is offline. Reconnect the USB cable and "
                                            "turn USB debugging off and on."));
    // Reached when devices are listed but none is in the three states above, for example only
    // "recovery".
    return Message::ours(
        QStringLiteral("The current device mode does not support regular ADB operations. Check its state."));
}
