#include "Questions.h"

#include "AppLanguage.h"

#include <QPushButton>

namespace {

QMessageBox *box(QWidget *parent, const char *objectName, QMessageBox::Icon icon, const QString &title,
                 const QString &text)
{
    auto *dialog = new QMessageBox(icon, title, text, QMessageBox::NoButton, parent);
    dialog->setObjectName(QLatin1String(objectName));
    // The texts may hold names and paths.
    dialog->setTextFormat(Qt::PlainText);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

} // namespace

QMessageBox *Questions::ask(QWidget *parent, const Question &question, Answer answer)
{
    QMessageBox *dialog = box(parent, question.objectName, question.icon, question.title, question.text);
    QPushButton *confirm = dialog->addButton(
        question.confirm, question.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    QPushButton *cancel = dialog->addButton(
        question.cancel.isEmpty() ? L(QStringLiteral("Cancel")) : question.cancel, QMessageBox::RejectRole);
    dialog->setDefaultButton(question.destructive ? cancel : confirm);
    dialog->setEscapeButton(cancel);
    QObject::connect(dialog, &QMessageBox::finished, dialog, [dialog, confirm, answer = std::move(answer)] {
        answer(dialog->clickedButton() == confirm);
    });
    dialog->open();
    return dialog;
}

QMessageBox *Questions::tell(QWidget *parent, const char *objectName, const QString &title, const QString &text)
{
    QMessageBox *dialog = box(parent, objectName, QMessageBox::Information, title, text);
    dialog->addButton(L(QStringLiteral("OK")), QMessageBox::AcceptRole);
    dialog->open();
    return dialog;
}
