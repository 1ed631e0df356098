#pragma once

#include "Message.h"

#include <QList>
#include <QMetaType>
#include <QString>

// One line of `adb devices -l`.
struct Device {
    QString id;         // serial, as adb prints it
    QString state;      // "device", "unauthorized", "offline", ...
    QString model;      // the model: token with "_" as blanks, else the serial
    QString transport;  // "USB", "Emulator" or "TCP / Wireless"

    bool ready() const { return state == QLatin1String("device"); }
    bool operator==(const Device &) const = default;

    static QList<Device> parse(const QString &text);
};
Q_DECLARE_METATYPE(Device)

namespace ConnectionGuidance {
// One sentence of ours that sums up the device list.
Message message(const QList<Device> &devices);
}
