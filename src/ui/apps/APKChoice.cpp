/*
 * Builds APK file requests, turns chosen paths into file URLs, or passes a single chosen file to a
 * model method.
 */
#include "APKChoice.h"

#include "AppModel.h"

#include <QPointer>

FileChoosers::Request APKChoice::request(FileChoosers::Kind kind, const QString &title)
{
    FileChoosers::Request request;
    request.kind = kind;
    request.title = title;
    request.nameFilter = QStringLiteral("APK (*.apk *.APK)");
    return request;
}

QList<QUrl> APKChoice::files(const QStringList &paths)
{
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}

void APKChoice::askForOne(QWidget *parent, AppModel *model, const QString &title,
                          void (AppModel::*use)(const QUrl &))
{
    // The answer comes in a callback, by which time the model may be gone; the QPointer is then
    // null and nothing is called. An empty answer is dropped before first() needs an element.
    QPointer<AppModel> target(model);
    FileChoosers::ask(request(FileChoosers::Kind::OpenFile, title), parent, [target, use](const QStringList &paths) {
        if (target && !paths.isEmpty())
            (target.data()->*use)(QUrl::fromLocalFile(paths.first()));
    });
}
