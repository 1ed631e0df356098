#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// The choosers of APK files on the install page, asked without waiting: the
// answer comes through a callback once the user confirms, and never when the
// user cancels. The standard one opens a window-modal QFileDialog filtered to
// "*.apk *.APK"; tests inject their own.
namespace APKPicker {

struct Request {
    bool several = false;  // several files at once (the batch panel), else one
    QString title;         // the dialog's title, already translated
};

using Answer = std::function<void(const QList<QUrl> &files)>;
using Picker = std::function<void(const Request &request, QWidget *parent, Answer answer)>;

Picker standard();

}
