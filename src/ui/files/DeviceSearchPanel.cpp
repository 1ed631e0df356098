/*
 * Builds the search form and keeps it in step with the app model, which holds the results, the
 * searching state and the serial the results belong to. A search goes out through startSearch();
 * searchResultsChanged then refills the list and calls refresh(). refresh() decides what is
 * visible and ends in updateEnabled(), which decides what can be used, while retranslate() sets
 * the texts and ends in refresh(). Downloads check the model before the chooser opens and again,
 * through FileAnswers::refuse, when it answers.
 */
#include "DeviceSearchPanel.h"

#include "AndroidPaths.h"
#include "AppModel.h"
#include "DeviceFileList.h"
#include "FileAnswers.h"
#include "FileChoosers.h"
#include "HomeStyle.h"
#include "Localized.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A list as tall as its rows (at most 50): the page scrolls, not the list.
class ResultsView : public DeviceFileListView
{
public:
    using DeviceFileListView::DeviceFileListView;

    // The height follows the row count, so after the rows change the layout has to be told to ask
    // again; refresh() does this with updateGeometry().
    QSize sizeHint() const override
    {
        // For example, 3 rows of 40 pixels with a frame width of 1 give 3 * 40 + 2 * 1 = 122.
        return {DeviceFileListView::sizeHint().width(), fileModel()->rowCount() * rowHeight() + 2 * frameWidth()};
    }
};

}

// Members are initialised in the order the header declares them, so m_results must stay declared
// before m_view, whose constructor takes it.
DeviceSearchPanel::DeviceSearchPanel(AppModel *model, QWidget *parent)
    : QGroupBox(parent),
      m_model(model),
      m_caption(HomeStyle::hint()),
      m_text(new QLineEdit),
      m_sortLabel(new QLabel),
      m_sort(new QComboBox),
      m_descending(new QCheckBox),
      m_depth(new QSpinBox),
      m_search(new QPushButton),
      m_cancel(new QPushButton),
      m_indicator(new QProgressBar),
      m_downloadAll(new QPushButton),
      m_clear(new QPushButton),
      m_count(new QLabel),
      m_results(new DeviceFileListModel(this)),
      m_view(new ResultsView(DeviceFileListView::Layout::Results, m_results)),
      m_more(new QLabel),
      m_noMatches(new QLabel)
{
    setObjectName(QStringLiteral("DeviceSearchPanel"));
    m_text->setObjectName(QStringLiteral("searchText"));
    m_sort->setFixedWidth(130);
    m_sortLabel->setBuddy(m_sort);
    m_depth->setRange(1, 8);
    m_depth->setValue(3);
    // A range of 0 to 0 turns QProgressBar into a moving busy indicator without a percentage.
    m_indicator->setRange(0, 0);
    m_indicator->setTextVisible(false);
    m_indicator->setFixedSize(60, 10);
    for (QLabel *caption : {m_count, m_more, m_noMatches}) {
        caption->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
        HomeStyle::makeSecondary(caption);
    }
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The fixed vertical policy holds the view to its size hint, which has room for all its rows;
    // with the scroll bar off, a smaller height would cut rows off.
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *inputs = new QHBoxLayout;
    inputs->addWidget(m_text, 1);
    inputs->addWidget(m_sortLabel);
    inputs->addWidget(m_sort);
    inputs->addWidget(m_descending);
    inputs->addWidget(m_depth);
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_search);
    actions->addWidget(m_cancel);
    actions->addWidget(m_indicator);
    actions->addStretch();
    actions->addWidget(m_downloadAll);
    actions->addWidget(m_clear);
    auto *column = new QVBoxLayout(this);
    column->addWidget(m_caption);
    column->addLayout(inputs);
    column->addLayout(actions);
    column->addWidget(m_count);
    column->addWidget(m_view);
    column->addWidget(m_more);
    column->addWidget(m_noMatches);

    connect(m_search, &QPushButton::clicked, this, &DeviceSearchPanel::startSearch);
    connect(m_cancel, &QPushButton::clicked, m_model, &AppModel::cancelDeviceSearch);
    connect(m_downloadAll, &QPushButton::clicked, this, &DeviceSearchPanel::downloadAll);
    // Clearing goes through the model, not the list: the rows here are refilled from
    // searchResultsChanged.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_model->setSearchResults({}); });
    connect(m_text, &QLineEdit::textChanged, this, &DeviceSearchPanel::refresh);
    // The accessible name of the depth field contains its number, so a new value needs the texts
    // set again.
    connect(m_depth, &QSpinBox::valueChanged, this, &DeviceSearchPanel::retranslate);
    // Opening a row means downloading it; directories and symbolic links are ignored here.
    connect(m_view, &DeviceFileListView::openRequested, this, [this](int row) {
        const DeviceFile file = m_results->file(row);
        if (downloadsEnabled() && !file.directory && !file.symbolicLink)
            download(file);
    });
    connect(m_view, &DeviceFileListView::menuRequested, this, [this](int row, const QPoint &position) {
        // The entry is copied now and captured by value, so the menu acts on the row it was opened
        // for even if the results change meanwhile.
        const DeviceFile file = m_results->file(row);
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction *action = menu->addAction(L(QStringLiteral("Download")), this, [this, file] { download(file); });
        action->setEnabled(downloadsEnabled() && !file.directory && !file.symbolicLink);
        menu->popup(position);
    });
    // The list is filled before refresh(), because the view's height is worked out from the new
    // row count.
    connect(m_model, &AppModel::searchResultsChanged, this, [this] {
        m_results->setFiles(m_model->searchResults(), shownLimit);
        refresh();
    });
    connect(m_model, &AppModel::searchingChanged, this, &DeviceSearchPanel::refresh);
    // These changes affect what may be clicked but not what is visible, so updateEnabled() is
    // enough.
    for (const auto signal : {&AppModel::busyChanged, &AppModel::devicesChanged, &AppModel::selectedChanged,
                              &AppModel::searchSerialChanged, &AppModel::riskAcceptedChanged})
        connect(m_model, signal, this, &DeviceSearchPanel::updateEnabled);
    // The model may already hold results when the panel is built, and no signal would announce
    // them.
    m_results->setFiles(m_model->searchResults(), shownLimit);
    followLanguage(this, [this] { retranslate(); });
}

void DeviceSearchPanel::retranslate()
{
    setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Search Files on Device"))));
    m_caption->setText(L(QStringLiteral(
        "Searches file names below the current folder. Deeper levels take longer and stop at the folder limit.")));
    m_text->setPlaceholderText(L(QStringLiteral("File name contains…")));
    m_sortLabel->setText(L(QStringLiteral("Sort")));
    // An empty box reports index -1, which becomes 0, so the first fill selects the first sort
    // key; later calls keep the user's choice.
    const int sort = std::max(0, m_sort->currentIndex());
    {
        // Clearing and refilling moves the current index; blocking the signals hides these passing
        // values from listeners.
        const QSignalBlocker blocker(m_sort);
        m_sort->clear();
        for (const DeviceSearchQuery::Sort key : DeviceSearchQuery::allSorts())
            m_sort->addItem(L(DeviceSearchQuery::title(key)), DeviceSearchQuery::rawValue(key));
        m_sort->setCurrentIndex(sort);
    }
    m_descending->setText(HomeStyle::noMnemonic(L(QStringLiteral("Descending"))));
    // "Depth {0}" around the stepper's number.
    const QString depth = L(QStringLiteral("Depth {0}"));
    // The number may stand anywhere in the translation. "Depth {0}" has its marker at 6, giving
    // the prefix "Depth " and an empty suffix; "{0} levels" has it at 0, giving an empty prefix
    // and the suffix " levels". Without a marker the whole text goes before the number.
    const qsizetype marker = depth.indexOf(QStringLiteral("{0}"));
    m_depth->setPrefix(marker < 0 ? depth + QLatin1Char(' ') : depth.left(marker));
    m_depth->setSuffix(marker < 0 ? QString() : depth.mid(marker + 3));
    m_depth->setAccessibleName(LFill(QStringLiteral("Depth {0}"), {QString::number(m_depth->value())}));
    m_search->setText(HomeStyle::noMnemonic(L(QStringLiteral("Search Device"))));
    m_cancel->setText(HomeStyle::noMnemonic(L(QStringLiteral("Cancel Search"))));
    m_downloadAll->setText(HomeStyle::noMnemonic(L(QStringLiteral("Download All…"))));
    m_clear->setText(HomeStyle::noMnemonic(L(QStringLiteral("Clear Results"))));
    // The 50 is written into the text, so it has to change together with shownLimit.
    m_more->setText(L(QStringLiteral("Showing the first 50 matches. Narrow the search to see the rest.")));
    m_noMatches->setText(L(QStringLiteral("No matching files were found in the searched folders.")));
    refresh();
}

// Asks about the device the results were found on, not the selected one: it must still be listed
// and ready. Another selection therefore does not disable downloads, but a missing serial, a busy
// model or an unaccepted risk does.
bool DeviceSearchPanel::downloadsEnabled() const
{
    const auto serial = m_model->searchSerial();
    if (!serial || m_model->busy() || !m_model->riskAccepted())
        return false;
    const auto &devices = m_model->devices();
    return std::any_of(devices.cbegin(), devices.cend(),
                       [&](const Device &device) { return device.id == *serial && device.ready(); });
}

void DeviceSearchPanel::refresh()
{
    const QList<DeviceFile> &results = m_model->searchResults();
    const bool searching = m_model->searching();
    const bool any = !results.isEmpty();
    // Counts all results, also those beyond the rows shown.
    m_count->setText(QString::number(results.size()) + QLatin1Char(' ') + L(QStringLiteral("matching items")));
    m_count->setVisible(any);
    m_view->setVisible(any);
    m_view->updateGeometry();
    // Exactly 50 results are all listed, so the hint appears from 51 on.
    m_more->setVisible(results.size() > shownLimit);
    m_noMatches->setVisible(!any && !searching && !m_text->text().isEmpty());
    m_downloadAll->setVisible(any);
    m_clear->setVisible(any);
    m_indicator->setVisible(searching);
    updateEnabled();
}

// Searching needs the selected device, while downloads depend on the device of the results, so the
// two are worked out separately.
void DeviceSearchPanel::updateEnabled()
{
    const bool searchable = m_model->riskAccepted() && m_model->deviceReady() && !m_model->busy()
        && !m_model->searching();
    // Spaces and tabs alone are no query.
    QString trimmed = m_text->text();
    // The trimmed copy serves only this test: " \t " leaves nothing and disables Search, while "
    // cat " counts as a query and startSearch() passes it on with its spaces.
    while (!trimmed.isEmpty() && (trimmed.front() == u' ' || trimmed.front() == u'\t'))
        trimmed.remove(0, 1);
    while (!trimmed.isEmpty() && (trimmed.back() == u' ' || trimmed.back() == u'\t'))
        trimmed.chop(1);
    m_search->setEnabled(searchable && !trimmed.isEmpty());
    // Cancel looks at the searching state alone, so a busy model does not take it away.
    m_cancel->setEnabled(m_model->searching());
    const bool downloads = downloadsEnabled();
    m_downloadAll->setEnabled(downloads);
    m_results->setActionsEnabled(downloads);
}

// Collects the form into a query and hands it to the model; the results arrive later through
// searchResultsChanged.
void DeviceSearchPanel::startSearch()
{
    DeviceSearchQuery query;
    query.text = m_text->text();
    // The item data holds the raw sort value stored by retranslate(), so the choice does not
    // depend on the translated title. A value that is not recognised falls back to sorting by
    // name.
    query.sort = DeviceSearchQuery::sortFromRawValue(m_sort->currentData().toString())
                     .value_or(DeviceSearchQuery::Sort::Name);
    query.descending = m_descending->isChecked();
    query.depth = m_depth->value();
    query.folderLimit = folderLimit;
    m_model->startDeviceSearch(query);
}

// Directories and symbolic links are filtered by the row handlers in the constructor, not here, so
// another caller has to do that itself.
void DeviceSearchPanel::download(const DeviceFile &file)
{
    // A row menu may have stayed open since its action was enabled, so the state is checked again.
    if (!downloadsEnabled())
        return;
    // The device name is also proposed as the local file name. An inexact name is reported first,
    // and only an exact one gets the message about invalid names.
    if (!file.exact || !AndroidPaths::validName(file.name())) {
        m_model->setError(file.exact ? AndroidPaths::nameMessage() : DeviceFile::inexactMessage());
        return;
    }
    // Taken before the chooser opens, so a later search on another device cannot redirect this
    // download.
    const auto serial = m_model->searchSerial();
    FileChoosers::Request request;
    request.kind = FileChoosers::Kind::SaveFile;
    request.proposedName = file.name();
    // The transfer belongs to the model: it may start after this panel has gone.
    const QPointer<AppModel> model(m_model);
    FileChoosers::ask(request, this, [model, file, serial](const QStringList &chosen) {
        // No choice means the user cancelled, which ends quietly. refuse() comes next and also
        // covers a model that has gone, so the model may be used after it.
        if (chosen.isEmpty()
            || FileAnswers::refuse(model, serial, FileAnswers::Needs::Device, FileAnswers::deviceChangedForFile()))
            return;
        model->downloadWithProgress(file, chosen.first(), serial);
    });
}

void DeviceSearchPanel::downloadAll()
{
    if (!downloadsEnabled())
        return;
    // The results the user saw, with the device they were found on: a search
    // that ends while the chooser is open does not change what is pulled, nor
    // from where.
    const auto serial = m_model->searchSerial();
    // A copy of the whole result list, not just the 50 rows shown.
    const QList<DeviceFile> results = m_model->searchResults();
    FileChoosers::Request request;
    request.kind = FileChoosers::Kind::OpenFolder;
    request.prompt = L(QStringLiteral("Choose Save Location"));
    // The batch belongs to the model: it goes on when this page is rebuilt.
    const QPointer<AppModel> model(m_model);
    FileChoosers::ask(request, this, [model, serial, results](const QStringList &chosen) {
        if (chosen.isEmpty()
            || FileAnswers::refuse(model, serial, FileAnswers::Needs::Device,
                                   FileAnswers::deviceChangedForOperation()))
            return;
        // refuse() turns away an empty serial for Needs::Device, so it holds a value here.
        model->downloadAll(results, chosen.first(), *serial);
    });
}
