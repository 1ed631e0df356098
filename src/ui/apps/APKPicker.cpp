/*
 * Supplies the standard picker, a function that opens a Qt file dialog and returns at once.
 */
#include "APKPicker.h"

#include <QFileDialog>

APKPicker::Picker APKPicker::standard()
{
    return [](const Request &request, QWidget *parent, Answer answer) {
        auto *dialog = new QFileDialog(parent, request.title);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(request.several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        dialog->setNameFilter(QStringLiteral("APK (*.apk *.APK)"));
        // The lambda keeps its own copy of `answer`, because the picker call has long returned
        // when the user accepts. The dialog deletes itself on close.
        QObject::connect(dialog, &QFileDialog::accepted, dialog, [dialog, answer] {
            const QList<QUrl> files = dialog->selectedUrls();
            if (!files.isEmpty())
                answer(files);
        });
        dialog->open();
    };
}
