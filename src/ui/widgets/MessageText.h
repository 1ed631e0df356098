#pragma once

#include <QTextEdit>

// A question's or an alert's text, shown in place of the box's own label. The
// label cannot wrap a run without a place to wrap (a long file name, a package
// ID): the run widens the box past the screen, and marks inserted to let it wrap
// would reach every copy. This view wraps such a run anywhere within its width
// and inserts nothing, so a selection copies the text as it is. It is selectable
// by mouse and by keyboard, as the label is; Copy with nothing selected copies
// all of it.
class MessageText : public QTextEdit
{
    Q_OBJECT
public:
    explicit MessageText(QWidget *parent = nullptr);

    // Shows `text`, as wide as its longest line but at most `width` pixels, and
    // as tall as it then is.
    void setMessage(const QString &text, int width);

    // Copies the selection, or all of the text when nothing is selected.
    void copySelectionOrAll() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    // The selected text as it was given: the view's own copy turns its
    // non-breaking spaces into spaces.
    QString selectedMessage() const;

    QString m_message;
};
