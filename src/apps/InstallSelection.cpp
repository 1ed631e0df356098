/*
 * Filters and checks the files chosen for one install, keeping no state between calls. The
 * functions on URLs rest on isAPKFile(), which goes by the name alone; addable() also asks the
 * file system. The functions on manifests take an empty split field as the mark of a base APK.
 */
#include "InstallSelection.h"

#include "AppLanguage.h"

#include <QFileInfo>
#include <QSet>

bool InstallSelection::isAPKFile(const QUrl &url)
{
    // suffix() is the text after the last dot: "A.APK" passes and "a.apk.zip" does not.
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).suffix().compare(QLatin1String("apk"), Qt::CaseInsensitive) == 0;
}

QList<QUrl> InstallSelection::apkFiles(const QList<QUrl> &urls)
{
    QList<QUrl> result;
    for (const QUrl &url : urls) {
        if (isAPKFile(url))
            result << url;
    }
    return result;
}

QList<Message> InstallSelection::validationIssues(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return {Message::ours(QStringLiteral("Select at least one APK file."))};
    QList<Message> issues;
    if (!std::all_of(urls.cbegin(), urls.cend(), isAPKFile))
        issues << Message::ours(QStringLiteral("Only .apk files can be installed."));
    // File names are compared, not paths, so /a/base.apk and /b/base.apk count as duplicates.
    // Three files of one name give two issues, as the first is only remembered.
    QSet<QString> seen;
    seen.reserve(urls.size());
    for (const QUrl &url : urls) {
        const QString name = url.fileName();
        if (seen.contains(name))
            issues << Message::filled(QStringLiteral("Duplicate selection: {0}"), {name});
        else
            seen.insert(name);
    }
    return issues;
}

QList<QUrl> InstallSelection::addable(const QList<QUrl> &urls)
{
    QList<QUrl> result;
    for (const QUrl &url : urls) {
        if (!isAPKFile(url))
            continue;
        // isFile() follows links and is false for folders, sockets and devices.
        const QFileInfo info(url.toLocalFile());
        // absoluteFilePath() does not resolve links, so a link is added under its own path, not
        // its target's.
        if (info.isFile())
            result << QUrl::fromLocalFile(info.absoluteFilePath());
    }
    return result;
}

bool InstallSelection::isSplitInstall(const QList<APKMetadata> &manifests)
{
    return std::any_of(manifests.cbegin(), manifests.cend(),
                       [](const APKMetadata &manifest) { return !manifest.split.isEmpty(); });
}

bool InstallSelection::missingBase(const QList<APKMetadata> &manifests)
{
    // all_of() is true for an empty list, so without the first test an empty selection would be
    // reported as lacking its base.
    return !manifests.isEmpty() && std::all_of(manifests.cbegin(), manifests.cend(), [](const APKMetadata &manifest) {
        return !manifest.split.isEmpty();
    });
}

QString InstallSelection::summary(const QList<APKMetadata> &manifests)
{
    // Whatever is not a base counts as a split, so the two numbers add up to the list's size:
    // three manifests with one base give 1 and 2.
    const auto bases = std::count_if(manifests.cbegin(), manifests.cend(),
                                     [](const APKMetadata &manifest) { return manifest.split.isEmpty(); });
    return LFill(QStringLiteral("{0} base APK(s) · {1} split APK(s)"),
                 {QString::number(bases), QString::number(manifests.size() - bases)});
}
