#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The device's values of "policy_control" and "icon_blacklist" from before the
// first system-bar change, saved so a restore can write them back.
struct SystemBarSnapshot {
    QString policy;  // as the device printed it; "null" when unset
    QString icons;   // likewise
    qint64 user = 0;

    bool operator==(const SystemBarSnapshot &) const = default;

    // JSON {"policy", "icons", "user"}.
    QByteArray encoded() const;
    // None unless the bytes are a JSON object with both texts and an integer user.
    static std::optional<SystemBarSnapshot> decoded(const QByteArray &bytes);
};

// The rules of the system-bar change. Pure functions, no state.
namespace SystemBars {

// The settings key of the saved values of one device and Android user.
QString backupKey(const QString &serial, qint64 user);

// The value of "policy_control" for the two switches ("null" deletes it).
QString policy(bool hideStatus, bool hideNavigation);

// The status-bar icons the system adds or takes out, in their order.
const QStringList &managedIcons();

// The new "icon_blacklist": the current list without the managed icons, plus
// those of `hidden` that are managed, sorted and joined with commas; "null"
// (delete) when nothing is left. Other names in the list stay as they are.
QString iconList(const QString &current, const QSet<QString> &hidden);

}
