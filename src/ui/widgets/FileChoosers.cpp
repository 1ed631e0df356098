/*
 * Routes each request to one replaceable chooser function and returns the outcome through a
 * callback. ask() calls whatever installed() holds: the standard QFileDialog chooser at first, or
 * the one an Installed object has swapped in for its lifetime. The standard chooser configures a
 * dialog from the request, opens it without blocking and turns its closing into a list of paths.
 */
#include "FileChoosers.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace {

// Returns a reference so that Installed can replace the chooser in place. The static is created on
// first use, which avoids depending on initialization order between source files.
FileChoosers::Chooser &installed()
{
    static FileChoosers::Chooser chooser = FileChoosers::standard();
    return chooser;
}

} // namespace

void FileChoosers::ask(const Request &request, QWidget *parent, Answer answer)
{
    installed()(request, parent, std::move(answer));
}

// Each object keeps the chooser it displaced, so nested ones must be destroyed in reverse order
// for the right one to come back.
FileChoosers::Installed::Installed(Chooser chooser) : m_previous(std::exchange(installed(), std::move(chooser)))
{
}

FileChoosers::Installed::~Installed()
{
    installed() = std::move(m_previous);
}

FileChoosers::Chooser FileChoosers::standard()
{
    return [](const Request &request, QWidget *parent, Answer answer) {
        auto *dialog = new QFileDialog(parent, request.title);
        // The dialog outlives this call, so it lives on the heap and deletes itself once closed.
        // Qt defers that deletion, so the finished handler can still read the selected files.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        switch (request.kind) {
        case Kind::OpenFile:
            dialog->setFileMode(QFileDialog::ExistingFile);
            dialog->setAcceptMode(QFileDialog::AcceptOpen);
            break;
        case Kind::OpenFiles:
            dialog->setFileMode(QFileDialog::ExistingFiles);
            dialog->setAcceptMode(QFileDialog::AcceptOpen);
            break;
        case Kind::OpenFolder:
            dialog->setFileMode(QFileDialog::Directory);
            dialog->setOption(QFileDialog::ShowDirsOnly);
            dialog->setAcceptMode(QFileDialog::AcceptOpen);
            break;
        case Kind::SaveFile:
            dialog->setFileMode(QFileDialog::AnyFile);
            dialog->setAcceptMode(QFileDialog::AcceptSave);
            break;
        }
        QString folder = request.folder;
        // Only saving has a default folder; the open kinds leave the starting place to
        // QFileDialog.
        if (folder.isEmpty() && request.kind == Kind::SaveFile)
            folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (!folder.isEmpty())
            dialog->setDirectory(folder);
        if (!request.proposedName.isEmpty())
            dialog->selectFile(request.proposedName);
        if (!request.nameFilter.isEmpty())
            dialog->setNameFilter(request.nameFilter);
        if (!request.prompt.isEmpty())
            dialog->setLabelText(QFileDialog::Accept, request.prompt);
        // Exactly one answer, whichever way the dialog closes.
        auto answered = std::make_shared<bool>(false);
        // The flag is shared because the lambda is not mutable and cannot change a captured copy.
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer, answered](int result) {
            if (std::exchange(*answered, true))
                return;
            QStringList paths;
            if (result == QDialog::Accepted) {
                for (const QString &path : dialog->selectedFiles()) {
                    if (!path.isEmpty())
                        paths << path;
                }
            }
            // A cancelled dialog leaves the list empty, and the callback still runs.
            answer(paths);
        });
        dialog->open();
    };
}
