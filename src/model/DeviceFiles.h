#pragma once

#include "AppModel.h"
#include "TransferJob.h"

#include <exception>
#include <memory>

namespace LocalDestination {
class Staging;
}

// Device folders and files: the folder listing, the file operations (new
// folder, rename, delete, push and pull, with and without progress) and the
// batch download of search results.
//
// Every device path in a shell line is one quoted word (AndroidPaths::quote) and
// absolute; names come from AndroidPaths::child. An entry whose name is not
// valid UTF-8 is refused (DeviceFile::exact). Pulls land in a private folder
// beside their destination and are moved into place once complete
// (LocalDestination), so a failed, cancelled or replaced download leaves nothing
// under the real name and never replaces what the user did not agree to. Pushes
// land under a fresh hidden name in the target's folder and are moved over the
// target only once complete, so an interrupted overwrite keeps the original.
class DeviceFiles
{
public:
    static constexpr qint64 listingLimit = 64 * 1024 * 1024;

    explicit DeviceFiles(AppModel &model);
    ~DeviceFiles();

    QCoro::Task<void> readFiles(QString path, QString serial);
    void loadFiles(std::optional<QString> path);
    void makeDirectory(const QString &name);
    void renameFile(const DeviceFile &file, const QString &name);
    void deleteFile(const DeviceFile &file);
    void upload(const QString &localFile);
    void download(const DeviceFile &file, const QString &destination);
    void uploadWithProgress(const QString &localFile);
    void downloadWithProgress(const DeviceFile &file, const QString &destination, std::optional<QString> serial);
    void downloadAll(const QList<DeviceFile> &files, const QString &folder, const QString &serial);
    void cancelTransfer();

    // The entries of `folder` (normalised) on `serial`: one adb run of the
    // listing script, at most listingLimit bytes, parsed on a worker thread.
    // Recorded in the audit log when `audited`. Throws ADBError.
    static QCoro::Task<QList<DeviceFile>> listFolder(AppModel &model, QString serial, QString folder,
                                                      CancelToken cancel, bool audited);

    static QString listingTooLargeMessage();
    static QString uploadOntoFolderMessage();
    // The reason an upload of `name` into the folder listed as `files` must not
    // go ahead: a folder or link of that name (a push would go inside it or
    // through it).
    static std::optional<QString> uploadBlocker(const QList<DeviceFile> &files, const QString &name);

private:
    struct Batch;
    // A push that lands under `temporary` and is moved over `target` once complete.
    struct Upload {
        QString serial;
        QString folder;
        QString name;
        QString target;
        QString temporary;
    };
    // A pull into a private folder, moved to `path` once complete.
    struct Download {
        std::shared_ptr<LocalDestination::Staging> staging;
        QString serial;
        QString name;
        QString pulled;
        QString path;
        bool replace = false;
    };
    enum class Command { MakeDirectory, Rename, Delete };

    // Builds the command (a refused name or path throws before anything runs),
    // runs it, shows its output and re-reads the folder.
    QCoro::Task<void> shellOperation(Command command, QString name, DeviceFile file, QString folder, QString serial);
    QCoro::Task<void> uploadOperation(QString local, QString folder, QString serial);
    QCoro::Task<void> downloadOperation(DeviceFile file, QString destination, QString serial);
    // The ends of the transfers with progress: the upload moved into place or
    // its temporary file removed, the private folder of a download removed off
    // the GUI thread, then the outcome told.
    QCoro::Task<void> finishUpload(TransferOutcome outcome, Upload upload);
    QCoro::Task<void> finishDownload(TransferOutcome outcome, Download download);
    QCoro::Task<void> finishInBatch(TransferOutcome outcome, std::shared_ptr<Batch> batch, Download download);
    // The one quoted shell line that moves a complete upload over its target;
    // throws when it could not.
    QCoro::Task<void> placeUpload(QString serial, QString temporary, QString target);
    QCoro::Task<void> discardUpload(QString serial, QString temporary);
    // Why a transfer failed (TransferProgress::failure), once the device list
    // has been read again to tell whether the device is still there.
    QCoro::Task<Message> failureText(TransferOutcome outcome, QString serial);
    // The same for a titled push or pull that threw: always throws.
    QCoro::Task<void> throwTransferFailure(std::exception_ptr failure, QString serial);
    // The adb path when transfers may start for `serial`; none otherwise.
    std::optional<QString> transferAdb(const QString &serial) const;
    void nextInBatch(std::shared_ptr<Batch> batch);
    void publishBatch(const Batch &batch);

    AppModel &m_model;
    std::shared_ptr<Batch> m_batch;
};
