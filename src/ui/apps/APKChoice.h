#pragma once

#include "FileChoosers.h"

#include <QList>
#include <QUrl>

// The choosers of local APK files on the app pages: one file or several,
// offered with the APK name filter.
namespace APKChoice {

inline FileChoosers::Request request(FileChoosers::Kind kind, const QString &title)
{
    FileChoosers::Request request;
    request.kind = kind;
    request.title = title;
    request.nameFilter = QStringLiteral("APK (*.apk *.APK)");
    return request;
}

// The chosen paths as file URLs.
inline QList<QUrl> files(const QStringList &paths)
{
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

}
