/*
 * Builds the paths of the outside tools, either fixed or relative to the application, with the
 * platform chosen at compile time. Only bundled() looks at the disk; the other functions return a
 * path whether or not anything is there, so a caller has to cope with a missing file.
 */
#include "ToolPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ToolPaths::bundledPlatformTools()
{
    // Without an application object there is no directory to start from. The empty string is the
    // signal that defaultSearchFolders(), bundledScrcpy() and bundled() test for.
    if (!QCoreApplication::instance())
        return {};
#if defined(Q_OS_MACOS)
    // In a bundle the executable sits in Contents/MacOS, so cleanPath turns
    // Contents/MacOS/../Resources/platform-tools into Contents/Resources/platform-tools.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/platform-tools"));
#else
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/platform-tools"));
#endif
}

QString ToolPaths::bundledScrcpyFolder()
{
    if (!QCoreApplication::instance())
        return {};
#if defined(Q_OS_MACOS)
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/scrcpy"));
#else
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/scrcpy"));
#endif
}

QString ToolPaths::bundledScrcpy()
{
    const QString folder = bundledScrcpyFolder();
    // An empty folder has to stay empty: appending to it would give the absolute path
    // /x86_64/scrcpy.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/x86_64/scrcpy");
}

ToolPaths::Bundled ToolPaths::bundled()
{
    const auto isFolder = [](const QString &path) { return !path.isEmpty() && QFileInfo(path).isDir(); };
    return {isFolder(bundledPlatformTools()), isFolder(bundledScrcpyFolder())};
}

QStringList ToolPaths::defaultSearchFolders()
{
    QStringList folders;
    const QString bundled = bundledPlatformTools();
    // Leaves out only an empty path; a bundled folder that does not exist on disk is still listed,
    // ahead of the others.
    if (!bundled.isEmpty())
        folders << bundled;
#if defined(Q_OS_MACOS)
    folders << QDir::homePath() + QStringLiteral("/Library/Android/sdk/platform-tools")
            << QStringLiteral("/opt/homebrew/bin") << QStringLiteral("/usr/local/bin");
#else
    folders << QDir::homePath() + QStringLiteral("/Android/Sdk/platform-tools")
            << QStringLiteral("/usr/local/bin");
#endif
    return folders;
}

QString ToolPaths::unzip()
{
    return QStringLiteral("/usr/bin/unzip");
}

QString ToolPaths::lsof()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("/usr/sbin/lsof");
#else
    return QStringLiteral("/usr/bin/lsof");
#endif
}

QString ToolPaths::mdnsBrowser()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("/usr/bin/dns-sd");
#else
    return QStringLiteral("/usr/bin/avahi-browse");
#endif
}

bool ToolPaths::mdnsBrowserIsAvahi()
{
#if defined(Q_OS_MACOS)
    return false;
#else
    return true;
#endif
}
