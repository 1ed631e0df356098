#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

// Every question to the user, asked without waiting: a window-modal message box
// opened with open(), deleted when it closes, answering exactly once through a
// callback, whichever way it closes. The caller checks again, in the answer,
// what it acts on: the question stayed open while devices came and went.
namespace Questions {

struct Question {
    const char *objectName = "";  // lets tests and assistive technology find the box
    QString title;                // already translated
    QString text;                 // already translated; shown as plain text
    QString confirm;              // the confirming button's text, already translated
    QString cancel;               // empty: "Cancel"
    bool destructive = true;      // the confirming button deletes or replaces something
    QMessageBox::Icon icon = QMessageBox::Warning;
};

// True when the user pressed the confirming button.
using Answer = std::function<void(bool confirmed)>;

// The box, so the caller can keep one at a time; its confirming button is named
// "confirm".
QMessageBox *ask(QWidget *parent, const Question &question, Answer answer);

// A message with one button, asked the same way.
QMessageBox *tell(QWidget *parent, const char *objectName, const QString &title, const QString &text);

}
