#pragma once

#include "APKMetadata.h"
#include "FileStamp.h"
#include "Message.h"

#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <optional>

// One inspected APK with what was read from the target device, and the
// installation verdicts computed from both. Created whole, never changed.
struct InstallationPreview {
    QUuid id;                               // a new one for every preview
    QUrl url;
    APKMetadata metadata;
    std::optional<QString> serial;          // the device selected and ready at the check
    std::optional<QString> model;           // the device selected at the check, ready or not
    std::optional<qint64> deviceAPI;
    std::optional<QString> android;
    std::optional<qint64> density;
    std::optional<Message> deviceError;     // present only when the device read failed
    std::optional<FileStamp> checkedFile;   // the APK file as it was read; none when unreadable

    InstallationPreview();
    InstallationPreview(QUrl url,
                        APKMetadata metadata,
                        std::optional<QString> serial,
                        std::optional<QString> model,
                        std::optional<qint64> deviceAPI,
                        std::optional<QString> android,
                        std::optional<qint64> density,
                        std::optional<Message> deviceError,
                        std::optional<FileStamp> checkedFile = std::nullopt);

    bool operator==(const InstallationPreview &) const = default;

    // 1 for an empty minimum SDK, its value when it is a whole number, else none.
    std::optional<qint64> minimumAPI() const;
    bool tooOld() const;
    bool canInstall() const;
    // The verdict on the minimum Android version, as recorded.
    Message versionResult() const;
    // The same in the interface language, a device error's text included.
    QString shownVersionResult() const;
    QString densityDeclaration() const;
    std::optional<QString> densityComparison() const;
};
Q_DECLARE_METATYPE(InstallationPreview)
