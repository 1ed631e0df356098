#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

// The file choosers of the file pages, asked without waiting: the answer comes
// through a callback once the user has chosen or cancelled. The standard one
// opens a window-modal QFileDialog; tests inject their own.
namespace FileChoosers {

enum class Kind {
    OpenFile,    // one existing file, no folders
    OpenFolder,  // one folder
    SaveFile,    // a new or existing file; replacing asks the user first
};

struct Request {
    Kind kind = Kind::OpenFile;
    QString prompt;        // the accept button's text, when not the default
    QString proposedName;  // the name field's preset (SaveFile)
};

using Answer = std::function<void(const std::optional<QString> &path)>;
using Chooser = std::function<void(const Request &request, QWidget *parent, Answer answer)>;

Chooser standard();

}
