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
QMessageBox *tell(QWidget *parent, const char *objectName, const QString &title, const QString &text,
                  QMessageBox::Icon icon = QMessageBox::Information);

// A box's text may hold a device's words of any length, and a box grows with
// its text, past the bottom of the screen with its buttons. So it shows at most
// shownLines lines and shownCharacters characters; a line cut there is marked
// with an ellipsis. A run without a place to wrap (a file name, a package ID)
// is shown whole up to runCharacters, the longest a file name may be, and wraps
// inside the box when it is wider; a longer one keeps its start and its end with
// an ellipsis between, and the rest of its line follows. No cut splits a
// character from its marks. A text shortened this way is given in the details,
// which scroll: whole, or its first and last detailCharacters with a line saying
// how much is left out between. A text that fits is shown as it is, without
// details.
constexpr qsizetype shownLines = 10;
constexpr qsizetype shownCharacters = 500;
constexpr qsizetype runCharacters = 255;
constexpr qsizetype detailCharacters = 64 * 1024;

// What the box shows of `text`: `text` itself when it fits.
QString shortened(const QString &text);

// What the details hold of a shortened `text`.
QString details(const QString &text);

// Shows `text` in `box` as above; also for a box already open, which is laid
// out again for the new text and its details and kept on the screen.
void setText(QMessageBox *box, const QString &text);

}
