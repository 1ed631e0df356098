#pragma once

#include "AppModel.h"

#include <memory>

// Device folders and files: the folder listing, the file operations (new
// folder, rename, delete, push and pull, with and without progress) and the
// batch download of search results.
//
// Every device path in a shell line is one quoted word (AndroidPaths::quote) and
// absolute; names come from AndroidPaths::child. An entry whose name is not
// valid UTF-8 is refused (DeviceFile::exact). Pulls land in a private folder
// beside their destination and are moved into place once complete
// (LocalDestination), so a failed, cancelled or replaced download leaves nothing
// under the real name and never replaces what the user did not agree to.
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

private:
    struct Batch;
    enum class Command { MakeDirectory, Rename, Delete };

    // Builds the command (a refused name or path throws before anything runs),
    // runs it, shows its output and re-reads the folder.
    QCoro::Task<void> shellOperation(Command command, QString name, DeviceFile file, QString folder, QString serial);
    QCoro::Task<void> uploadOperation(QString local, QString folder, QString serial);
    QCoro::Task<void> downloadOperation(DeviceFile file, QString destination, QString serial);
    // The reason an upload of `name` into the listed folder must not go ahead.
    std::optional<QString> uploadBlocker(const QString &name) const;
    // The adb path when transfers may start for `serial`; none otherwise.
    std::optional<QString> transferAdb(const QString &serial) const;
    void nextInBatch(std::shared_ptr<Batch> batch);
    void publishBatch(const Batch &batch);

    AppModel &m_model;
    std::shared_ptr<Batch> m_batch;
};
