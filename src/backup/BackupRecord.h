#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <optional>

// One entry of the backup history, made at the end of a run.
struct BackupRecord {
    QUuid id = QUuid::createUuid();
    QDateTime date;
    QString device;               // the profile's name
    std::optional<QString> path;  // snapshot folder, none when failed or cancelled
    QString result;               // English result text
    QString details;

    QJsonObject toJson() const;
    static std::optional<BackupRecord> fromJson(const QJsonValue &value);

    bool operator==(const BackupRecord &) const = default;
};
Q_DECLARE_METATYPE(BackupRecord)
