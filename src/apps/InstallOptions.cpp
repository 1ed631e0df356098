/*
 * Builds the argument lists of adb installs and judges from the output whether an install worked.
 * Both command builders use flags() and apkPath(), so single and multi-file installs pass options
 * and paths the same way. The output check depends on no option.
 */
#include "InstallOptions.h"

#include "AppLanguage.h"

#include <QFileInfo>

namespace {

// Always absolute: a relative path beginning with "-" would read as an option.
QString apkPath(const QUrl &url)
{
    // A URL that is not a local file gives an empty path, which is passed on as it is.
    const QString path = url.toLocalFile();
    return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
}

}

QStringList InstallOptions::flags() const
{
    QStringList result;
    if (replaceExisting)
        result << QStringLiteral("-r");
    if (grantPermissions)
        result << QStringLiteral("-g");
    if (allowDowngrade)
        result << QStringLiteral("-d");
    if (allowTestPackages)
        result << QStringLiteral("-t");
    return result;
}

QString InstallOptions::summary() const
{
    QStringList names;
    if (replaceExisting)
        names << L(QStringLiteral("Replace existing"));
    if (grantPermissions)
        names << L(QStringLiteral("Grant all permissions"));
    if (allowDowngrade)
        names << L(QStringLiteral("Allow downgrade"));
    if (allowTestPackages)
        names << L(QStringLiteral("Allow test packages"));
    if (names.isEmpty())
        return L(QStringLiteral("No extra flags"));
    // The separator is translated as well, so a language can use its own list punctuation.
    return names.join(L(QStringLiteral(", ")));
}

QStringList InstallOptions::command(const QUrl &url, const InstallOptions &options)
{
    // Default options and /tmp/a.apk give: install, -r, /tmp/a.apk.
    return QStringList{QStringLiteral("install")} + options.flags() + QStringList{apkPath(url)};
}

QStringList InstallOptions::multipleCommand(const QList<QUrl> &urls, const InstallOptions &options)
{
    QStringList arguments = QStringList{QStringLiteral("install-multiple")} + options.flags();
    for (const QUrl &url : urls)
        arguments << apkPath(url);
    return arguments;
}

bool InstallOptions::success(const QString &output)
{
    return reportsSuccess(output, Qt::CaseInsensitive);
}

bool InstallOptions::reportsSuccess(const QString &output, Qt::CaseSensitivity sensitivity)
{
    bool success = false;
    for (const QStringView line : QStringView(output).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("Failure"), sensitivity))
            return false;
        // Success is only noted here, because a later "Failure" line must still win. The whole
        // line has to match, while "Failure" is matched as a prefix since a reason may follow it.
        // Empty output stays false.
        if (trimmed.compare(QLatin1String("Success"), sensitivity) == 0)
            success = true;
    }
    return success;
}
