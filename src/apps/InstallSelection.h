#pragma once

#include "APKMetadata.h"
#include "Message.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The rules for the APK files chosen for one multi-file install: which of them
// are APK files, what is wrong with the selection, and what their manifests say.
namespace InstallSelection {

// Whether the URL names a local file whose extension, in any case, is "apk".
// A URL that is not a local file (http:) is never an APK file: its path could
// not be handed to adb.
bool isAPKFile(const QUrl &url);

// The APK files of the list, in the given order (repeats stay).
QList<QUrl> apkFiles(const QList<QUrl> &urls);

// The problems of a selection: "Select at least one APK file." for an empty
// list; else "Only .apk files can be installed." once when any entry is not an
// APK file; then "Duplicate selection: {0}" with the file name for every entry
// whose file name (exact case) was already seen. Empty: the selection may be
// installed.
QList<Message> validationIssues(const QList<QUrl> &urls);

// What can be added from dropped or chosen items: the APK files among them that
// are regular files on this computer (links followed). Folders named "x.apk",
// broken links, sockets and remote URLs are left out.
QList<QUrl> addable(const QList<QUrl> &urls);

// Whether any of the manifests declares a split.
bool isSplitInstall(const QList<APKMetadata> &manifests);

// Whether the list is not empty and holds no base APK (every split declared).
bool missingBase(const QList<APKMetadata> &manifests);

// "{0} base APK(s) · {1} split APK(s)" in the interface language.
QString summary(const QList<APKMetadata> &manifests);

}
