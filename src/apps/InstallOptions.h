#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

// The four flags of `adb install`, kept by the model in memory only (every start
// begins with the defaults), and the argument lists built from them.
struct InstallOptions {
    bool replaceExisting = true;    // -r
    bool grantPermissions = false;  // -g
    bool allowDowngrade = false;    // -d
    bool allowTestPackages = false; // -t

    bool operator==(const InstallOptions &) const = default;

    // The chosen flags, always in the order -r, -g, -d, -t.
    QStringList flags() const;

    // The names of the chosen options, translated, or "No extra flags".
    QString summary() const;

    // "install", the flags, the APK's absolute file system path.
    static QStringList command(const QUrl &url, const InstallOptions &options);

    // "install-multiple", the flags, every APK's absolute path in the given order.
    static QStringList multipleCommand(const QList<QUrl> &urls, const InstallOptions &options);

    // Whether a multi-file install output reports success: reportsSuccess() in any case.
    static bool success(const QString &output);

    // Whether a package-manager output reports success: one line reads "Success"
    // once trimmed and no trimmed line begins with "Failure", both compared with
    // `sensitivity` (exact case for a single install and an uninstall). A word
    // inside a line ("unsuccessful") never counts.
    static bool reportsSuccess(const QString &output, Qt::CaseSensitivity sensitivity);
};
Q_DECLARE_METATYPE(InstallOptions)
