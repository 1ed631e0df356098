#pragma once

#include "AppModel.h"

// Copies the APK files of installed apps to a folder on the computer: one app
// into a complete export folder that appears in one move, or several apps into
// one folder each with a batch report. Never replaces an existing folder.
class APKExport
{
public:
    explicit APKExport(AppModel &model);

    void extract(const QString &id, const QString &folder);
    void extractPackages(const QStringList &ids, const QString &folder);

    // Seconds since 1970 for the folder names; tests fix it.
    void setClock(AppModel::Clock clock) { m_clock = std::move(clock); }

    static QString existsMessage();
    static QString descriptionName();
    static QString note();

private:
    QCoro::Task<void> extractOperation(QString id, QString folder, QString serial);
    QCoro::Task<void> batchOperation(QStringList ids, QString folder, QString serial);
    // The package's APK paths on the device, base APK first.
    QCoro::Task<QStringList> apkPaths(QString id, QString serial);
    // Pulls the APK files into `target`, a new folder; the file names in the order
    // copied, each used once (a repeated name gets a number and "-" in front).
    QCoro::Task<QStringList> pullInto(QStringList paths, QString target, QString serial, bool progress);
    QString folderName(const QString &id) const;

    AppModel &m_model;
    AppModel::Clock m_clock;
};
