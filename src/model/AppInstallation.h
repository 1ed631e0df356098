#pragma once

#include "AppModel.h"

#include <QUrl>

// Local APK files read for the package page and checked against the selected
// device before an install.
class AppInstallation
{
public:
    explicit AppInstallation(AppModel &model);

    void parseAPK(const QUrl &url);
    void prepareInstallation(const QUrl &url);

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

    AppModel &m_model;
};
