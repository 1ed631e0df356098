#include "Questions.h"

#include "AppLanguage.h"

#include <QPushButton>
#include <QTextBoundaryFinder>

namespace {

QMessageBox *box(QWidget *parent, const char *objectName, QMessageBox::Icon icon, const QString &title,
                 const QString &text)
{
    auto *dialog = new QMessageBox(icon, title, QString(), QMessageBox::NoButton, parent);
    dialog->setObjectName(QLatin1String(objectName));
    // The texts may hold names and paths.
    dialog->setTextFormat(Qt::PlainText);
    Questions::setText(dialog, text);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

// The length of `line` up to the first run without a place to wrap that is
// longer than wordCharacters, cut after wordCharacters of it; all of it when
// there is none.
qsizetype withinWords(QStringView line)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
    qsizetype previous = 0;
    for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - previous > Questions::wordCharacters)
            return previous + Questions::wordCharacters;
        previous = at;
    }
    return line.size();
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

QMessageBox *Questions::tell(QWidget *parent, const char *objectName, const QString &title, const QString &text,
                             QMessageBox::Icon icon)
{
    QMessageBox *dialog = box(parent, objectName, icon, title, text);
    dialog->addButton(L(QStringLiteral("OK")), QMessageBox::AcceptRole);
    dialog->open();
    return dialog;
}

QString Questions::shortened(const QString &text)
{
    const QChar ellipsis(u'\x2026');
    QString shown;
    qsizetype left = shownCharacters;
    qsizetype start = 0;
    for (qsizetype lines = 1;; ++lines) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).sliced(start, end - start);
        // The characters run out in this line: it is the last one shown.
        const bool last = line.size() > left;
        qsizetype kept = std::min(line.size(), left);
        kept = std::min(kept, withinWords(line.first(kept)));
        // A character of two UTF-16 units stays whole.
        if (kept < line.size() && kept > 0 && line.at(kept - 1).isHighSurrogate())
            --kept;
        shown += line.first(kept);
        left -= kept;
        if (kept < line.size())
            shown += ellipsis;
        if (last || end == text.size())
            return shown;
        shown += u'\n';
        if (lines == shownLines)
            return shown + ellipsis;
        start = end + 1;
    }
}

void Questions::setText(QMessageBox *box, const QString &text)
{
    const QString shown = shortened(text);
    box->setText(shown);
    // Only a shortened text has details, so a short one looks as it always did.
    const QString details = shown == text ? QString() : text;
    if (box->detailedText() != details)
        box->setDetailedText(details);
}
