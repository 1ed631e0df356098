#pragma once

#include "AppModel.h"

#include <QUrl>

#include <memory>

// Local APK files read for the package page, checked against the selected
// device before an install, and installed: the APK of the check alone, or a set
// of APK files (the parts of a split app) in one install-multiple run.
class AppInstallation
{
public:
    explicit AppInstallation(AppModel &model);

    void parseAPK(const QUrl &url);
    void prepareInstallation(const QUrl &url);
    void installPrepared();
    void installMultipleAPKs(const QList<QUrl> &urls);

    static QString changedMessage();
    // The refusal when the APK file is no longer the one that was checked.
    static QString fileChangedMessage();

    // The device query of the check.
    static QStringList deviceQuery();

    // What the device query tells: API level, release, density. Line ends CR LF
    // are read as LF; the lines keep their positions, so an empty release line
    // never moves the density line up.
    struct DeviceFacts {
        std::optional<qint64> api;
        std::optional<QString> release;
        std::optional<qint64> density;
    };
    static DeviceFacts deviceFacts(const QString &output);

private:
    QCoro::Task<void> parseOperation(QUrl url);
    QCoro::Task<void> prepareOperation(QUrl url, std::optional<QString> serial, std::optional<QString> deviceModel);
    QCoro::Task<void> installOperation(InstallationPreview preview, InstallOptions options);
    QCoro::Task<void> multipleOperation(QList<QUrl> files, QString name, QString serial,
                                        std::shared_ptr<bool> reload);
    // The manifest of one APK file, or none when it cannot be read.
    QCoro::Task<std::optional<APKMetadata>> readManifest(QString path);

    AppModel &m_model;
};
