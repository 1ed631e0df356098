/*
 * Asks the desktop's file manager over the session bus to select the item, and opens the parent
 * folder instead when there is no bus connection or the call later comes back with an error.
 */
#include "FileManagerReveal.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#if defined(NERAV_HAS_DBUS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

namespace {

void openParent(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}

void FileManagerReveal::show(const QString &path)
{
#if defined(NERAV_HAS_DBUS)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        const QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
        call << QStringList{uri} << QString();
        // Answered later: the GUI thread does not wait for the file manager.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
        // show() has returned by the time this runs, so the path is captured by value, and the
        // parentless watcher has to delete itself.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [path](QDBusPendingCallWatcher *finished) {
            if (finished->isError())
                openParent(path);
            finished->deleteLater();
        });
        return;
    }
#endif
    openParent(path);
}
