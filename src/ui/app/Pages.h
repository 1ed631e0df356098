#pragma once

#include <QString>
#include <QStringList>

// Page identifiers are the English page titles; navigation, the home shortcuts
// and the translated titles all use them.
namespace Pages {

inline const QString home = QStringLiteral("Home");
inline const QString appManagement = QStringLiteral("App Management");
inline const QString fileManager = QStringLiteral("File Manager");
inline const QString backups = QStringLiteral("Backups");
inline const QString screenTools = QStringLiteral("Screen Tools");
inline const QString advanced = QStringLiteral("Advanced");
inline const QString settings = QStringLiteral("Settings");

inline const QString installApps = QStringLiteral("Install Apps");
inline const QString inspectPackages = QStringLiteral("Inspect Packages");
inline const QString uninstallApps = QStringLiteral("Uninstall Apps");
inline const QString disableApps = QStringLiteral("Disable Apps");
inline const QString extractApps = QStringLiteral("Extract Apps");
inline const QString mirroring = QStringLiteral("Mirroring");
inline const QString screenshot = QStringLiteral("Screenshot");
inline const QString displaySettings = QStringLiteral("Display Settings");
inline const QString shell = QStringLiteral("Shell");
inline const QString logcat = QStringLiteral("Logcat");
inline const QString restartAndConnection = QStringLiteral("Restart & Connection");

struct Entry {
    QString id;
    QString symbol;  // the page's symbol (AppIcons)
};

// The sidebar pages in order.
const QList<Entry> &sidebar();

// The sub-pages of a group page (empty for the others).
QStringList subPages(const QString &group);

// The group a sub-page belongs to, or empty.
QString groupOf(const QString &subPage);

// The English label of a sub-page in its group's picker.
QString pickerLabel(const QString &subPage);

}
