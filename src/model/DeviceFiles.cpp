#include "DeviceFiles.h"

#include "ADBError.h"
#include "AndroidPaths.h"
#include "AppLanguage.h"
#include "CommandAuditor.h"
#include "LocalDestination.h"
#include "TransferJob.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

constexpr double oneShotTimeout = 30.0;
constexpr double transferTimeout = 300.0;

// The output lines of transfers, in the interface language: our template
// translated, then the names and paths put in as they are.
QString uploaded(const QString &name, const QString &folder)
{
    return LFill(QStringLiteral("Uploaded {0} to {1}"), {name, folder});
}

QString uploadCancelled(const QString &name)
{
    return LFill(QStringLiteral("Upload cancelled: {0}"), {name});
}

QString downloaded(const QString &name, const QString &path)
{
    return LFill(QStringLiteral("Downloaded {0} to {1}"), {name, path});
}

QString downloadCancelled(const QString &name)
{
    return LFill(QStringLiteral("Download cancelled: {0}"), {name});
}

// A batch line for a file that did not arrive: its name, then why.
QString notDownloaded(const QString &name, const Message &reason)
{
    return name + QStringLiteral(": ") + reason.shown();
}

QString absolute(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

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

// Moves a completed pull from its private folder to `folder`/`name`, or to the
// first of "name (2)", "name (3)"… that nothing occupies.
QString placeUnique(const QString &pulled, const QString &folder, const QString &name)
{
    for (int number = 1; number < 10000; ++number) {
        const QString candidate = folder + QLatin1Char('/')
            + (number == 1 ? name : LocalDestination::numbered(name, number));
        if (LocalDestination::move(pulled, candidate, false))
            return candidate;
    }
    throw ADBError(LocalDestination::existsMessage());
}

}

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
    const QStringList processArguments = QStringList{QStringLiteral("-s"), serial} + arguments;
    const QDateTime startedAt = QDateTime::currentDateTime();
    QByteArray bytes;
    std::exception_ptr failure;
    try {
        bytes = co_await model.engine().run(adb, processArguments, std::nullopt, ADBEngine::defaultTimeout,
                                            listingLimit, cancel);
    } catch (const ADBError &error) {
        // The engine's own text speaks of APKs.
        failure = error.kind() == ADBError::Kind::TooLarge
            ? std::make_exception_ptr(ADBError(listingTooLargeMessage(), ADBError::Kind::TooLarge))
            : std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        throw ADBError::cancelled();
    if (audited)
        model.auditor()->record(arguments, serial, failure ? 1 : 0, startedAt, QDateTime::currentDateTime());
    if (failure)
        std::rethrow_exception(failure);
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
    const QString folder = path.value_or(m_model.filesPath());
    m_model.perform(QStringLiteral("Read Directory"), [this, folder, serial] { return readFiles(folder, serial); });
}

// --- One-shot operations -----------------------------------------------------------

void DeviceFiles::makeDirectory(const QString &name)
{
    if (!m_model.selected())
        return;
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

QCoro::Task<void> DeviceFiles::shellOperation(Command command, QString name, DeviceFile file, QString folder,
                                              QString serial)
{
    QPointer<AppModel> self(&m_model);
    if (command != Command::MakeDirectory && !file.exact)
        throw ADBError(DeviceFile::inexactMessage());
    QString script;
    switch (command) {
    case Command::MakeDirectory:
        script = QStringLiteral("mkdir ") + AndroidPaths::quote(AndroidPaths::child(name, folder));
        break;
    case Command::Rename: {
        const QString target = AndroidPaths::quote(AndroidPaths::child(name, folder));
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
    co_await readFiles(folder, serial);
}

std::optional<QString> DeviceFiles::uploadBlocker(const QString &name) const
{
    for (const DeviceFile &entry : m_model.files()) {
        if ((entry.directory || entry.symbolicLink) && entry.name() == name)
            return uploadOntoFolderMessage();
    }
    return std::nullopt;
}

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
    if (m_model.filesPath() == folder) {
        if (const auto blocker = uploadBlocker(name))
            throw ADBError(*blocker);
    }
    const QStringList arguments{QStringLiteral("push"), local, target};
    const QString result = co_await m_model.text(arguments, serial, std::nullopt, transferTimeout);
    if (!self)
        co_return;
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
    AndroidPaths::child(target.fileName(), QStringLiteral("/"));
    // Removed, with whatever a failed pull left in it, when this operation ends.
    const auto staging = std::make_shared<LocalDestination::Staging>(target.absolutePath());
    const QString pulled = staging->filePath(target.fileName());
    const QStringList arguments{QStringLiteral("pull"), file.path, pulled};
    const QString result = co_await m_model.text(arguments, serial, std::nullopt, transferTimeout);
    if (!self)
        co_return;
    if (!LocalDestination::move(pulled, destination, !file.directory))
        throw ADBError(LocalDestination::existsMessage());
    m_model.setOutput(result);
    m_model.reveal(destination);
}

// --- Transfers with progress -------------------------------------------------------

std::optional<QString> DeviceFiles::transferAdb(const QString &serial) const
{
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
    if (const auto blocker = uploadBlocker(name)) {
        m_model.setError(*blocker);
        return;
    }
    QString target;
    try {
        target = AndroidPaths::child(name, folder);
    } catch (const ADBError &) {
        target = folder;
    }
    QPointer<AppModel> self(&m_model);
    const QStringList arguments{QStringLiteral("-s"), serial, QStringLiteral("push"), local, target};
    m_model.transfer()->start(*adb, arguments, name, QStringLiteral("Upload"),
                              [this, self, name, folder](const TransferOutcome &outcome) {
        if (!self)
            return;
        switch (outcome.kind) {
        case TransferOutcome::Kind::Finished:
            m_model.setOutput(uploaded(name, folder));
            if (m_model.selected()) {
                const QString serial = *m_model.selected();
                const QString current = m_model.filesPath();
                m_model.perform(QStringLiteral("Read Directory"),
                                [this, current, serial] { return readFiles(current, serial); });
            }
            break;
        case TransferOutcome::Kind::Cancelled:
            m_model.setOutput(uploadCancelled(name));
            break;
        case TransferOutcome::Kind::Failed:
            m_model.setError(outcome.message);
            break;
        }
    });
}

void DeviceFiles::downloadWithProgress(const DeviceFile &file, const QString &destination,
                                       std::optional<QString> serial)
{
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
    const QString path = target.absoluteFilePath();
    if (!AndroidPaths::validName(target.fileName())) {
        m_model.setError(AndroidPaths::nameMessage());
        return;
    }
    std::shared_ptr<LocalDestination::Staging> staging;
    try {
        staging = std::make_shared<LocalDestination::Staging>(target.absolutePath());
    } catch (const ADBError &error) {
        m_model.setError(error.text());
        return;
    }
    const QString pulled = staging->filePath(target.fileName());
    const QString name = file.name();
    // A file replaces what is there: the save panel asked the user.
    const bool replace = !file.directory;
    QPointer<AppModel> self(&m_model);
    const QStringList arguments{QStringLiteral("-s"), *serial, QStringLiteral("pull"), file.path, pulled};
    m_model.transfer()->start(*adb, arguments, name, QStringLiteral("Download"),
                              [this, self, staging, pulled, path, name, replace](const TransferOutcome &outcome) {
        if (!self)
            return;
        switch (outcome.kind) {
        case TransferOutcome::Kind::Finished:
            try {
                if (!LocalDestination::move(pulled, path, replace))
                    throw ADBError(LocalDestination::existsMessage());
            } catch (const ADBError &error) {
                m_model.setError(error.text());
                return;
            }
            m_model.setOutput(downloaded(name, path));
            m_model.reveal(path);
            break;
        case TransferOutcome::Kind::Cancelled:
            m_model.setOutput(downloadCancelled(name));
            break;
        case TransferOutcome::Kind::Failed:
            m_model.setError(outcome.message);
            break;
        }
    });
}

void DeviceFiles::cancelTransfer()
{
    m_model.transfer()->cancel();
}

// --- Download All --------------------------------------------------------------------

void DeviceFiles::downloadAll(const QList<DeviceFile> &files, const QString &folder, const QString &serial)
{
    if (!transferAdb(serial))
        return;
    auto batch = std::make_shared<Batch>();
    for (const DeviceFile &file : files) {
        if (!file.directory && !file.symbolicLink)
            batch->pending.append(file);
    }
    if (batch->pending.isEmpty())
        return;
    batch->folder = QDir::cleanPath(absolute(folder));
    batch->serial = serial;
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

void DeviceFiles::nextInBatch(std::shared_ptr<Batch> batch)
{
    QPointer<AppModel> self(&m_model);
    while (m_batch == batch && !batch->pending.isEmpty()) {
        const DeviceFile file = batch->pending.takeFirst();
        const QString name = file.name();
        try {
            // Refuses names that would not stay in the folder before anything runs.
            LocalDestination::child(batch->folder, file);
            const QString adb = m_model.adbPath();
            const auto staging = std::make_shared<LocalDestination::Staging>(batch->folder);
            const QString pulled = staging->filePath(name);
            const QStringList arguments{QStringLiteral("-s"), batch->serial, QStringLiteral("pull"), file.path,
                                        pulled};
            m_model.transfer()->start(adb, arguments, name, QStringLiteral("Download"),
                                      [this, self, batch, staging, pulled, name](const TransferOutcome &outcome) {
                if (!self)
                    return;
                if (outcome.kind == TransferOutcome::Kind::Cancelled) {
                    batch->lines << downloadCancelled(name);
                    for (const DeviceFile &rest : std::as_const(batch->pending))
                        batch->lines << downloadCancelled(rest.name());
                    batch->pending.clear();
                    publishBatch(*batch);
                    if (m_batch == batch)
                        m_batch.reset();
                    return;
                }
                if (outcome.kind == TransferOutcome::Kind::Failed) {
                    batch->lines << notDownloaded(name, outcome.message);
                } else {
                    try {
                        const QString placed = placeUnique(pulled, batch->folder, name);
                        batch->lines << downloaded(name, placed);
                    } catch (const ADBError &error) {
                        batch->lines << notDownloaded(name, error.text());
                    }
                }
                publishBatch(*batch);
                nextInBatch(batch);
            });
            return;
        } catch (const ADBError &error) {
            batch->lines << notDownloaded(name, error.text());
            publishBatch(*batch);
        }
    }
    if (m_batch == batch)
        m_batch.reset();
}
