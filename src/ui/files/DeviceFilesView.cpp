/*
 * Shows one device folder and starts the file operations on it: browsing, creating, renaming,
 * deleting, uploading and downloading. The page keeps no listing of its own beyond the row model;
 * user actions call AppModel, and its signals bring back the files, the path and the busy state,
 * which refresh rows, texts and buttons. Sheets, questions and file choosers answer later, when
 * the selection may have moved. Each flow therefore notes the selected device before it asks and
 * passes it to FileAnswers::refuse() when the answer arrives, before anything is sent to the
 * model.
 */
#include "DeviceFilesView.h"

#include "ADBError.h"
#include "AndroidPaths.h"
#include "AppIcons.h"
#include "AppModel.h"
#include "DeviceFileList.h"
#include "DeviceFiles.h"
#include "DeviceSearchPanel.h"
#include "FileAnswers.h"
#include "FileChoosers.h"
#include "HomeStyle.h"
#include "LocalDestination.h"
#include "Localized.h"
#include "OperationOutput.h"
#include "Questions.h"
#include "ShownName.h"
#include "TransferProgressView.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Takes the font from a reference widget because the label has no parent yet to inherit one from.
// The page's layout adopts it later.
QLabel *caption(QWidget *reference)
{
    auto *label = new QLabel;
    label->setFont(HomeStyle::font(HomeStyle::Font::Caption, reference->font()));
    HomeStyle::makeSecondary(label);
    return label;
}

}

// --- Name sheet ------------------------------------------------------------------------

NameSheet::NameSheet(const QString &title, const QString &name, QWidget *parent)
    : QDialog(parent), m_field(new QLineEdit(name)), m_ok(new QPushButton)
{
    setObjectName(QStringLiteral("nameSheet"));
    // Blocks only the window the sheet belongs to.
    setWindowModality(Qt::WindowModal);
    // The sheet deletes itself when it closes, so nobody may hold on to a plain pointer to it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(420);
    setWindowTitle(L(title));
    auto *heading = new QLabel(L(title));
    heading->setFont(HomeStyle::font(HomeStyle::Font::Title3, font()));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    m_field->setPlaceholderText(L(QStringLiteral("Name")));
    m_field->setAccessibleName(L(QStringLiteral("Name")));
    auto *cancel = new QPushButton(L(QStringLiteral("Cancel")));
    m_ok->setText(L(QStringLiteral("OK")));
    m_ok->setObjectName(QStringLiteral("nameOK"));
    // Makes Return in the name field press OK.
    m_ok->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(m_ok);
    auto *column = new QVBoxLayout(this);
    column->addWidget(heading);
    column->addWidget(m_field);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (!m_ok->isEnabled())
            return;
        // Exactly as typed: a name may begin or end with blanks.
        Q_EMIT confirmed(m_field->text());
        // The receiver of confirmed() runs first, while the sheet still exists. The sheet then
        // closes whatever came of it, so a refused name has to be typed again.
        accept();
    });
    connect(m_field, &QLineEdit::textChanged, this, &NameSheet::updateOk);
    // Sets the first state, as textChanged has not fired yet: OK starts disabled for an empty name
    // and enabled for a prefilled one.
    updateOk();
}

void NameSheet::setBusy(bool busy)
{
    // Kept in a member because updateOk() also runs on every keystroke; without it, typing while
    // busy would enable OK again.
    m_busy = busy;
    updateOk();
}

void NameSheet::updateOk()
{
    // Only an empty field is refused here. A single blank counts as a name, since the text is
    // passed on exactly as typed.
    m_ok->setEnabled(!m_field->text().isEmpty() && !m_busy);
}

// --- Page ----------------------------------------------------------------------------

DeviceFilesView::DeviceFilesView(AppModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_intro(HomeStyle::hint()),
      m_up(new QToolButton),
      m_address(new QLineEdit(model->filesPath())),
      m_go(new QPushButton),
      m_refresh(new QPushButton),
      m_upload(new QPushButton),
      m_newFolder(new QPushButton),
      m_count(caption(this)),
      m_nameHeader(caption(this)),
      m_sizeHeader(caption(this)),
      m_modifiedHeader(caption(this)),
      m_list(new DeviceFileListModel(this)),
      m_view(new DeviceFileListView(DeviceFileListView::Layout::Browser, m_list)),
      m_empty(HomeStyle::hint()),
      m_note(caption(this)),
      m_strip(new TransferProgressView(model, model->transfer())),
      m_search(new DeviceSearchPanel(model))
{
    setObjectName(QStringLiteral("DeviceFilesView"));
    setUpControls();
    layOut();
    connectControls();
    followModel();
    m_list->setFiles(m_model->files());
    followLanguage(this, [this] {
        retranslate();
        // Row texts (sizes, dates, the Download label) follow the language too.
        m_view->viewport()->update();
    });
    // The first fill of hint, texts and enabled states. The model's signals report only later
    // changes, so without this call the page would start with blank buttons.
    showFiles();
}

void DeviceFilesView::setUpControls()
{
    m_up->setIcon(AppIcons::icon(QStringLiteral("arrow.up")));
    m_up->setObjectName(QStringLiteral("upButton"));
    m_address->setObjectName(QStringLiteral("addressField"));
    m_address->setClearButtonEnabled(false);
    // The count includes the folder path, and a label left to guess the format could take a path
    // that looks like markup for rich text.
    m_count->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    // The header widths match the columns painted by the row delegate. The date header also spans
    // the gap and the menu: 135 + 24 + 4 = 163 pixels. Its indent of 8 equals the inset of the
    // painted date.
    m_sizeHeader->setFixedWidth(90);
    m_sizeHeader->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_modifiedHeader->setFixedWidth(135 + 24 + 4);
    m_modifiedHeader->setIndent(8);
    m_view->setMinimumHeight(320);
}

void DeviceFilesView::layOut()
{
    auto *address = new QHBoxLayout;
    address->addWidget(m_up);
    address->addWidget(m_address, 1);
    address->addWidget(m_go);
    address->addWidget(m_refresh);
    auto *actions = new QHBoxLayout;
    actions->addWidget(m_upload);
    actions->addWidget(m_newFolder);
    actions->addStretch();
    actions->addWidget(m_count);
    auto *header = new QHBoxLayout;
    // Padding, icon and gap of a row, 6 + 18 + 8 = 32 pixels, so the heading stands over the names
    // and not over the icons.
    header->setContentsMargins(6 + 18 + 8, 0, 6, 0);
    header->addWidget(m_nameHeader, 1);
    header->addWidget(m_sizeHeader);
    header->addWidget(m_modifiedHeader);
    // The widgets were created without a parent. This layout belongs to the page, so adding them,
    // directly or through the inner rows, makes the page their owner.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_intro);
    column->addLayout(address);
    column->addLayout(actions);
    column->addLayout(header);
    // The only stretch in the column: extra height goes to the list.
    column->addWidget(m_view, 1);
    column->addWidget(m_empty);
    column->addWidget(m_note);
    column->addWidget(m_strip);
    column->addWidget(m_search);
    column->addWidget(new OperationOutput(m_model));
}

void DeviceFilesView::connectControls()
{
    connect(m_up, &QToolButton::clicked, this, &DeviceFilesView::goUp);
    const auto loadAddress = [this] { m_model->loadFiles(m_address->text()); };
    connect(m_address, &QLineEdit::returnPressed, this, loadAddress);
    connect(m_go, &QPushButton::clicked, this, loadAddress);
    // Called without a path, so text typed into the address field but not loaded is not used.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model->loadFiles(); });
    connect(m_upload, &QPushButton::clicked, this, &DeviceFilesView::upload);
    connect(m_newFolder, &QPushButton::clicked, this, &DeviceFilesView::askNewFolder);
    // open() checks ready() itself. Deleting and the menu are checked in their handlers below,
    // because the view sends its signals even when the rows are painted as disabled.
    connect(m_view, &DeviceFileListView::openRequested, this, [this](int row) { open(m_list->file(row)); });
    connect(m_view, &DeviceFileListView::deleteRequested, this, [this](int row) {
        if (ready())
            askDelete(m_list->file(row));
    });
    connect(m_view, &DeviceFileListView::menuRequested, this, [this](int row, const QPoint &position) {
        if (!ready())
            return;
        // file(row) refers into the row model and holds only until the next setFiles(). rowMenu()
        // stores copies in its actions, so a reload under an open menu does no harm.
        QMenu *menu = rowMenu(m_list->file(row));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // popup() returns at once, so the menu has to outlive this handler and delete itself on
        // closing. Otherwise each one would stay with the page until the page goes.
        menu->popup(position);
    });
}

void DeviceFilesView::followModel()
{
    connect(m_model, &AppModel::filesChanged, this, &DeviceFilesView::showFiles);
    connect(m_model, &AppModel::filesPathChanged, this, [this] {
        m_address->setText(m_model->filesPath());
        // The count line contains the path, and the Up button depends on whether the path is the
        // root, so both are refreshed along with the address.
        retranslate();
        updateEnabled();
    });
    // A new selection puts the model's path back into the field, replacing anything typed but not
    // loaded.
    connect(m_model, &AppModel::selectedChanged, this, [this] { m_address->setText(m_model->filesPath()); });
    // The inputs of ready(): a change in any of them can switch every control.
    for (const auto signal : {&AppModel::busyChanged, &AppModel::devicesChanged, &AppModel::selectedChanged})
        connect(m_model, signal, this, &DeviceFilesView::updateEnabled);
}

void DeviceFilesView::retranslate()
{
    m_intro->setText(
        L(QStringLiteral("Browse device folders and transfer files. Access depends on the device ADB permissions.")));
    m_up->setToolTip(L(QStringLiteral("Up")));
    m_up->setAccessibleName(L(QStringLiteral("Up")));
    m_address->setPlaceholderText(L(QStringLiteral("Device folder, e.g. /sdcard/Download")));
    m_go->setText(HomeStyle::noMnemonic(L(QStringLiteral("Go"))));
    m_refresh->setText(HomeStyle::noMnemonic(L(QStringLiteral("Refresh"))));
    m_upload->setText(HomeStyle::noMnemonic(L(QStringLiteral("Upload File…"))));
    m_newFolder->setText(HomeStyle::noMnemonic(L(QStringLiteral("New Folder"))));
    // The one text here that depends on data: three files in /sdcard fill the pattern as "3 items
    // · /sdcard". This is why changes of the files or the path run retranslate() too, not just a
    // change of language.
    m_count->setText(LFill(QStringLiteral("{0} items · {1}"),
                           {QString::number(m_model->files().size()), m_model->filesPath()}));
    m_nameHeader->setText(L(QStringLiteral("Name")));
    m_sizeHeader->setText(L(QStringLiteral("Size")));
    m_modifiedHeader->setText(L(QStringLiteral("Modified")));
    m_empty->setText(L(QStringLiteral("This folder is empty or has not been loaded. Click Go to load it.")));
    m_note->setText(L(QStringLiteral("File deletion requires confirmation. Only empty folders can be deleted. "
                                     "Symbolic links are shown separately.")));
    m_view->setAccessibleName(L(QStringLiteral("Name")));
}

// The condition for starting an operation. It describes this moment only; an answer that arrives
// later is checked again through FileAnswers::refuse().
bool DeviceFilesView::ready() const
{
    return m_model->selected() && m_model->deviceReady() && !m_model->busy();
}

void DeviceFilesView::updateEnabled()
{
    const bool isReady = ready();
    // The root has no parent folder, so Up is off there even when the device is ready.
    m_up->setEnabled(isReady && m_model->filesPath() != QLatin1String("/"));
    m_go->setEnabled(isReady);
    m_refresh->setEnabled(isReady);
    m_upload->setEnabled(isReady);
    m_newFolder->setEnabled(isReady);
    // The rows have no widgets to disable; the flag makes the delegate repaint them.
    m_list->setActionsEnabled(isReady);
    // An open name sheet follows only the busy state. A changed selection does not disable its OK
    // button; confirmName() deals with that.
    if (m_sheet)
        m_sheet->setBusy(m_model->busy());
}

void DeviceFilesView::showFiles()
{
    m_list->setFiles(m_model->files());
    // The hint covers both an empty folder and one not loaded yet, as both give an empty list.
    const bool empty = m_model->files().isEmpty();
    m_empty->setVisible(empty);
    retranslate();
    updateEnabled();
}

void DeviceFilesView::goUp()
{
    const QString path = m_model->filesPath();
    // Cuts at the last slash: "/sdcard/Download" becomes "/sdcard", and "/sdcard" becomes empty
    // and then "/". With no slash lastIndexOf() gives -1, for which left() would return the whole
    // path; the lower bound of 0 turns that case into "/" as well.
    QString parent = path.left(std::max<qsizetype>(0, path.lastIndexOf(QLatin1Char('/'))));
    if (parent.isEmpty())
        parent = QStringLiteral("/");
    m_model->loadFiles(parent);
}

void DeviceFilesView::open(const DeviceFile &file)
{
    // Links to folders are not opened: the listing describes the link itself.
    if (!ready() || !file.directory)
        return;
    // An entry not marked exact stops here with a message, and its path is not passed on. Coming
    // after the first test, the message appears only for a folder that could otherwise be opened
    // now.
    if (!file.exact) {
        m_model->setError(DeviceFile::inexactMessage());
        return;
    }
    m_model->loadFiles(file.path);
}

// Each action keeps its own copy of the entry, so the menu depends neither on the row number nor
// on the list staying as it is. The caller sets the menu to delete itself.
QMenu *DeviceFilesView::rowMenu(const DeviceFile &file)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    QAction *pull = menu->addAction(L(QStringLiteral("Download to Computer…")), this,
                                    [this, file] { download(file); });
    // A link cannot be downloaded, but renaming and deleting stay available for it.
    pull->setEnabled(!file.symbolicLink);
    menu->addAction(L(QStringLiteral("Rename…")), this, [this, file] { askRename(file); });
    menu->addAction(L(file.directory ? QStringLiteral("Delete Empty Folder…") : QStringLiteral("Delete File…")),
                    this, [this, file] { askDelete(file); });
    return menu;
}

// --- Name sheet: New Folder and Rename -----------------------------------------------

void DeviceFilesView::askNewFolder()
{
    // The untranslated text does two jobs: the sheet translates it for its title, and
    // confirmName() compares it to choose the operation. Change it in both places or not at all.
    openNameSheet(QStringLiteral("New Folder"), std::nullopt);
}

void DeviceFilesView::askRename(const DeviceFile &file)
{
    openNameSheet(QStringLiteral("Rename"), file);
}

void DeviceFilesView::openNameSheet(const QString &action, const std::optional<DeviceFile> &target)
{
    // One name sheet at a time; a second request is dropped while one is open.
    if (m_sheet)
        return;
    // The device the name is meant for, noted now because the selection can change while the user
    // types.
    const std::optional<QString> device = m_model->selected();
    m_sheet = new NameSheet(action, target ? target->name() : QString(), this);
    // Everything is captured by value: the row behind the target may be gone from the list by the
    // time a name is confirmed.
    connect(m_sheet, &NameSheet::confirmed, this, [this, action, target, device](const QString &name) {
        confirmName(action, target, device, name);
    });
    // Sets the state before the sheet appears; from then on updateEnabled() keeps it current.
    m_sheet->setBusy(m_model->busy());
    m_sheet->open();
}

void DeviceFilesView::confirmName(const QString &action, const std::optional<DeviceFile> &target,
                                  const std::optional<QString> &device, const QString &name)
{
    // Runs before either branch, so a name typed for one device is not applied after the selection
    // has moved to another.
    if (FileAnswers::refuse(m_model, device, FileAnswers::Needs::Selection, FileAnswers::deviceChangedForOperation()))
        return;
    if (action == QLatin1String("New Folder"))
        m_model->makeDirectory(name);
    else if (target)
        m_model->renameFile(*target, name);
}

// --- Questions ---------------------------------------------------------------------------

void DeviceFilesView::askDelete(const DeviceFile &file)
{
    if (m_deleteConfirmation)
        return;
    const std::optional<QString> device = m_model->selected();
    Questions::Question question;
    question.objectName = "deleteConfirmation";
    // ShownName::isolated() wraps only the name, so the rest of the question is not passed through
    // it.
    question.title = LFill(QStringLiteral("Delete {0}? This cannot be undone."), {ShownName::isolated(file.name())});
    question.text = question.title;
    question.confirm = L(QStringLiteral("Confirm Delete"));
    // The answer uses the model and not the page, so the lambda holds a QPointer to the model and
    // does not capture this.
    const QPointer<AppModel> model = m_model;
    // A cancelled question ends before refuse() is called, so no message about a changed device
    // can follow a Cancel.
    m_deleteConfirmation = Questions::ask(this, question, [model, file, device](bool confirmed) {
        if (!confirmed
            || FileAnswers::refuse(model, device, FileAnswers::Needs::Selection, FileAnswers::deviceChangedForFile()))
            return;
        model->deleteFile(file);
    });
}

// The device is the one noted when the file chooser opened, not one read here. A selection that
// moved during either the chooser or this question is thus compared with the user's starting
// point.
void DeviceFilesView::askOverwrite(const QString &path, const std::optional<QString> &device)
{
    if (m_overwriteConfirmation)
        return;
    Questions::Question question;
    question.objectName = "overwriteConfirmation";
    question.title = LFill(QStringLiteral("A file with this name already exists. Uploading will overwrite {0}."),
                           {ShownName::isolated(QFileInfo(path).fileName())});
    question.text = question.title;
    question.confirm = L(QStringLiteral("Overwrite and Upload"));
    const QPointer<AppModel> model = m_model;
    // upload() has already checked the device, but the question can stay open for any length of
    // time, so the check is repeated just before the upload.
    m_overwriteConfirmation = Questions::ask(this, question, [model, path, device](bool confirmed) {
        if (!confirmed
            || FileAnswers::refuse(model, device, FileAnswers::Needs::Selection,
                                   FileAnswers::deviceChangedForUpload()))
            return;
        model->uploadWithProgress(path);
    });
}

// --- Upload and download -----------------------------------------------------------------

void DeviceFilesView::upload()
{
    const std::optional<QString> device = m_model->selected();
    FileChoosers::Request request;
    request.kind = FileChoosers::Kind::OpenFile;
    const QPointer<DeviceFilesView> self(this);
    // The order of the tests matters: the page must still exist before its model is read, and an
    // empty choice means the chooser was cancelled.
    FileChoosers::ask(request, this, [self, device](const QStringList &chosen) {
        // The question about a clash belongs to the page.
        if (!self || chosen.isEmpty()
            || FileAnswers::refuse(self->m_model, device, FileAnswers::Needs::Selection,
                                   FileAnswers::deviceChangedForUpload()))
            return;
        AppModel *model = self->m_model;
        // One file per upload; further entries in the answer would be ignored.
        const QString path = chosen.first();
        const QString name = QFileInfo(path).fileName();
        const auto &files = model->files();
        // Onto a folder or link nothing is overwritten: refused before asking.
        if (const auto blocker = DeviceFiles::uploadBlocker(files, name)) {
            model->setError(*blocker);
            return;
        }
        // Compares with the listing now loaded, not with a fresh look at the device. Names must
        // match exactly, so "A.txt" does not clash with "a.txt".
        const bool clash = std::any_of(files.cbegin(), files.cend(),
                                       [&](const DeviceFile &file) { return file.name() == name; });
        if (clash)
            self->askOverwrite(path, device);
        else
            model->uploadWithProgress(path);
    });
}

void DeviceFilesView::download(const DeviceFile &file)
{
    // Pulled from the device it was listed on, even if the selection moves
    // while the chooser is open.
    const std::optional<QString> device = m_model->selected();
    if (!device)
        return;
    // This check and the one on the name come before a chooser opens, so the user is not asked for
    // a place for a download that would then be refused.
    if (!file.exact) {
        m_model->setError(DeviceFile::inexactMessage());
        return;
    }
    if (!AndroidPaths::validName(file.name())) {
        m_model->setError(AndroidPaths::nameMessage());
        return;
    }
    // The transfer belongs to the model: it may start after this page has gone.
    const QPointer<AppModel> model = m_model;
    FileChoosers::Request request;
    // For a folder the user picks the place to put it in, and the destination is worked out from
    // that place and the entry. For a file the user picks the full target path.
    if (file.directory) {
        request.kind = FileChoosers::Kind::OpenFolder;
        request.prompt = L(QStringLiteral("Choose Save Location"));
        // Asks for Needs::Device where the other operations ask for Needs::Selection: the noted
        // device is handed to the transfer itself, so it need not be the selected one.
        FileChoosers::ask(request, this, [model, file, device](const QStringList &chosen) {
            if (chosen.isEmpty()
                || FileAnswers::refuse(model, device, FileAnswers::Needs::Device, FileAnswers::deviceChangedForFile()))
                return;
            QString destination;
            // child() can throw; the error is turned into a message here because nothing above
            // this callback is prepared to catch it.
            try {
                destination = LocalDestination::child(chosen.first(), file);
            } catch (const ADBError &error) {
                model->setError(error.text());
                return;
            }
            // There is no overwrite question for folders: an existing destination ends the
            // download with a message.
            if (LocalDestination::exists(destination)) {
                model->setError(LocalDestination::existsMessage());
                return;
            }
            model->downloadWithProgress(file, destination, device);
        });
        return;
    }
    request.kind = FileChoosers::Kind::SaveFile;
    // Only a suggestion for the chooser; the user may save under another name.
    request.proposedName = file.name();
    FileChoosers::ask(request, this, [model, file, device](const QStringList &chosen) {
        if (chosen.isEmpty()
            || FileAnswers::refuse(model, device, FileAnswers::Needs::Device, FileAnswers::deviceChangedForFile()))
            return;
        // The chosen path is used as it stands, with no name joined to it as in the folder branch.
        model->downloadWithProgress(file, chosen.first(), device);
    });
}
