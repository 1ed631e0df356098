/*
 * Collects APK files from drops and from the file chooser in one list and hands that list to the
 * model for installation. Both sources enter through add, which queues a batch; checkNext filters
 * one batch at a time on a worker, and append merges the result back on the GUI thread. A changed
 * selection passes through updateSelection, which redraws the rows and the issues and ends in
 * updateState, where the Install button is enabled or disabled. Signals from the model and the
 * transfer job reach updateState directly, and the report label follows the model's batch report.
 */
#include "MultiAPKInstallPanel.h"

#include "APKChoice.h"
#include "AppIcons.h"
#include "AppModel.h"
#include "HomeStyle.h"
#include "InstallSelection.h"
#include "Localized.h"
#include "RowActionList.h"
#include "TransferJob.h"
#include "TransferProgressView.h"

#include <QDropEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {
const QString removeId = QStringLiteral("remove");
}

MultiAPKInstallPanel::MultiAPKInstallPanel(AppModel *model, TransferJob *transfer, QWidget *parent)
    : QGroupBox(parent),
      m_model(model),
      m_transfer(transfer),
      m_intro(HomeStyle::hint()),
      m_files(new RowActionList({{removeId, QStringLiteral("Remove"), QKeySequence(Qt::Key_Delete), true}})),
      m_choose(new QPushButton),
      m_clear(new QPushButton),
      m_install(new QPushButton),
      m_issues(new QLabel),
      m_progress(new TransferProgressView(model, transfer)),
      m_report(new QLabel),
      m_note(HomeStyle::hint())
{
    setObjectName(QStringLiteral("MultiAPKInstallPanel"));
    setAcceptDrops(true);
    m_intro->setObjectName(QStringLiteral("batchCaption"));
    m_intro->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    m_files->setObjectName(QStringLiteral("selectedAPKs"));
    m_files->setSeparators(RowActionList::Separators::AfterEveryRow);
    connect(m_files, &RowActionList::triggered, this, [this](const QString &id, int row) {
        if (id == removeId)
            remove(row);
    });
    m_choose->setObjectName(QStringLiteral("chooseAPKs"));
    m_clear->setObjectName(QStringLiteral("clearAPKSelection"));
    m_install->setObjectName(QStringLiteral("installSelectedAPKs"));
    // Inside a dialog, Enter would press an auto-default button, so these three opt out.
    for (QPushButton *button : {m_choose, m_clear, m_install})
        button->setAutoDefault(false);
    connect(m_choose, &QPushButton::clicked, this, &MultiAPKInstallPanel::choose);
    connect(m_clear, &QPushButton::clicked, this, &MultiAPKInstallPanel::clear);
    connect(m_install, &QPushButton::clicked, this, &MultiAPKInstallPanel::install);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_choose);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_install);
    buttons->addStretch();

    // Issues name files: shown as plain text.
    m_issues->setObjectName(QStringLiteral("selectionIssues"));
    m_issues->setTextFormat(Qt::PlainText);
    m_issues->setWordWrap(true);
    m_issues->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    HomeStyle::setTextColor(m_issues, HomeStyle::orange);
    // The report holds file names and adb's words, already in the interface
    // language where they are ours.
    m_report->setObjectName(QStringLiteral("batchReport"));
    m_report->setTextFormat(Qt::PlainText);
    m_report->setWordWrap(true);
    m_report->setFont(HomeStyle::monospaced(HomeStyle::Font::Caption));
    m_report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_report->setMargin(8);
    m_report->setAutoFillBackground(true);
    m_report->setBackgroundRole(QPalette::AlternateBase);
    m_note->setFont(HomeStyle::font(HomeStyle::Font::SmallCaption, font()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);
    column->addWidget(m_intro);
    column->addWidget(m_files);
    column->addLayout(buttons);
    column->addWidget(m_issues);
    column->addWidget(m_progress);
    column->addWidget(m_report);
    column->addWidget(m_note);

    // Device, busy and transfer changes leave the list as it is, so they go straight to
    // updateState and the rows are not rebuilt.
    connect(m_model, &AppModel::devicesChanged, this, &MultiAPKInstallPanel::updateState);
    connect(m_model, &AppModel::selectedChanged, this, &MultiAPKInstallPanel::updateState);
    connect(m_model, &AppModel::busyChanged, this, &MultiAPKInstallPanel::updateState);
    connect(m_transfer, &TransferJob::activeChanged, this, &MultiAPKInstallPanel::updateState);
    connect(m_model, &AppModel::batchReportChanged, this, &MultiAPKInstallPanel::updateReport);
    // A language change needs updateSelection too, because the issue sentences are translated at
    // the moment they are put in the label.
    followLanguage(this, [this] {
        retranslate();
        updateSelection();
    });
    updateReport();
}

void MultiAPKInstallPanel::retranslate()
{
    // A group box reads an ampersand in its title as a shortcut mark, and this title contains one,
    // hence noMnemonic.
    setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Batch & Split APK Installation"))));
    m_intro->setText(L(QStringLiteral("Drag APK files here, including every part of a split install, or choose them "
                                      "from your computer. Files are installed in the order shown.")));
    m_choose->setText(HomeStyle::noMnemonic(L(QStringLiteral("Choose APKs…"))));
    m_clear->setText(HomeStyle::noMnemonic(L(QStringLiteral("Clear Selection"))));
    m_install->setText(HomeStyle::noMnemonic(L(QStringLiteral("Install Selected APKs"))));
    m_note->setText(L(QStringLiteral("Split APK sets must be installed together. Missing bases are reported before "
                                     "the install runs.")));
}

void MultiAPKInstallPanel::add(const QList<QUrl> &urls)
{
    // Each item is looked up on disk (thousands may be dropped at once): a worker
    // does it, one drop after the other so the order holds.
    m_pending.append(urls);
    // A running check fetches the new batch itself when it finishes; a second one started here
    // could deliver the batches out of order.
    if (!m_checking)
        checkNext();
}

// Starts the lookup of the oldest queued batch, and is called again by the handler when that
// lookup ends. m_checking stays true until the queue is found empty, so with two drops waiting it
// covers both lookups without a gap.
void MultiAPKInstallPanel::checkNext()
{
    if (m_pending.isEmpty()) {
        m_checking = false;
        return;
    }
    m_checking = true;
    // The panel owns the watcher: if the panel is destroyed during a lookup, the watcher goes with
    // it and the handler below cannot run on a dead panel.
    auto *watcher = new QFutureWatcher<QList<QUrl>>(this);
    // Connected before setFuture, so a lookup that ends at once is still noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        append(watcher->result());
        checkNext();
    });
    // The batch leaves the queue before the worker starts, and the worker gets its own copy, so
    // the two threads share no list.
    watcher->setFuture(QtConcurrent::run(InstallSelection::addable, m_pending.takeFirst()));
}

void MultiAPKInstallPanel::append(const QList<QUrl> &files)
{
    // The set makes each duplicate test cheap for large drops, and it grows with the list so that
    // repeats inside one batch are caught as well. With a listed and b, a, b arriving, the
    // selection becomes a, b.
    QSet<QUrl> listed(m_selection.cbegin(), m_selection.cend());
    bool changed = false;
    for (const QUrl &url : files) {
        if (listed.contains(url))
            continue;
        listed.insert(url);
        m_selection << url;
        changed = true;
    }
    if (changed)
        updateSelection();
}

void MultiAPKInstallPanel::remove(int row)
{
    if (row < 0 || row >= m_selection.size())
        return;
    // A copy, so the value being compared does not live in the list that removeAll is changing.
    const QUrl file = m_selection.at(row);
    m_selection.removeAll(file);
    updateSelection();
}

void MultiAPKInstallPanel::clear()
{
    m_selection.clear();
    updateSelection();
}

void MultiAPKInstallPanel::choose()
{
    // The answer may come after the panel is gone, so the callback tests this pointer first. An
    // empty path list leaves the selection as it was.
    QPointer<MultiAPKInstallPanel> self(this);
    const auto request = APKChoice::request(FileChoosers::Kind::OpenFiles, L(QStringLiteral("Choose APKs…")));
    FileChoosers::ask(request, this, [self](const QStringList &paths) {
        // Only the list grows: the install asks for the device when it starts.
        if (self && !paths.isEmpty())
            self->add(APKChoice::files(paths));
    });
}

void MultiAPKInstallPanel::install()
{
    // This can be called without a click, so the button's state serves as the one gate for both
    // ways in; updateState holds the conditions.
    if (m_install->isEnabled())
        m_model->installMultipleAPKs(m_selection);
}

void MultiAPKInstallPanel::updateSelection()
{
    // The rows are rebuilt in selection order, so a row number is also an index into m_selection,
    // which remove depends on.
    QList<ActionRow> rows;
    rows.reserve(m_selection.size());
    const QIcon icon = AppIcons::icon(QStringLiteral("shippingbox"));
    for (const QUrl &url : std::as_const(m_selection))
        rows.append(ActionRow{url.fileName(), QString(), url.fileName(), icon});
    m_files->rows()->setRows(rows);
    m_files->setVisible(!m_selection.isEmpty());
    m_clear->setEnabled(!m_selection.isEmpty());

    const QList<Message> found = InstallSelection::validationIssues(m_selection);
    // Kept in a member so that updateState can run on every busy or device change without
    // validating the files again.
    m_installable = found.isEmpty();
    // Our sentences translated; the file name of a duplicate shown as it is.
    QStringList issues;
    for (const Message &issue : found)
        issues << issue.shown();
    m_issues->setText(issues.join(QLatin1Char('\n')));
    m_issues->setVisible(!issues.isEmpty());
    updateState();
}

void MultiAPKInstallPanel::updateState()
{
    // An install needs a non-empty list without issues, a ready device, an idle model and no
    // active transfer. Each of these has a signal or a call that leads here; a new condition needs
    // one too, or the button goes stale.
    m_install->setEnabled(!m_selection.isEmpty() && m_installable && m_model->deviceReady() && !m_model->busy()
                          && !m_transfer->active());
}

void MultiAPKInstallPanel::updateReport()
{
    m_report->setText(m_model->batchReport());
    // Hidden while empty, since the label's filled background and margin would otherwise leave a
    // blank box.
    m_report->setVisible(!m_model->batchReport().isEmpty());
}

void MultiAPKInstallPanel::dragEnterEvent(QDragEnterEvent *event)
{
    // Only the presence of URLs is tested here; whether they are suitable APK files is found out
    // after the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MultiAPKInstallPanel::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MultiAPKInstallPanel::dropEvent(QDropEvent *event)
{
    add(event->mimeData()->urls());
    // Accepted even when nothing was added: unsuitable files are dropped silently.
    event->acceptProposedAction();
}
