#pragma once

#include <QPointer>
#include <QString>
#include <optional>

class AppModel;

// What the answer of a sheet, a question or a file chooser of the File Manager
// checks again before it acts: while it stayed open, devices may have come and
// gone, another operation may have started, the model may have gone.
namespace FileAnswers {

enum class Needs {
    Selection,  // the action works on the selected device, which must still be the one asked about
    Device,     // the action works on the device the entries were listed from, selected or not
};

// True when the answer must not act on `device` now: the model has gone; the
// device is gone, unready or, for Needs::Selection, no longer selected (the
// model's error becomes `deviceChanged`); or an operation runs (busyMessage()).
bool refuse(const QPointer<AppModel> &model, const std::optional<QString> &device, Needs needs,
            const QString &deviceChanged);

QString busyMessage();

// The "The selected device changed…" texts of the File Manager: for the name
// sheet and Download All, for one listed or found entry, for an upload.
QString deviceChangedForOperation();
QString deviceChangedForFile();
QString deviceChangedForUpload();

}
