#pragma once

#include "AppModel.h"

#include <QUrl>

// The offline analysis of one local APK: its manifest, native ABIs, signature
// files with the digest of the first, dangerous permissions and, with a ready
// device, the version installed there. Each analysis becomes a report at the
// front of the model's apkReports (at most `kept`).
class APKAnalysis
{
public:
    static constexpr qsizetype kept = 8;
    static constexpr double unzipTimeout = 30.0;
    static constexpr qint64 listingLimit = 8 * 1024 * 1024;
    static constexpr qint64 signatureLimit = 4 * 1024 * 1024;
    static constexpr double dumpsysTimeout = 30.0;

    explicit APKAnalysis(AppModel &model);

    void analyse(const QUrl &url);

    // What the archive holds beyond the manifest; empty parts when it could not be read.
    struct ArchiveParts {
        QStringList abis;
        QStringList signatureFiles;
        QString digest;
    };

private:
    QCoro::Task<void> operation(QUrl url);
    QCoro::Task<ArchiveParts> readArchive(QString path);
    // Fills installedVersion and comparison from the selected device.
    QCoro::Task<void> compareInstalled(APKCompanionReport &report);

    AppModel &m_model;
};
