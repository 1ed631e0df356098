#include "FileChoosers.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

FileChoosers::Chooser FileChoosers::standard()
{
    return [](const Request &request, QWidget *parent, Answer answer) {
        auto *dialog = new QFileDialog(parent);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        switch (request.kind) {
        case Kind::OpenFile:
            dialog->setFileMode(QFileDialog::ExistingFile);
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
            dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
            dialog->selectFile(request.proposedName);
            break;
        }
        if (!request.prompt.isEmpty())
            dialog->setLabelText(QFileDialog::Accept, request.prompt);
        // Exactly one answer, whichever way the dialog closes.
        auto answered = std::make_shared<bool>(false);
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answer, answered](const QString &path) {
            if (*answered)
                return;
            *answered = true;
            answer(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
        });
        QObject::connect(dialog, &QFileDialog::finished, dialog, [answer, answered] {
            if (*answered)
                return;
            *answered = true;
            answer(std::nullopt);
        });
        dialog->open();
    };
}
