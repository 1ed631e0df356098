/*
 * Puts the controls and the log area around a log stream and keeps them in step with it. The
 * user's actions go to the stream or to the line model, and the results come back as signals. New
 * text travels two ways: the line model takes appended and textReset for its rows, while the page
 * takes textChanged just to learn whether there is text at all. Button states are not stored here;
 * updateControls works them out again from the stream and the device model. Failures to start,
 * launch or export end up in AppModel's setError.
 */
#include "LogPage.h"

#include "ADBError.h"
#include "AppModel.h"
#include "AtomicFile.h"
#include "FileChoosers.h"
#include "Localized.h"
#include "LogLines.h"
#include "LogLinesView.h"
#include "LogStream.h"
#include "LogcatFilter.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Disabling a label draws it in the palette's greyed text colour. The label is returned so that a
// caller can adjust it in the same statement: the count and the state sit in a row beside buttons
// and turn wrapping off again.
QLabel *secondary(QLabel *label)
{
    label->setEnabled(false);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The widgets are created without a parent and get this page as theirs when lay puts them in its
// layout. m_view is built from m_lines, so the two members must stay declared in that order. The
// model and the stream are plain pointers that the slots use at any time, so both must outlive the
// page.
LogPage::LogPage(AppModel *model, LogStream *logs, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_logs(logs),
      m_filter(new QLineEdit(QLatin1String(initialFilter))),
      m_pause(new QCheckBox),
      m_keyword(new QLineEdit),
      m_count(new QLabel),
      m_copy(new QPushButton),
      m_hint(new QLabel),
      m_start(new QPushButton),
      m_stop(new QPushButton),
      m_clear(new QPushButton),
      m_export(new QPushButton),
      m_state(new QLabel),
      m_caption(new QLabel),
      m_lines(new LogLines(&logs->text(), this)),
      m_view(new LogLinesView(m_lines))
{
    nameControls();
    styleTexts();
    setUpLogView();
    lay();
    connectControls();
    followStream();
    // The stream may already hold text or be running when the page is built, and signals sent
    // before the connections were made are lost, so the state is read once here.
    textChanged();
    updateControls();
    followLanguage(this, [this] { retranslate(); });
}

// Names for tests and assistive technology.
void LogPage::nameControls()
{
    setObjectName(QStringLiteral("logPage"));
    m_filter->setObjectName(QStringLiteral("logFilter"));
    m_pause->setObjectName(QStringLiteral("pauseReception"));
    m_keyword->setObjectName(QStringLiteral("logKeyword"));
    m_count->setObjectName(QStringLiteral("matchCount"));
    m_copy->setObjectName(QStringLiteral("copyMatching"));
    m_hint->setObjectName(QStringLiteral("keywordHint"));
    m_start->setObjectName(QStringLiteral("logStart"));
    m_stop->setObjectName(QStringLiteral("logStop"));
    m_clear->setObjectName(QStringLiteral("logClear"));
    m_export->setObjectName(QStringLiteral("logExport"));
    m_state->setObjectName(QStringLiteral("logState"));
}

void LogPage::styleTexts()
{
    m_count->setTextFormat(Qt::PlainText);
    QFont small = m_hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    m_hint->setFont(small);
    // The count borrows the caption's font so that the two match: with a 10 point base font both
    // are 8.5 points, and the hint is 8.
    QFont caption = m_caption->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_caption->setFont(caption);
    m_count->setFont(caption);
    secondary(m_count)->setWordWrap(false);
    secondary(m_hint);
    secondary(m_state)->setWordWrap(false);
    secondary(m_caption);
}

// The lines of the device log as plain text, each a row of the log area.
void LogPage::setUpLogView()
{
    m_view->setObjectName(QStringLiteral("logView"));
    m_view->setFixedHeight(viewHeight);
    // The selector needs the object name set above and keeps the rule off the view's child
    // widgets. An alpha of 10 out of 255 is a black tint of about 4 percent.
    m_view->setStyleSheet(QStringLiteral("QListView#logView { background: rgba(0, 0, 0, 10); "
                                         "border: none; border-radius: 8px; padding: 10px; }"));
}

// Top to bottom: the filter, the keyword controls, the buttons, the caption, the log.
void LogPage::lay()
{
    auto *controls = new QHBoxLayout;
    controls->setSpacing(10);
    controls->addWidget(m_pause);
    controls->addWidget(m_keyword, 1);
    controls->addWidget(m_count);
    controls->addWidget(m_copy);
    // The hint shares a block with the keyword row, so it sits 8 pixels below it, closer than the
    // 12 pixels between the page's other parts.
    auto *controlBlock = new QVBoxLayout;
    controlBlock->setSpacing(8);
    controlBlock->addLayout(controls);
    controlBlock->addWidget(m_hint);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_export);
    buttons->addWidget(m_state);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(m_filter);
    layout->addLayout(controlBlock);
    layout->addLayout(buttons);
    layout->addWidget(m_caption);
    layout->addWidget(m_view);
}

void LogPage::connectControls()
{
    connect(m_start, &QPushButton::clicked, this, &LogPage::start);
    connect(m_stop, &QPushButton::clicked, this, &LogPage::stop);
    connect(m_clear, &QPushButton::clicked, this, &LogPage::clear);
    connect(m_export, &QPushButton::clicked, this, &LogPage::exportLog);
    connect(m_copy, &QPushButton::clicked, this, &LogPage::copyMatching);
    connect(m_pause, &QCheckBox::toggled, this, [this](bool on) { m_logs->setPaused(on); });
    connect(m_keyword, &QLineEdit::textChanged, this, &LogPage::keywordChanged);
}

void LogPage::followStream()
{
    connect(m_logs, &LogStream::appended, m_lines, &LogLines::textAppended);
    connect(m_logs, &LogStream::textReset, m_lines, &LogLines::textReset);
    // The count is refreshed on the line model's signal and not on the stream's, because
    // matchCount reads it from that model.
    connect(m_lines, &LogLines::rowsFollowed, this, &LogPage::updateCount);
    connect(m_logs, &LogStream::runningChanged, this, &LogPage::updateControls);
    connect(m_logs, &LogStream::pausedChanged, this, &LogPage::updateControls);
    // A logcat that cannot be launched ends the run; the alert says why.
    connect(m_logs, &LogStream::launchFailed, this, [this](const Message &message) { m_model->setError(message); });
    connect(m_logs, &LogStream::textChanged, this, &LogPage::textChanged);
    connect(m_model, &AppModel::selectedChanged, this, &LogPage::updateControls);
    connect(m_model, &AppModel::devicesChanged, this, &LogPage::updateControls);
}

void LogPage::retranslate()
{
    m_filter->setPlaceholderText(L(QStringLiteral("Filter, e.g. *:I or ActivityManager:D *:S")));
    m_pause->setText(L(QStringLiteral("Pause reception")));
    m_keyword->setPlaceholderText(L(QStringLiteral("Show only lines containing…")));
    m_copy->setText(L(QStringLiteral("Copy Matching Lines")));
    m_hint->setText(L(QStringLiteral("Filtering hides other lines from this view only. Pausing keeps the last "
                                     "received output and discards anything arriving while paused.")));
    m_start->setText(L(QStringLiteral("Start")));
    m_stop->setText(L(QStringLiteral("Stop")));
    m_clear->setText(L(QStringLiteral("Clear")));
    m_export->setText(L(QStringLiteral("Export…")));
    m_caption->setText(L(QStringLiteral("Keeps approximately 150–200 KB of recent logs. Logging stops when you "
                                        "leave this page or switch devices.")));
    // The state, the count and the placeholder join a translated text with current data. Without
    // these calls they would stay in the old language until the next change.
    textChanged();
    updateControls();
    updateCount();
}

void LogPage::updateControls()
{
    const bool running = m_logs->running();
    m_start->setEnabled(m_model->deviceReady() && !running);
    m_stop->setEnabled(running);
    m_copy->setEnabled(!m_logs->text().isEmpty());
    m_state->setText(L(running ? QStringLiteral("Receiving") : QStringLiteral("Stopped")));
    // Ticking the box to mirror the stream would fire toggled, which sends setPaused back to the
    // stream; the blocker stops that until the method returns.
    const QSignalBlocker blocker(m_pause);
    m_pause->setChecked(m_logs->paused());
    // The same rule as in keywordChanged: a keyword of spaces alone counts as none. It is applied
    // here as well so that the hint starts out hidden, before any keyword was typed.
    m_hint->setVisible(!m_keyword->text().trimmed().isEmpty());
}

void LogPage::updateCount()
{
    m_count->setText(QString::number(matchCount()) + u' ' + L(QStringLiteral("matching lines")));
}

qsizetype LogPage::matchCount() const
{
    return m_lines->matchCount();
}

// Cheap: only the empty-or-not state of the text is looked at here.
void LogPage::textChanged()
{
    // Emptiness is judged by the whole text, not by the rows in sight. When a keyword hides every
    // line, the area stays blank and does not claim to be waiting for logs.
    const bool empty = m_logs->text().isEmpty();
    m_copy->setEnabled(!empty);
    m_view->setPlaceholderText(empty ? L(QStringLiteral("Waiting for logs…")) : QString());
}

void LogPage::keywordChanged()
{
    // The keyword goes to the model untrimmed, and copyMatching hands the same text to
    // LogcatFilter; trimming serves the hint alone.
    m_lines->setKeyword(m_keyword->text());
    m_hint->setVisible(!m_keyword->text().trimmed().isEmpty());
}

void LogPage::start()
{
    // The method is public, so it repeats the conditions of the Start button. The dereference of
    // selected() below relies on deviceReady being true only while a device is selected.
    if (!m_model->deviceReady() || m_logs->running())
        return;
    const QString serial = *m_model->selected();
    try {
        // The filter words are read at this point only, so editing them during a run changes
        // nothing until the next start. Errors thrown here are caught below; a launch that fails
        // later arrives through launchFailed.
        m_logs->start(m_model->adbPath(), serial, m_filter->text());
    } catch (const ADBError &error) {
        m_model->setError(error.text());  // no adb found
    }
}

void LogPage::stop()
{
    m_logs->stop();
}

void LogPage::clear()
{
    // Emptying the stream's text, not the view, lets the rows, the placeholder and the Copy button
    // follow through the usual signals.
    m_logs->setText(QString());
}

void LogPage::exportLog()
{
    // What the user sees now is what is written, whatever arrives while the
    // chooser is open.
    const QString text = m_logs->text();
    FileChoosers::Request request;
    request.kind = FileChoosers::Kind::SaveFile;
    request.title = L(QStringLiteral("Export…"));
    request.proposedName = QLatin1String(exportName);
    // The answer comes later, when the model may be gone, hence the QPointer; an empty list means
    // that nothing was chosen. The text is captured by value and written whole, including lines
    // hidden by the keyword.
    FileChoosers::ask(request, this, [model = QPointer<AppModel>(m_model), text](const QStringList &paths) {
        if (!model || paths.isEmpty())
            return;
        try {
            AtomicFile::write(paths.first(), text.toUtf8());
        } catch (const ADBError &error) {
            model->setError(error.text());
        }
    });
}

void LogPage::copyMatching()
{
    // With no text the clipboard keeps what it had. Otherwise the whole text is filtered again, so
    // the copy does not depend on which rows are selected or in sight.
    if (m_logs->text().isEmpty())
        return;
    QGuiApplication::clipboard()->setText(LogcatFilter::filtered(m_logs->text(), m_keyword->text()));
}
