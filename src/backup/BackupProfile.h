#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

// The backup settings of one device, one profile per adb serial.
struct BackupProfile {
    QUuid id = QUuid::createUuid();
    QString serial;
    QString name;
    QString destination;  // absolute path of an existing folder on the computer
    QStringList folders = defaultFolders();
    bool onUSB = false;
    qint64 intervalHours = 0;  // 0: no schedule
    std::optional<QDateTime> lastSuccess;
    std::optional<QDateTime> lastAttempt;

    BackupProfile() = default;
    BackupProfile(QString serial, QString name) : serial(std::move(serial)), name(std::move(name)) {}

    static QStringList defaultFolders();

    // The device folders the user entered, normalised: trimmed, one leading "/",
    // /storage/emulated/0 written as /sdcard, repeats and folders inside another
    // one dropped, sorted. Throws ADBError naming the first refused entry's rule.
    static QStringList validatedFolders(const QStringList &entries);

    QJsonObject toJson() const;
    // None when a field is missing or of the wrong type; a null optional date
    // reads as absent.
    static std::optional<BackupProfile> fromJson(const QJsonValue &value);

    bool operator==(const BackupProfile &) const = default;
};
Q_DECLARE_METATYPE(BackupProfile)

// The description written into every snapshot folder as "backup-manifest.json".
struct BackupManifest {
    QDateTime date;
    QString device;
    QStringList sources;
    QStringList completed;
    QStringList failures;

    QJsonObject toJson() const;
    static std::optional<BackupManifest> fromJson(const QJsonValue &value);

    bool operator==(const BackupManifest &) const = default;
};
