/*
 * Lists, changes and transfers files on the selected device. Short operations, and the plain
 * upload and download, run through the model's perform() and so under its busy gate; transfers
 * with progress go to the model's transfer object instead and end in a callback. In both ways a
 * file first goes to a temporary place and is moved to its real name only after the whole transfer
 * has succeeded, and the temporary copy is removed on failure or cancellation. Download All
 * repeats this for one file at a time, with m_batch marking the batch that may continue.
 */
#include "DeviceFiles.h"

#include "ADBError.h"
#include "AndroidPaths.h"
#include "AppLanguage.h"
#include "CommandAuditor.h"
#include "LocalDestination.h"
#include "ShownName.h"
#include "TransferJob.h"
#include "TransferProgress.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

// For single shell lines, including those that place or discard an upload. The longer limit below
// is for a whole push or pull under perform().
constexpr double oneShotTimeout = 30.0;
constexpr double transferTimeout = 300.0;

// The output lines of transfers, in the interface language: our template
// translated, then the names and paths put in as shown names (their bidi
// controls visible, isolated from our words).
QString uploaded(const QString &name, const QString &folder)
{
    return LFill(QStringLiteral("Uploaded {0} to {1}"), {ShownName::isolated(name), ShownName::isolated(folder)});
}

QString uploadCancelled(const QString &name)
{
    return LFill(QStringLiteral("Upload cancelled: {0}"), {ShownName::isolated(name)});
}

QString downloaded(const QString &name, const QString &path)
{
    return LFill(QStringLiteral("Downloaded {0} to {1}"), {ShownName::isolated(name), ShownName::isolated(path)});
}

QString downloadCancelled(const QString &name)
{
    return LFill(QStringLiteral("Download cancelled: {0}"), {ShownName::isolated(name)});
}

// A batch line for a file that did not arrive: its name, then why.
QString notDownloaded(const QString &name, const Message &reason)
{
    return ShownName::isolated(name) + QStringLiteral(": ") + reason.shown();
}

// Where an upload lands until it is complete: a fresh hidden name in the same
// folder, so that the file it replaces stays whole until the move.
QString uploadTemporary(const QString &folder)
{
    // Sixteen hex digits of a random UUID keep uploads that run side by side from sharing a
    // temporary file.
    return AndroidPaths::child(QStringLiteral(".nerav-upload-")
                                   + QUuid::createUuid().toString(QUuid::Id128).left(16),
                               folder);
}

// What the device prints when a folder or link took the upload's name meanwhile.
const QString placeRefused = QStringLiteral("nerav-place-refused");

// One shell line that moves a complete upload over its target: never into or
// through a folder or link that has taken the name, which would keep the
// temporary file instead of replacing anything.
QString placeCommand(const QString &temporary, const QString &target)
{
    // Both paths are quoted, since they go into a shell line. A refusal still ends with status 0,
    // because echo is the last command, so placeUpload() has to recognise it by the printed word.
    // The link test is needed beside the folder test: a link to a file would pass the first one.
    const QString from = AndroidPaths::quote(temporary);
    const QString to = AndroidPaths::quote(target);
    return QStringLiteral("if [ -d ") + to + QStringLiteral(" ] || [ -L ") + to + QStringLiteral(" ]; then rm -f ")
        + from + QStringLiteral("; echo ") + placeRefused + QStringLiteral("; else mv -f ") + from
        + QLatin1Char(' ') + to + QStringLiteral("; fi");
}

QString absolute(const QString &path)
{
    // A relative path is fixed against the current folder now, before it is handed to another
    // process.
    return QFileInfo(path).absoluteFilePath();
}

// The result of parsing on a worker thread: the files, or the error as a plain value that
// listFolder() throws again on its own side.
struct ParsedListing {
    QList<DeviceFile> files;
    std::optional<ADBError> error;
};

ParsedListing parseListing(const QByteArray &bytes, const QString &folder)
{
    try {
        return {DeviceFile::parse(bytes, folder), std::nullopt};
    } catch (const ADBError &error) {
        return {{}, error};
    }
}

}

// The state of one Download All run, shared by the callbacks of its transfers. `pending` is used
// up from the front, and `lines` grows by one line for each finished, refused or cancelled file.
struct DeviceFiles::Batch {
    QList<DeviceFile> pending;
    QString folder;
    QString serial;
    QStringList lines;
};

DeviceFiles::DeviceFiles(AppModel &model) : m_model(model) {}

DeviceFiles::~DeviceFiles() = default;

QString DeviceFiles::listingTooLargeMessage()
{
    return QStringLiteral("The file list is larger than 64 MiB and was not read. Open a smaller folder.");
}

QString DeviceFiles::uploadOntoFolderMessage()
{
    return QStringLiteral("A folder or link with this name is already on the device. An upload would go inside it "
                          "or through it instead of replacing it. Rename or delete it first.");
}

// --- Listing -------------------------------------------------------------------------

QCoro::Task<QList<DeviceFile>> DeviceFiles::listFolder(AppModel &model, QString serial, QString folder,
                                                       CancelToken cancel, bool audited)
{
    QPointer<AppModel> self(&model);
    const QString command = AndroidPaths::listingCommand(folder);
    const QString adb = model.adbPath();
    const QStringList arguments{QStringLiteral("shell"), command};
    const QDateTime startedAt = QDateTime::currentDateTime();
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        // The engine is called directly, not through text(), because the parser needs the raw
        // bytes and the listing has its own size limit.
        const ADBEngine::Output output = co_await model.shell().run(adb, serial, arguments, std::nullopt,
                                                                    ADBEngine::defaultTimeout, listingLimit, cancel);
        bytes = output.result();
    } catch (const ADBError &error) {
        // The engine's own text speaks of APKs.
        failure = error.kind() == ADBError::Kind::TooLarge
            ? std::make_exception_ptr(ADBError(listingTooLargeMessage(), ADBError::Kind::TooLarge))
            : std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // The audit entry below needs the model, so a model destroyed during the wait ends the call as
    // a cancellation.
    if (!self)
        throw ADBError::cancelled();
    if (audited)
        model.auditor()->record(arguments, serial, failure ? 1 : 0, startedAt, QDateTime::currentDateTime());
    // Thrown only after the audit entry, so that a failed listing is logged too.
    if (failure)
        std::rethrow_exception(failure);
    // Parsing a long listing on a worker keeps the GUI thread free.
    const ParsedListing parsed = co_await QtConcurrent::run(parseListing, bytes, folder);
    if (parsed.error)
        throw *parsed.error;
    co_return parsed.files;
}

QCoro::Task<void> DeviceFiles::readFiles(QString path, QString serial)
{
    QPointer<AppModel> self(&m_model);
    const QString folder = AndroidPaths::directory(path);
    const QList<DeviceFile> files = co_await listFolder(m_model, serial, folder, m_model.lifetime(), false);
    // The user may have chosen another device during the wait. Its page must not show this
    // device's files, so the listing is dropped.
    if (!self || m_model.selected() != serial)
        co_return;
    m_model.setFilesPath(folder);
    m_model.setFiles(files);
}

void DeviceFiles::loadFiles(std::optional<QString> path)
{
    if (!m_model.selected())
        return;
    const QString serial = *m_model.selected();
    // No path means the folder now shown is read again.
    const QString folder = path.value_or(m_model.filesPath());
    m_model.perform(QStringLiteral("Read Directory"), [this, folder, serial] { return readFiles(folder, serial); });
}

// --- One-shot operations -----------------------------------------------------------

void DeviceFiles::makeDirectory(const QString &name)
{
    if (!m_model.selected())
        return;
    // Serial and folder are copied here because the operation starts later, when the selection or
    // the shown folder may have changed. The other operations below do the same.
    const QString serial = *m_model.selected();
    const QString folder = m_model.filesPath();
    m_model.perform(QStringLiteral("New Folder"), [this, name, folder, serial] {
        return shellOperation(Command::MakeDirectory, name, DeviceFile(), folder, serial);
    });
}

void DeviceFiles::renameFile(const DeviceFile &file, const QString &name)
{
    if (!m_model.selected())
        return;
    const QString serial = *m_model.selected();
    const QString folder = m_model.filesPath();
    m_model.perform(QStringLiteral("Rename"), [this, file, name, folder, serial] {
        return shellOperation(Command::Rename, name, file, folder, serial);
    });
}

void DeviceFiles::deleteFile(const DeviceFile &file)
{
    if (!m_model.selected())
        return;
    const QString serial = *m_model.selected();
    const QString folder = m_model.filesPath();
    m_model.perform(QStringLiteral("Delete File"), [this, file, folder, serial] {
        return shellOperation(Command::Delete, QString(), file, folder, serial);
    });
}

// Builds one shell line for the chosen command, runs it, shows its output and reads the folder
// again. `name` is unused for a deletion and `file` for a new folder; a failing command throws
// before the listing is touched.
QCoro::Task<void> DeviceFiles::shellOperation(Command command, QString name, DeviceFile file, QString folder,
                                              QString serial)
{
    QPointer<AppModel> self(&m_model);
    // An entry that is not exact is refused before any command is built from its path. A new
    // folder comes with an empty DeviceFile, so it is exempt.
    if (command != Command::MakeDirectory && !file.exact)
        throw ADBError(DeviceFile::inexactMessage());
    QString script;
    switch (command) {
    case Command::MakeDirectory:
        script = QStringLiteral("mkdir ") + AndroidPaths::quote(AndroidPaths::child(name, folder));
        break;
    case Command::Rename: {
        const QString target = AndroidPaths::quote(AndroidPaths::child(name, folder));
        // `-e` follows links and is false for one whose target is missing, hence the extra `-L`.
        // Without the test, mv would replace an existing file or move the entry into an existing
        // folder.
        script = QStringLiteral("if [ -e ") + target + QStringLiteral(" ] || [ -L ") + target
            + QStringLiteral(" ]; then echo 'The destination name already exists.' >&2; exit 1; fi; mv ")
            + AndroidPaths::quote(file.path) + QLatin1Char(' ') + target;
        break;
    }
    case Command::Delete:
        // A link is removed itself, never its target; nothing is removed recursively.
        script = (file.directory ? QStringLiteral("rmdir ") : QStringLiteral("rm ")) + AndroidPaths::quote(file.path);
        break;
    }
    const QStringList arguments{QStringLiteral("shell"), script};
    const QString result = co_await m_model.text(arguments, serial, std::nullopt, oneShotTimeout);
    if (!self)
        co_return;
    m_model.setOutput(result);
    // Reads the folder the command worked in, which also becomes the shown folder.
    co_await readFiles(folder, serial);
}

std::optional<QString> DeviceFiles::uploadBlocker(const QList<DeviceFile> &files, const QString &name)
{
    // Only folders and links block an upload. An ordinary file with the same name is meant to be
    // replaced.
    for (const DeviceFile &entry : files) {
        if ((entry.directory || entry.symbolicLink) && entry.name() == name)
            return uploadOntoFolderMessage();
    }
    return std::nullopt;
}

// --- Transfer ends -----------------------------------------------------------------

QCoro::Task<void> DeviceFiles::placeUpload(QString serial, QString temporary, QString target)
{
    const QStringList arguments{QStringLiteral("shell"), placeCommand(temporary, target)};
    // This step is left out of the audit log.
    const QString said =
        co_await m_model.text(arguments, serial, std::nullopt, oneShotTimeout, std::nullopt, AppModel::Audit::Unrecorded);
    // The comparison is exact, so it relies on the output arriving without echo's line end. A mv
    // that fails has already thrown by now.
    if (said == placeRefused)
        throw ADBError(uploadOntoFolderMessage());
}

QCoro::Task<void> DeviceFiles::discardUpload(QString serial, QString temporary)
{
    // A lost device keeps it: it is then listed as the hidden file it is.
    const QStringList arguments{QStringLiteral("shell"), QStringLiteral("rm -f ") + AndroidPaths::quote(temporary)};
    // This runs after a failure or a cancellation. Its own error is swallowed so that the user
    // gets to see the first one.
    try {
        co_await m_model.text(arguments, serial, std::nullopt, oneShotTimeout, std::nullopt,
                              AppModel::Audit::Unrecorded);
    } catch (const ADBError &) {
    }
}

QCoro::Task<Message> DeviceFiles::failureText(TransferOutcome outcome, QString serial)
{
    // adb did not run: its launch error says it all.
    if (!outcome.exitStatus)
        co_return outcome.message;
    // Whether the device is still there decides the wording, so it is asked before the message is
    // built.
    const bool lost = co_await m_model.deviceLost(serial);
    co_return TransferProgress::failure(outcome.output, *outcome.exitStatus, lost);
}

// Ends by throwing in every case. A cancellation, or an exception that is not an ADBError, goes on
// unchanged; any other ADBError gets a new text that takes a lost device into account but keeps
// its kind.
QCoro::Task<void> DeviceFiles::throwTransferFailure(std::exception_ptr failure, QString serial)
{
    std::optional<ADBError> error;
    try {
        // Throwing it again is the way to learn the type behind an exception_ptr. The wait for
        // deviceLost() comes after the handler because co_await is not allowed inside one.
        std::rethrow_exception(failure);
    } catch (const ADBError &caught) {
        if (caught.isCancellation())
            throw;
        error = caught;
    }
    const bool lost = co_await m_model.deviceLost(serial);
    throw ADBError(TransferProgress::failure(*error, lost), error->kind());
}

// --- One-shot push and pull -----------------------------------------------------------

void DeviceFiles::upload(const QString &localFile)
{
    if (!m_model.selected())
        return;
    const QString serial = *m_model.selected();
    const QString folder = m_model.filesPath();
    const QString local = absolute(localFile);
    m_model.perform(QStringLiteral("Upload File"),
                    [this, local, folder, serial] { return uploadOperation(local, folder, serial); });
}

QCoro::Task<void> DeviceFiles::uploadOperation(QString local, QString folder, QString serial)
{
    QPointer<AppModel> self(&m_model);
    const QString name = QFileInfo(local).fileName();
    const QString target = AndroidPaths::child(name, folder);
    // The list in memory says something about the target only while that same folder is shown. For
    // other folders the check in placeCommand() on the device is the one that counts.
    if (m_model.filesPath() == folder) {
        if (const auto blocker = uploadBlocker(m_model.files(), name))
            throw ADBError(*blocker);
    }
    const QString temporary = uploadTemporary(folder);
    const QStringList arguments{QStringLiteral("push"), local, temporary};
    QString result;
    std::exception_ptr failure;
    try {
        // Push and placement share one try block, so that a failure in either leads to the same
        // clean-up. Until the placement, the file under the real name is untouched.
        result = co_await m_model.text(arguments, serial, std::nullopt, transferTimeout);
        if (self)
            co_await placeUpload(serial, temporary, target);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // After a refused placement the temporary file is already gone; `rm -f` accepts that.
        co_await discardUpload(serial, temporary);
        if (self)
            co_await throwTransferFailure(failure, serial);
        // Reached only when the model has gone, since throwTransferFailure() never returns
        // normally.
        co_return;
    }
    m_model.setOutput(result);
    co_await readFiles(folder, serial);
}

void DeviceFiles::download(const DeviceFile &file, const QString &destination)
{
    if (!m_model.selected())
        return;
    const QString serial = *m_model.selected();
    const QString target = absolute(destination);
    m_model.perform(QStringLiteral("Download File"),
                    [this, file, target, serial] { return downloadOperation(file, target, serial); });
}

QCoro::Task<void> DeviceFiles::downloadOperation(DeviceFile file, QString destination, QString serial)
{
    QPointer<AppModel> self(&m_model);
    if (!file.exact)
        throw ADBError(DeviceFile::inexactMessage());
    const QFileInfo target(destination);
    // The result is not used: the call is here to throw when the file name is not acceptable.
    AndroidPaths::child(target.fileName(), QStringLiteral("/"));
    // The staging area is made from the destination's folder. The pull writes there, so a broken
    // one never touches the destination itself.
    LocalDestination::Staging staging(target.absolutePath());
    const QString pulled = staging.filePath(target.fileName());
    const QStringList arguments{QStringLiteral("pull"), file.path, pulled};
    QString result;
    std::exception_ptr failure;
    bool placed = false;
    try {
        result = co_await m_model.text(arguments, serial, std::nullopt, transferTimeout);
        // `self` is tested first, so nothing is moved once the model is gone. The last argument
        // allows replacing for a file but not for a folder; false as a result means that something
        // is in the way.
        placed = self && LocalDestination::move(pulled, destination, !file.directory);
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever a failed pull left goes before the operation ends, off the GUI thread.
    co_await staging.remove();
    if (!self)
        co_return;
    if (failure) {
        co_await throwTransferFailure(failure, serial);
        co_return;
    }
    // Thrown only after the staging area has been removed, so the pulled copy does not stay
    // behind.
    if (!placed)
        throw ADBError(LocalDestination::existsMessage());
    m_model.setOutput(result);
    m_model.reveal(destination);
}

// --- Transfers with progress -------------------------------------------------------

std::optional<QString> DeviceFiles::transferAdb(const QString &serial) const
{
    // Transfers with progress do not pass through perform(), so the risk answer and the state of
    // the device are checked here. None means that the transfer must not start, and the callers
    // then return without a message.
    if (!m_model.riskAccepted())
        return std::nullopt;
    const auto &devices = m_model.devices();
    const bool ready = std::any_of(devices.cbegin(), devices.cend(),
                                   [&](const Device &device) { return device.id == serial && device.ready(); });
    if (!ready)
        return std::nullopt;
    try {
        return m_model.adbPath();
    } catch (const ADBError &) {
        return std::nullopt;
    }
}

void DeviceFiles::uploadWithProgress(const QString &localFile)
{
    if (!m_model.selected())
        return;
    const QString serial = *m_model.selected();
    const auto adb = transferAdb(serial);
    if (!adb)
        return;
    const QString folder = m_model.filesPath();
    const QString local = absolute(localFile);
    const QString name = QFileInfo(local).fileName();
    // This check spares a long transfer that could not be placed. The shown list may be out of
    // date, so the device checks again at the end.
    if (const auto blocker = uploadBlocker(m_model.files(), name)) {
        m_model.setError(*blocker);
        return;
    }
    Upload upload{serial, folder, name, {}, {}};
    try {
        // Filled in inside the try block because a name that does not fit in the folder is refused
        // with an exception.
        upload.target = AndroidPaths::child(name, folder);
        upload.temporary = uploadTemporary(folder);
    } catch (const ADBError &error) {
        m_model.setError(error.text());
        return;
    }
    QPointer<AppModel> self(&m_model);
    // The transfer object gets the complete adb arguments, so "-s" and the serial are part of
    // them, unlike in the calls to text().
    const QStringList arguments{QStringLiteral("-s"), serial, QStringLiteral("push"), local, upload.temporary};
    // `upload` is captured by value: the callback runs long after this function has returned.
    m_model.transfer()->start(*adb, arguments, name, QStringLiteral("Upload"),
                              [this, self, upload](const TransferOutcome &outcome) {
        if (self)
            finishUpload(outcome, upload);
    });
}

// Completes an upload whose push has ended. A finished push is placed under its real name, a
// failed one gets its message, and everything except a placed file is discarded before the user is
// told.
QCoro::Task<void> DeviceFiles::finishUpload(TransferOutcome outcome, Upload upload)
{
    QPointer<AppModel> self(&m_model);
    std::optional<Message> failure;
    if (outcome.kind == TransferOutcome::Kind::Finished) {
        try {
            co_await placeUpload(upload.serial, upload.temporary, upload.target);
        } catch (const ADBError &error) {
            failure = error.text();
        }
    } else if (outcome.kind == TransferOutcome::Kind::Failed) {
        failure = co_await failureText(outcome, upload.serial);
    }
    if (!self)
        co_return;
    // Covers a cancelled push, a failed push and a finished push whose placement failed.
    if (outcome.kind != TransferOutcome::Kind::Finished || failure)
        co_await discardUpload(upload.serial, upload.temporary);
    if (!self)
        co_return;
    if (failure) {
        m_model.setError(*failure);
        co_return;
    }
    if (outcome.kind == TransferOutcome::Kind::Cancelled) {
        m_model.setOutput(uploadCancelled(upload.name));
        co_return;
    }
    m_model.setOutput(uploaded(upload.name, upload.folder));
    // The folder read again is the one shown now, which may differ from the upload's after a long
    // transfer. If another operation holds the gate, perform() does nothing and the list stays as
    // it is.
    if (m_model.selected()) {
        const QString serial = *m_model.selected();
        const QString current = m_model.filesPath();
        m_model.perform(QStringLiteral("Read Directory"), [this, current, serial] { return readFiles(current, serial); });
    }
}

void DeviceFiles::downloadWithProgress(const DeviceFile &file, const QString &destination,
                                       std::optional<QString> serial)
{
    // The caller may name the device, for files that do not belong to the selected one.
    if (!serial)
        serial = m_model.selected();
    if (!serial)
        return;
    const auto adb = transferAdb(*serial);
    if (!adb)
        return;
    if (!file.exact) {
        m_model.setError(DeviceFile::inexactMessage());
        return;
    }
    const QFileInfo target(destination);
    // Checked before the staging area is made, so that a bad name leaves nothing on the disk.
    if (!AndroidPaths::validName(target.fileName())) {
        m_model.setError(AndroidPaths::nameMessage());
        return;
    }
    Download download;
    try {
        // Held by a shared pointer because Download is copied into the callback and again into
        // finishDownload(); all the copies refer to one staging area.
        download.staging = std::make_shared<LocalDestination::Staging>(target.absolutePath());
    } catch (const ADBError &error) {
        m_model.setError(error.text());
        return;
    }
    download.serial = *serial;
    download.name = file.name();
    download.pulled = download.staging->filePath(target.fileName());
    download.path = target.absoluteFilePath();
    // A file replaces what is there: the save panel asked the user.
    download.replace = !file.directory;
    QPointer<AppModel> self(&m_model);
    const QStringList arguments{QStringLiteral("-s"), *serial, QStringLiteral("pull"), file.path, download.pulled};
    // The callback tests the model before it uses `this`, as the transfer may outlast both.
    m_model.transfer()->start(*adb, arguments, download.name, QStringLiteral("Download"),
                              [this, self, download](const TransferOutcome &outcome) {
        if (self)
            finishDownload(outcome, download);
    });
}

QCoro::Task<void> DeviceFiles::finishDownload(TransferOutcome outcome, Download download)
{
    QPointer<AppModel> self(&m_model);
    std::optional<Message> failure;
    if (outcome.kind == TransferOutcome::Kind::Finished) {
        try {
            // A destination that may not be replaced is reported by a false result, not an
            // exception. Throwing here brings both kinds of failure to the same handler.
            if (!LocalDestination::move(download.pulled, download.path, download.replace))
                throw ADBError(LocalDestination::existsMessage());
        } catch (const ADBError &error) {
            failure = error.text();
        }
    } else if (outcome.kind == TransferOutcome::Kind::Failed) {
        failure = co_await failureText(outcome, download.serial);
    }
    // A cancelled folder may hold thousands of files: removed off the GUI
    // thread, and the download ends once they are gone.
    co_await download.staging->remove();
    if (!self)
        co_return;
    if (failure) {
        m_model.setError(*failure);
    } else if (outcome.kind == TransferOutcome::Kind::Cancelled) {
        m_model.setOutput(downloadCancelled(download.name));
    } else {
        m_model.setOutput(downloaded(download.name, download.path));
        m_model.reveal(download.path);
    }
}

void DeviceFiles::cancelTransfer()
{
    m_model.transfer()->cancel();
}

// --- Download All --------------------------------------------------------------------

void DeviceFiles::downloadAll(const QList<DeviceFile> &files, const QString &folder, const QString &serial)
{
    // Checked once for the whole batch. The adb path itself is read again for each file in
    // nextInBatch().
    if (!transferAdb(serial))
        return;
    auto batch = std::make_shared<Batch>();
    for (const DeviceFile &file : files) {
        // Folders and links are left out without a line in the output. If nothing else remains, no
        // batch starts.
        if (!file.directory && !file.symbolicLink)
            batch->pending.append(file);
    }
    if (batch->pending.isEmpty())
        return;
    batch->folder = QDir::cleanPath(absolute(folder));
    batch->serial = serial;
    // Replaces a batch that may still be running. When the callback of the old one arrives, it
    // finds another batch here, publishes nothing and starts no further file.
    m_batch = batch;
    m_model.setOutput(QString());
    nextInBatch(batch);
}

void DeviceFiles::publishBatch(const Batch &batch)
{
    // A batch that a newer one replaced keeps its lines to itself.
    if (!m_batch || m_batch.get() == &batch)
        m_model.setOutput(batch.lines.join(QLatin1Char('\n')));
}

// Starts the next file that can be started and returns; finishInBatch() calls it again, so a batch
// has one pull under way at a time. The loop goes round only for files refused before their
// transfer began. With three files and a bad second name, the end of the first writes the line for
// the second and starts the third.
void DeviceFiles::nextInBatch(std::shared_ptr<Batch> batch)
{
    QPointer<AppModel> self(&m_model);
    while (m_batch == batch && !batch->pending.isEmpty()) {
        const DeviceFile file = batch->pending.takeFirst();
        try {
            // Refuses names that would not stay in the folder before anything runs.
            LocalDestination::child(batch->folder, file);
            const QString adb = m_model.adbPath();
            Download download;
            // Each file gets its own staging area in the batch folder, removed before the next
            // pull starts.
            download.staging = std::make_shared<LocalDestination::Staging>(batch->folder);
            download.serial = batch->serial;
            download.name = file.name();
            download.pulled = download.staging->filePath(download.name);
            const QStringList arguments{QStringLiteral("-s"), batch->serial, QStringLiteral("pull"), file.path,
                                        download.pulled};
            m_model.transfer()->start(adb, arguments, download.name, QStringLiteral("Download"),
                                      [this, self, batch, download](const TransferOutcome &outcome) {
                if (self)
                    finishInBatch(outcome, batch, download);
            });
            // The rest of the batch now waits for the callback.
            return;
        } catch (const ADBError &error) {
            batch->lines << notDownloaded(file.name(), error.text());
            publishBatch(*batch);
        }
    }
    // Reached when no file is left or a newer batch has taken over. The test keeps an old batch
    // from clearing the newer one.
    if (m_batch == batch)
        m_batch.reset();
}

// Ends one file of a batch: places it or words its failure, removes its staging area, adds its
// line and goes on to the next. One failed file does not stop the others, but a cancellation ends
// the whole batch.
QCoro::Task<void> DeviceFiles::finishInBatch(TransferOutcome outcome, std::shared_ptr<Batch> batch, Download download)
{
    QPointer<AppModel> self(&m_model);
    QString line;
    if (outcome.kind == TransferOutcome::Kind::Failed) {
        const Message failure = co_await failureText(outcome, batch->serial);
        line = notDownloaded(download.name, failure);
    } else if (outcome.kind == TransferOutcome::Kind::Finished) {
        try {
            // The batch asks no question about existing files, so the line shows the path that
            // moveUnique() returns, not one built from folder and name.
            line = downloaded(download.name, LocalDestination::moveUnique(download.pulled, batch->folder, download.name));
        } catch (const ADBError &error) {
            line = notDownloaded(download.name, error.text());
        }
    }
    co_await download.staging->remove();
    if (!self)
        co_return;
    if (outcome.kind == TransferOutcome::Kind::Cancelled) {
        batch->lines << downloadCancelled(download.name);
        // The files still waiting are listed as cancelled too. With five files and a cancellation
        // during the second, the output has the line of the first and four cancelled ones.
        for (const DeviceFile &rest : std::as_const(batch->pending))
            batch->lines << downloadCancelled(rest.name());
        batch->pending.clear();
        // Published while this batch is still the current one; only then is m_batch cleared.
        publishBatch(*batch);
        if (m_batch == batch)
            m_batch.reset();
        co_return;
    }
    batch->lines << line;
    publishBatch(*batch);
    // Called after the line is published, so the lines stay in the order of the files.
    nextInBatch(batch);
}
