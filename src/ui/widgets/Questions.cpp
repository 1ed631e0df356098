#include "Questions.h"

#include "AppLanguage.h"
#include "MessageText.h"
#include "OutputText.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTextBoundaryFinder>

namespace {

const QChar ellipsis(u'\x2026');

// As wide as the box would let its label be before wrapping.
int textWidth(const QWidget *box)
{
    const QScreen *screen = box->screen();
    return std::min(screen ? screen->availableGeometry().width() / 2 : 500, 500);
}

// The box grows to its title's width, up to the screen's whole width and past
// its edge with the frame. A title that names something (the question itself,
// in the window's title) is shortened to the text's width; the text holds it.
QString fittingTitle(const QWidget *box, const QString &title)
{
    return box->fontMetrics().elidedText(Questions::shortened(title), Qt::ElideMiddle, textWidth(box));
}

QMessageBox *box(QWidget *parent, const char *objectName, QMessageBox::Icon icon, const QString &title,
                 const QString &text)
{
    auto *dialog = new QMessageBox(icon, title, QString(), QMessageBox::NoButton, parent);
    dialog->setObjectName(QLatin1String(objectName));
    dialog->setWindowTitle(fittingTitle(dialog, title));
    // The texts may hold names and paths.
    dialog->setTextFormat(Qt::PlainText);
    // The box's label only holds the text; MessageText shows it.
    dialog->setTextInteractionFlags(Qt::NoTextInteraction);
    Questions::setText(dialog, text);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

// Where one piece of the text is analysed at a time: a text may run to MiB, and
// analysing it whole would hold the window. A piece begins a little before the
// place asked about, so that what comes before it is known there.
constexpr qsizetype context = 64;
constexpr qsizetype window = 256;

// Letters, digits and "_" side by side never allow a break between them.
bool joins(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// Where the run beginning at `from` ends: the next place to wrap, or the end.
qsizetype runEnd(QStringView line, qsizetype from)
{
    // No place to wrap lies after `from` up to `at`.
    qsizetype at = from;
    for (;;) {
        while (at + 1 < line.size() && joins(line.at(at)) && joins(line.at(at + 1)))
            ++at;
        const qsizetype begin = std::max<qsizetype>(0, at - context);
        const qsizetype stop = std::min(line.size(), at + window);
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line.sliced(begin, stop - begin));
        breaks.setPosition(at - begin);
        const qsizetype next = breaks.toNextBoundary();
        // The end of a piece is a place to wrap only where the line ends.
        if (next >= 0 && (begin + next < stop || stop == line.size()))
            return begin + next;
        at = stop - 1;
    }
}

// The last boundary between graphemes at or before `at`, in a line where
// `from` is one; the next one when there is none after `from`.
qsizetype graphemeBefore(QStringView line, qsizetype from, qsizetype at)
{
    const qsizetype stop = std::min(line.size(), at + context);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line.sliced(from, stop - from));
    graphemes.setPosition(at - from);
    if (graphemes.isAtBoundary())
        return at;
    const qsizetype before = graphemes.toPreviousBoundary();
    if (before > 0)
        return from + before;
    graphemes.setPosition(at - from);
    return from + graphemes.toNextBoundary();
}

// The first boundary between graphemes at or after `at`, up to `to`, the end of a run.
qsizetype graphemeAfter(QStringView line, qsizetype at, qsizetype to)
{
    const qsizetype begin = std::max<qsizetype>(0, at - context);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line.sliced(begin, to - begin));
    graphemes.setPosition(at - begin);
    if (graphemes.isAtBoundary())
        return at;
    return begin + graphemes.toNextBoundary();
}

// Spaces, punctuation and direction marks around a name: part of its run, not of it.
bool clings(QChar c)
{
    return c.isSpace() || c.isPunct() || c.category() == QChar::Other_Format;
}

// The length of a run without what clings to it: "name? " is as long as "name".
qsizetype coreLength(QStringView run)
{
    qsizetype first = 0;
    qsizetype last = run.size();
    while (first < last && clings(run.at(first)))
        ++first;
    while (last > first && clings(run.at(last - 1)))
        --last;
    return last - first;
}

// `line` with each run longer than runCharacters shortened in its middle, taken
// until all of it or more than `room` characters are shown.
QString runsShortened(QStringView line, qsizetype room)
{
    constexpr qsizetype half = (Questions::runCharacters - 1) / 2;
    QString shown;
    qsizetype from = 0;
    while (from < line.size() && shown.size() <= room) {
        const qsizetype to = runEnd(line, from);
        if (coreLength(line.sliced(from, to - from)) > Questions::runCharacters) {
            shown += line.sliced(from, graphemeBefore(line, from, from + half) - from);
            shown += ellipsis;
            const qsizetype tail = graphemeAfter(line, to - half, to);
            shown += line.sliced(tail, to - tail);
        } else {
            shown += line.sliced(from, to - from);
        }
        from = to;
    }
    return shown;
}

// The whole text up to `at`, then a line saying how much is left out, then the
// text from `resume`; each cut moved to a line's end when one is near.
QString withGap(const QString &text, qsizetype at, qsizetype resume)
{
    constexpr qsizetype near = 4096;
    const QStringView whole(text);
    const qsizetype headBreak = whole.first(at).lastIndexOf(u'\n');
    const qsizetype headEnd = headBreak >= 0 && headBreak >= at - near
                                  ? headBreak + 1
                                  : graphemeBefore(whole, std::max<qsizetype>(0, at - near), at);
    const qsizetype tailBreak = whole.sliced(resume, std::min(near, text.size() - resume)).indexOf(u'\n');
    const qsizetype tailStart = tailBreak >= 0 ? resume + tailBreak + 1 : graphemeAfter(whole, resume, text.size());
    QString shown = whole.first(headEnd).toString();
    if (!shown.endsWith(u'\n'))
        shown += u'\n';
    shown += LFill(QStringLiteral("{0} characters left out here."), {QString::number(tailStart - headEnd)});
    shown += u'\n';
    shown += whole.sliced(tailStart);
    return shown;
}

// The text shown in the box, in place of its label, and its Copy key.
MessageText *messageText(QMessageBox *box)
{
    auto *shown = box->findChild<MessageText *>(QStringLiteral("messageText"), Qt::FindDirectChildrenOnly);
    if (!shown) {
        shown = new MessageText(box);
        shown->setObjectName(QStringLiteral("messageText"));
        // Not a shortcut: one would take Copy from the details too.
        box->installEventFilter(shown);
    }
    // The box lays itself out anew when details come or go: the text takes the
    // label's place each time.
    auto *grid = qobject_cast<QGridLayout *>(box->layout());
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"), Qt::FindDirectChildrenOnly);
    if (grid && label && grid->indexOf(shown) < 0 && grid->indexOf(label) >= 0) {
        int row = 0;
        int column = 0;
        int rows = 0;
        int columns = 0;
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
        grid->addWidget(shown, row, column, rows, columns, Qt::AlignLeft | Qt::AlignVCenter);
        label->hide();
    }
    return shown;
}

// The details, in place of the box's own: given several MiB, its view holds the
// window for seconds. This one is filled a piece at a time.
void showDetails(QMessageBox *box, const QString &details)
{
    auto *shown = box->findChild<OutputText *>(QStringLiteral("alertDetails"));
    if (details.isEmpty()) {
        if (shown) {
            delete shown;
            box->setDetailedText(QString());
        }
        return;
    }
    if (!shown) {
        // The box's own details give the button that shows them, and the place.
        box->setDetailedText(QStringLiteral(" "));
        QTextEdit *own = nullptr;
        for (QTextEdit *edit : box->findChildren<QTextEdit *>()) {
            if (!qobject_cast<MessageText *>(edit))
                own = edit;
        }
        QWidget *place = own ? own->parentWidget() : nullptr;
        if (!place || !place->layout())
            return;
        shown = new OutputText(place);
        shown->setObjectName(QStringLiteral("alertDetails"));
        shown->setFixedHeight(own->height() > 0 ? own->height() : 100);
        place->layout()->addWidget(shown);
        own->hide();
    }
    if (shown->property("details").toString() != details) {
        shown->setProperty("details", details);
        shown->setText(details);
    }
}

// A box already open grows from where it stands, and its details, with the
// focus in them, may have gone: moved back onto the screen, with the focus on
// its default button, it still answers from the keyboard.
void keepWithinReach(QMessageBox *box)
{
    if (const QScreen *screen = box->screen()) {
        const QRect room = screen->availableGeometry();
        const QRect frame = box->frameGeometry();
        const QPoint within(std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width())),
                            std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height())));
        if (within != frame.topLeft())
            box->move(within);
    }
    if (!box->focusWidget() && box->defaultButton())
        box->defaultButton()->setFocus();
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
    // OK is the default: Enter answers with it, and the focus returns to it
    // when the details it had go (keepWithinReach).
    dialog->setDefaultButton(dialog->addButton(L(QStringLiteral("OK")), QMessageBox::AcceptRole));
    dialog->open();
    return dialog;
}

QString Questions::shortened(const QString &text)
{
    QString shown;
    qsizetype left = shownCharacters;
    qsizetype start = 0;
    for (qsizetype lines = 1;; ++lines) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).sliced(start, end - start);
        const QString kept = runsShortened(line, left);
        // The characters run out in this line: it is the last one shown.
        if (kept.size() > left) {
            shown += QStringView(kept).first(graphemeBefore(kept, 0, std::min(left, kept.size())));
            return shown + ellipsis;
        }
        shown += kept;
        left -= kept.size();
        // A final line break ends the last line; it begins none.
        if (end >= text.size() - 1)
            return end == text.size() ? shown : shown + u'\n';
        shown += u'\n';
        if (lines == shownLines)
            return shown + ellipsis;
        start = end + 1;
    }
}

QString Questions::details(const QString &text)
{
    if (text.size() <= 2 * detailCharacters)
        return text;
    return withGap(text, detailCharacters, text.size() - detailCharacters);
}

void Questions::setText(QMessageBox *box, const QString &text)
{
    const QString shown = shortened(text);
    // Only a shortened text has details, so a short one looks as it always did.
    showDetails(box, shown == text ? QString() : details(text));
    // A final line break ends the last line and begins none.
    messageText(box)->setMessage(shown.endsWith(u'\n') ? shown.chopped(1) : shown, textWidth(box));
    // The label keeps the text for text(); it is not shown. Set last, as it
    // sizes a box already open anew, to the text and details now in it.
    box->setText(shown);
    if (box->isVisible())
        keepWithinReach(box);
}
