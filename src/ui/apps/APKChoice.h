#pragma once

#include "FileChoosers.h"

#include <QList>
#include <QUrl>

class AppModel;

// The choosers of local APK files on the app pages: one file or several,
// offered with the APK name filter.
namespace APKChoice {

FileChoosers::Request request(FileChoosers::Kind kind, const QString &title);

// The chosen paths as file URLs.
QList<QUrl> files(const QStringList &paths);

// Asks for one APK and, once chosen, hands it to `use` of the model, if the
// model is still there. Reading a local APK needs no device: an operation that
// reads one takes the device selected when it starts, and one started
// meanwhile refuses it.
void askForOne(QWidget *parent, AppModel *model, const QString &title, void (AppModel::*use)(const QUrl &));

}
