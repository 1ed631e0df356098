#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Every file and folder chooser of the application, asked without waiting: the
// answer comes through a callback once the user has chosen or cancelled, and the
// caller checks again, then, what the answer acts on. The standard chooser opens
// a window-modal QFileDialog; tests install their own.
namespace FileChoosers {

enum class Kind {
    OpenFile,    // one existing file
    OpenFiles,   // one or more existing files
    OpenFolder,  // one folder
    SaveFile,    // a new or existing file; replacing asks the user first
};

struct Request {
    Kind kind = Kind::OpenFile;
    QString title;         // the dialog's title, already translated; empty: the platform's
    QString prompt;        // the accept button's text, when not the default
    QString folder;        // where the dialog starts; empty: Downloads for SaveFile
    QString proposedName;  // the name field's preset (SaveFile)
    QString nameFilter;    // e.g. "APK (*.apk *.APK)"; empty: every file
};

// The chosen paths, in order; empty when the user cancelled. Called exactly once.
using Answer = std::function<void(const QStringList &paths)>;
using Chooser = std::function<void(const Request &request, QWidget *parent, Answer answer)>;

// Asks through the installed chooser (the standard one unless a test installed another).
void ask(const Request &request, QWidget *parent, Answer answer);

// The window-modal QFileDialog.
Chooser standard();

// Installs `chooser` for every ask() while it lives, then restores the one before.
class Installed
{
public:
    explicit Installed(Chooser chooser);
    ~Installed();
    Installed(const Installed &) = delete;
    Installed &operator=(const Installed &) = delete;

private:
    Chooser m_previous;
};

}
