#pragma once

#include "SavedWirelessDevice.h"

#include <QList>
#include <QObject>

class QSettings;

// The saved wireless devices, kept in order (most recently connected first, never
// connected last, ties by address) and stored under "savedWirelessDevices" after
// every change. GUI thread only.
class WirelessBookmarks : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<SavedWirelessDevice> devices READ devices NOTIFY devicesChanged)

public:
    static constexpr auto key = "savedWirelessDevices";
    static constexpr int aliasLimit = 40;

    // `store` null: the application's settings store.
    explicit WirelessBookmarks(QSettings *store = nullptr, QObject *parent = nullptr);

    const QList<SavedWirelessDevice> &devices() const { return m_devices; }

    // Adds or updates the entry for the address; throws ADBError for an invalid
    // address or alias.
    SavedWirelessDevice save(const QString &address, const QString &alias, const QString &service);
    void rename(const SavedWirelessDevice &device, const QString &alias);
    void remove(const SavedWirelessDevice &device);
    void markConnected(const QString &address, const QDateTime &moment);
    std::optional<SavedWirelessDevice> mostRecent() const;

    // The message an alias is refused with, or none.
    static std::optional<QString> validationIssue(const QString &alias);
    // A name the user did not type (a service name from the network) made into an
    // acceptable alias: every line break becomes a blank, then the text is trimmed
    // and cut to 40 characters at a character (grapheme cluster) boundary.
    static QString fittedAlias(const QString &name);
    static QList<SavedWirelessDevice> sorted(QList<SavedWirelessDevice> devices);

Q_SIGNALS:
    void devicesChanged();

private:
    QSettings &store() const;
    void persist();
    void publish(QList<SavedWirelessDevice> devices);

    QSettings *m_store;
    QList<SavedWirelessDevice> m_devices;
};
