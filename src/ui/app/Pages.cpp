/*
 * Holds the navigation tree: the sidebar entries, the sub-pages of the three groups and the way
 * back from a sub-page to its group, which is derived from subPages() so that both directions
 * agree.
 */
#include "Pages.h"

const QList<Pages::Entry> &Pages::sidebar()
{
    // Built on the first call and kept, so the returned reference stays valid afterwards.
    static const QList<Entry> entries = {
        {home, QStringLiteral("rectangle.grid.2x2")},
        {appManagement, QStringLiteral("square.grid.2x2")},
        {fileManager, QStringLiteral("folder")},
        {backups, QStringLiteral("externaldrive")},
        {screenTools, QStringLiteral("display")},
        {advanced, QStringLiteral("gearshape.2")},
        {settings, QStringLiteral("gearshape")},
    };
    return entries;
}

QStringList Pages::subPages(const QString &group)
{
    if (group == appManagement)
        return {installApps, inspectPackages, uninstallApps, disableApps, extractApps};
    if (group == screenTools)
        return {mirroring, screenshot, displaySettings};
    if (group == advanced)
        return {shell, logcat, restartAndConnection};
    return {};
}

QString Pages::groupOf(const QString &subPage)
{
    // A new group must be added here as well as in subPages(). "Logcat" is not found in the first
    // two groups and gives "Advanced".
    for (const QString &group : {appManagement, screenTools, advanced}) {
        if (subPages(group).contains(subPage))
            return group;
    }
    return {};
}

QString Pages::pickerLabel(const QString &subPage)
{
    if (subPage == disableApps)
        return QStringLiteral("Disable / Enable");
    if (subPage == mirroring)
        return QStringLiteral("Screen Mirroring");
    return subPage;
}
