#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

// One entry of a device folder listing.
struct DeviceFile {
    QString path;
    qint64 size = 0;
    QDateTime modified;
    bool directory = false;
    bool symbolicLink = false;

    bool operator==(const DeviceFile &) const = default;
};
Q_DECLARE_METATYPE(DeviceFile)
