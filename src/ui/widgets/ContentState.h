#pragma once

#include <QString>
#include <optional>

// Input state that belongs to the main window's contents and outlives the sheets
// and blocks that edit it (closing and re-opening the wireless sheet keeps the
// host, port and address).
struct ContentState {
    QString pairHost;
    QString pairPort;
    QString endpoint;
    QString pairCode;
    QString shell = QStringLiteral("getprop ro.product.model");
    std::optional<QString> reboot;  // restart mode awaiting confirmation
};
