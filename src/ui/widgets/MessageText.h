#pragma once

#include <QTextEdit>

// A question's or an alert's text, shown in place of the box's own label. The
// label cannot wrap a run without a place to wrap (a long file name, a package
// ID): the run widens the box past the screen, and marks inserted to let it wrap
// would reach every copy. This view wraps such a run anywhere within its width
// and inserts nothing, so a selection copies the text as it is.
//
// Otherwise it behaves as the label did: assistive technology meets static
// text named by the whole of it, which it reads when the box opens; it takes
// no focus, so the keyboard stays on the box's buttons (Space and Enter answer,
// Tab moves among them) and no text cursor shows; the mouse selects in it.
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

    // Watching its box: Copy pressed where nothing else copies (the focus on a
    // button) copies the selection or all of the text. A view with the focus
    // (the details) copies its own selection, as any text view does.
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    QMimeData *createMimeDataFromSelection() const override;

private:
    // The selected text as it was given: the view's own copy turns its
    // non-breaking spaces into spaces.
    QString selectedMessage() const;

    QString m_message;
};
