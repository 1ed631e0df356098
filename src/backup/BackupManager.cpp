#include "BackupManager.h"

#include "ADBError.h"
#include "AndroidPaths.h"
#include "AppSettings.h"
#include "BackupFiles.h"
#include "StoredJson.h"
#include "TransferProgress.h"
#include "TreeRemover.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

const QString backingUp = QStringLiteral("Backing up");
const QString refused = QStringLiteral("Connect the configured device before backing up.");

// adb's words about one folder that failed. They name the hidden working folder
// (adb was told to copy into it); the line made of them names the folder the user
// will find, which is known only at the end of the run.
struct FolderFailure {
    QString folder;
    QString said;
};

// The end of adb's text that a failure line shows: the last `limit` characters,
// never starting inside a surrogate pair, and reaching back to the start of a
// mention of the working folder they would cut, so that the line names a whole
// folder of the user's.
QString tail(const QString &text, qsizetype limit, const QString &working)
{
    if (text.size() <= limit)
        return text;
    qsizetype from = text.size() - limit;
    const qsizetype mention = working.isEmpty() ? -1 : text.lastIndexOf(working, from);
    if (mention >= 0 && mention + working.size() > from)
        from = mention;
    else if (text.at(from).isLowSurrogate())
        ++from;
    return text.mid(from);
}

// The last path component of a validated device folder (it has at least two).
QString lastComponent(const QString &folder)
{
    return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

QByteArray encodeList(const auto &list)
{
    QJsonArray array;
    for (const auto &element : list)
        array.append(element.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

BackupManager::BackupManager(BackupHost *host, QSettings *store, QObject *parent)
    : QObject(parent), m_host(host), m_store(store), m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    setMessage(QStringLiteral("No backup running"));
    // Element by element: a damaged entry costs only itself, and a second profile
    // for a serial already read is such an entry.
    QSet<QString> serials;
    const auto profile = [&serials](const QJsonValue &value) -> std::optional<BackupProfile> {
        auto read = BackupProfile::fromJson(value);
        if (!read || serials.contains(read->serial))
            return std::nullopt;
        serials.insert(read->serial);
        return read;
    };
    m_profiles = StoredJson::readList(this->store().value(QLatin1String(profilesKey)), profile);
    m_history = StoredJson::readList(this->store().value(QLatin1String(historyKey)), BackupRecord::fromJson,
                                     historyLimit);

    m_passTimer.setSingleShot(true);
    connect(&m_passTimer, &QTimer::timeout, this, [this] { monitorPass(m_generation); });
}

BackupManager::~BackupManager()
{
    // The end of the process: the run cannot finish, so its child is stopped and
    // what it copied so far does not stay behind as a working folder (unless the
    // snapshot is being completed at this moment).
    if (m_task)
        m_task->cancel();
    if (m_working && !m_finishing)
        TreeRemover::remove(*m_working);
}

QSettings &BackupManager::store() const
{
    return m_store ? *m_store : AppSettings::store();
}

qsizetype BackupManager::storedIndex(const QString &serial) const
{
    for (qsizetype i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles.at(i).serial == serial)
            return i;
    }
    return -1;
}

bool BackupManager::hasAutomaticProfile() const
{
    return std::any_of(m_profiles.cbegin(), m_profiles.cend(),
                       [](const BackupProfile &profile) { return profile.onUSB || profile.intervalHours > 0; });
}

void BackupManager::persist()
{
    store().setValue(QLatin1String(profilesKey), encodeList(m_profiles));
    store().setValue(QLatin1String(historyKey), encodeList(m_history));
    if (AppSettings::save(store()))
        m_unsavedFile.reset();
    else
        m_unsavedFile = store().fileName();
}

void BackupManager::record(const BackupRecord &entry)
{
    BackupRecordList list = m_history;
    list.prepend(entry);
    if (list.size() > historyLimit)
        list.resize(historyLimit);
    setHistory(list);
    persist();
}

bool BackupManager::save(BackupProfile profile)
{
    if (m_running)
        return false;
    profile.folders = BackupProfile::validatedFolders(profile.folders);
    const QFileInfo destination(profile.destination);
    if (!profile.destination.startsWith(QLatin1Char('/')) || !destination.isAbsolute() || !destination.isDir())
        throw ADBError(QStringLiteral("Choose an existing backup destination on your computer."));
    static const QList<qint64> intervals = {0, 1, 6, 12, 24, 168};
    if (!intervals.contains(profile.intervalHours))
        throw ADBError(QStringLiteral("Invalid backup interval."));

    BackupProfileList list = m_profiles;
    const qsizetype index = storedIndex(profile.serial);
    if (index >= 0) {
        const BackupProfile &stored = list.at(index);
        profile.id = stored.id;
        profile.lastSuccess = stored.lastSuccess;
        profile.lastAttempt = stored.lastAttempt;
        list[index] = profile;
    } else {
        list.append(profile);
    }
    setProfiles(list);
    persist();
    return true;
}

void BackupManager::cancel()
{
    if (m_task)
        m_task->cancel();
}

QString BackupManager::quitDetails()
{
    return QStringLiteral("The app quit during the backup.");
}

QString BackupManager::snapshotName(const QDateTime &moment, const QString &runId)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss'Z'")) + QLatin1Char('-') + runId.left(8);
}

bool BackupManager::scheduleDue(qint64 intervalHours, const std::optional<QDateTime> &lastAttempt,
                                const QDateTime &now)
{
    if (intervalHours <= 0)
        return false;
    if (!lastAttempt)
        return true;
    // Whole hours and the rest apart, so no product can overflow.
    constexpr qint64 hour = 3600 * 1000;
    const qint64 elapsed = lastAttempt->msecsTo(now);
    if (elapsed >= 0)
        return elapsed / hour >= intervalHours;
    // The clock was set back by more than the interval: the last attempt lies in
    // a future that may never come.
    const qint64 back = -elapsed;
    return back / hour > intervalHours || (back / hour == intervalHours && back % hour > 0);
}

// --- Automatic backups ---------------------------------------------------------------

void BackupManager::startMonitoring()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    ++m_generation;
    schedulePass(std::chrono::milliseconds(0));
}

void BackupManager::stopMonitoring()
{
    // A pass still awaiting its refresh finds its generation gone and ends there.
    m_monitoring = false;
    ++m_generation;
    m_passTimer.stop();
}

void BackupManager::schedulePass(std::chrono::milliseconds delay)
{
    m_passTimer.start(delay);
}

QCoro::Task<void> BackupManager::monitorPass(quint64 generation)
{
    QPointer<BackupManager> self(this);
    if (m_host && m_host->riskAccepted() && !m_host->busy() && !m_running && hasAutomaticProfile()) {
        const bool read = co_await m_host->refreshDevices();
        if (!self || generation != m_generation || !m_monitoring)
            co_return;
        // A list this pass did not read (the listing failed, or another refresh
        // held it) says nothing about arrivals: both serial sets stay as they are.
        if (read)
            checkAutomatic(now());
    }
    // The next pass is timed from the end of this one, so passes never overlap.
    if (generation == m_generation && m_monitoring)
        schedulePass(m_passInterval);
}

void BackupManager::checkAutomatic(const QDateTime &now)
{
    if (!m_host)
        return;
    QSet<QString> connected;
    for (const Device &device : m_host->devices()) {
        if (device.ready() && device.transport == QLatin1String("USB"))
            connected.insert(device.id);
    }
    const QSet<QString> arrived = connected - m_connectedUSB;
    m_pendingUSB = (m_pendingUSB | arrived) & connected;
    m_connectedUSB = connected;

    if (!m_host->riskAccepted() || m_host->busy() || m_running)
        return;
    for (const BackupProfile &profile : std::as_const(m_profiles)) {
        if (!connected.contains(profile.serial))
            continue;
        const bool onConnect = profile.onUSB && m_pendingUSB.contains(profile.serial);
        if (onConnect || scheduleDue(profile.intervalHours, profile.lastAttempt, now)) {
            const BackupProfile chosen = profile;
            m_pendingUSB.remove(chosen.serial);
            start(chosen);
            return;
        }
    }
}

// --- The run -------------------------------------------------------------------------

// What one run holds while it goes on.
struct BackupManager::Run {
    BackupProfile profile;
    QStringList folders;  // validated
    CancelToken token;
    QString runId = StoredJson::uuid(QUuid::createUuid());
    // Where the working folder is made and renamed, apart from a quit.
    std::shared_ptr<BackupFiles::RunLock> lock = std::make_shared<BackupFiles::RunLock>();
    BackupFiles::Prepared prepared;
    QStringList done;
    QList<FolderFailure> failures;   // in run order
    std::optional<QString> failure;  // why the whole run failed
    bool cancelled = false;
    bool quit = false;               // cancelled by the application's quit
    std::optional<QString> target;   // the snapshot's path, once finishing
    std::optional<QString> snapshot;
    // Ended by endRunAtQuit(): every step stops at its next resumption.
    bool abandoned = false;
};

bool BackupManager::mayStart(const QString &serial) const
{
    if (!m_host || !m_host->riskAccepted() || m_host->busy() || m_running)
        return false;
    const QList<Device> devices = m_host->devices();
    return std::any_of(devices.cbegin(), devices.cend(),
                       [&](const Device &device) { return device.id == serial && device.ready(); });
}

void BackupManager::start(BackupProfile profile)
{
    if (!mayStart(profile.serial)) {
        setMessage(refused);
        return;
    }
    QStringList folders;
    try {
        folders = BackupProfile::validatedFolders(profile.folders);
    } catch (const ADBError &error) {
        setMessage(error.text());
        return;
    }
    // The one gate user operations take too: from here until the clean-up no
    // other operation starts.
    if (!m_host->takeGate(Message::ours(backingUp))) {
        setMessage(refused);
        return;
    }
    setRunning(true);
    setCompleted(0);
    setTotal(int(folders.size()));
    setMessage(backingUp);
    if (const qsizetype index = storedIndex(profile.serial); index >= 0) {
        BackupProfileList list = m_profiles;
        list[index].lastAttempt = now();
        setProfiles(list);
        persist();
    }
    const CancelToken token;
    m_task = token;
    run(std::move(profile), std::move(folders), token);
}

QCoro::Task<void> BackupManager::run(BackupProfile profile, QStringList folders, CancelToken token)
{
    Run state;
    state.profile = std::move(profile);
    state.folders = std::move(folders);
    state.token = std::move(token);
    m_run = &state;
    // Each step answers false when the manager went away during it.
    const bool prepared = co_await prepareFolders(state);
    if (!prepared)
        co_return;
    if (!state.failure) {
        const bool copied = co_await copyFolders(state);
        if (!copied)
            co_return;
    }
    if (state.token.isCancelled() || !m_host)
        state.cancelled = true;
    // From here on Cancel has no effect.
    if (!state.failure && !state.cancelled) {
        const bool completed = co_await completeSnapshot(state);
        if (!completed)
            co_return;
    }
    const bool recorded = co_await recordEnd(state);
    if (recorded)
        cleanUp();
}

// The profile folder and the working folder, made off the GUI thread.
QCoro::Task<bool> BackupManager::prepareFolders(Run &run)
{
    QPointer<BackupManager> self(this);
    run.prepared = co_await QtConcurrent::run(BackupFiles::prepare, run.profile.destination,
                                              StoredJson::uuid(run.profile.id), run.runId, run.lock);
    if (!self || run.abandoned)
        co_return false;
    m_working = run.prepared.working;
    if (!run.prepared.error.isEmpty())
        run.failure = run.prepared.error;
    co_return true;
}

// Every folder in turn: a folder that fails becomes a failure line and the next
// one goes on; a cancellation ends the loop.
QCoro::Task<bool> BackupManager::copyFolders(Run &run)
{
    QPointer<BackupManager> self(this);
    const QString workingPath = *m_working;
    const QDir working(workingPath);
    for (qsizetype i = 0; i < run.folders.size(); ++i) {
        if (run.token.isCancelled() || !m_host) {
            run.cancelled = true;
            co_return true;
        }
        const QString folder = run.folders.at(i);
        setCurrentFolder(folder);
        const QString copyName = QString::number(i + 1) + QLatin1Char('-') + lastComponent(folder);
        const QString copy = working.filePath(copyName);
        std::exception_ptr failed;
        try {
            // The copy lands directly in the working folder, whatever the name holds.
            if (copyName.contains(QLatin1Char('/')) || copyName.contains(QChar(0))
                || QFileInfo(copy).absolutePath() != working.absolutePath())
                throw ADBError(QStringLiteral("Invalid backup folder name."));
            const bool alive = co_await copyFolder(folder, copy, run.profile.serial, run.token);
            if (!alive)
                co_return false;
        } catch (const std::exception &) {
            failed = std::current_exception();
        }
        if (!self || run.abandoned)
            co_return false;
        if (failed) {
            if (run.token.isCancelled() || !m_host) {
                run.cancelled = true;
                co_return true;
            }
            // A drive unplugged fails the copy with adb's words about a local
            // path; the run ends there, saying what happened.
            const QString gone = co_await QtConcurrent::run(BackupFiles::destinationGone, workingPath,
                                                            run.prepared.opened);
            if (!self || run.abandoned)
                co_return false;
            if (!gone.isEmpty()) {
                run.failure = gone;
                setCompleted(int(i + 1));
                co_return true;
            }
            const QString reason = co_await failureReason(failed, run.profile.serial);
            if (!self)
                co_return false;
            run.failures.append({folder, tail(reason, failureTextLimit, workingPath)});
        } else {
            run.done.append(folder);
        }
        setCompleted(int(i + 1));
    }
    co_return true;
}

// The folder test, then the pull of one folder into `copy`. Throws what the
// command threw; a cancellation found after the pull counts as its failure.
QCoro::Task<bool> BackupManager::copyFolder(QString folder, QString copy, QString serial, CancelToken token)
{
    QPointer<BackupManager> self(this);
    const QString quoted = AndroidPaths::quote(folder);
    const QStringList test{QStringLiteral("shell"),
                           QStringLiteral("test -d ") + quoted + QStringLiteral(" && test -r ") + quoted};
    co_await m_host->text(test, serial, testTimeout, token);
    if (!self)
        co_return false;
    if (!m_host || token.isCancelled())
        throw ADBError::cancelled();
    const QStringList pull{QStringLiteral("pull"), QStringLiteral("-a"), folder, copy};
    co_await m_host->text(pull, serial, pullTimeout, token);
    if (!self)
        co_return false;
    if (token.isCancelled())
        throw ADBError::cancelled();
    co_return true;
}

// One folder's failure as its line tells it: the rule of every transfer (the
// device's loss named, never a progress line), without trailing line breaks.
QCoro::Task<QString> BackupManager::failureReason(std::exception_ptr failed, QString serial)
{
    QPointer<BackupManager> self(this);
    bool lost = false;
    if (m_host) {
        lost = co_await m_host->deviceLost(serial);
        if (!self)
            co_return QString();
    }
    QString reason;
    try {
        std::rethrow_exception(failed);
    } catch (const ADBError &error) {
        reason = TransferProgress::failure(error, lost).english();
    } catch (const std::exception &error) {
        reason = lost ? TransferProgress::deviceLostMessage() : describeError(error);
    }
    while (reason.endsWith(QLatin1Char('\n')) || reason.endsWith(QLatin1Char('\r')))
        reason.chop(1);
    co_return reason;
}

// The manifest, then the working folder renamed to the snapshot's name. A run
// that copied nothing fails with its failure lines instead.
QCoro::Task<bool> BackupManager::completeSnapshot(Run &run)
{
    if (run.done.isEmpty()) {
        run.failure = failureLines(run, QDir(run.profile.destination).path()).join(QLatin1Char('\n'));
        co_return true;
    }
    QPointer<BackupManager> self(this);
    const QDateTime finishedAt = now();
    const QString target = QDir(run.prepared.profileFolder).filePath(snapshotName(finishedAt, run.runId));
    const BackupManifest manifest{finishedAt, run.profile.name, run.folders, run.done, failureLines(run, target)};
    const QByteArray bytes = QJsonDocument(manifest.toJson()).toJson(QJsonDocument::Indented);
    run.target = target;
    m_finishing = true;
    const QString error =
        co_await QtConcurrent::run(BackupFiles::finish, *m_working, run.prepared.opened, bytes, target, run.lock);
    if (!self || run.abandoned)
        co_return false;
    m_finishing = false;
    if (error.isEmpty()) {
        m_working.reset();
        run.snapshot = target;
    } else {
        run.failure = error;
    }
    co_return true;
}

// A run without a snapshot removes its working folder, then the end is recorded.
QCoro::Task<bool> BackupManager::recordEnd(Run &run)
{
    QPointer<BackupManager> self(this);
    if (!run.snapshot && m_working) {
        co_await TreeRemover::removeLater(*m_working);
        if (!self || run.abandoned)
            co_return false;
        m_working.reset();
    }
    recordOutcome(run);
    co_return true;
}

// The one place a failure line is made of adb's words: the working folder they
// name is renamed to `shown` (the snapshot, or the destination when none is
// kept), and the rest stays as adb wrote it.
QStringList BackupManager::failureLines(const Run &run, const QString &shown)
{
    const QString working = run.prepared.working.value_or(QString());
    QStringList lines;
    for (const FolderFailure &failure : run.failures) {
        QString said = failure.said;
        if (!working.isEmpty())
            said.replace(working, shown);
        lines.append(failure.folder + QStringLiteral(": ") + said);
    }
    return lines;
}

// The end message and the history record of a run that has ended.
void BackupManager::recordOutcome(const Run &run)
{
    BackupRecord entry;
    entry.device = run.profile.name;
    if (run.snapshot) {
        setMessage(run.failures.isEmpty() ? QStringLiteral("Backup completed")
                                          : QStringLiteral("Backup partially completed; check history"));
        if (const qsizetype index = storedIndex(run.profile.serial); index >= 0 && run.failures.isEmpty()) {
            BackupProfileList list = m_profiles;
            list[index].lastSuccess = now();
            setProfiles(list);
        }
        entry.path = QDir::toNativeSeparators(*run.snapshot);
        entry.details = failureLines(run, *entry.path).join(QLatin1Char('\n'));
    } else {
        setMessage(run.cancelled ? QStringLiteral("Backup cancelled") : QStringLiteral("Backup failed"));
        if (run.quit)
            entry.details = quitDetails();
        else if (!run.cancelled)
            entry.details = run.failure.value_or(QString());
    }
    entry.date = now();
    entry.result = m_message;
    record(entry);
}

void BackupManager::endRunAtQuit()
{
    if (!m_run)
        return;
    Run &run = *m_run;
    run.abandoned = true;
    // A cancel the user asked for before stays theirs.
    const bool cancelledBefore = run.token.isCancelled();
    run.token.cancel();
    // From here no worker makes the working folder or turns it into a snapshot.
    const BackupFiles::RunLock::Left left = run.lock->abandon();
    if (left.snapshotMade) {
        run.snapshot = run.target;
    } else if (!run.failure && !run.cancelled) {
        run.cancelled = true;
        run.quit = !cancelledBefore;
    }
    // Written out at once (persist()): the event loop has ended.
    recordOutcome(run);
    // A finishing step at work owns the folder: it removes it on finding the
    // run abandoned, as the last to write into it.
    if (left.working && !m_finishing)
        TreeRemover::removeWithin(*left.working, quitRemovalWait);
    m_working.reset();
    m_finishing = false;
    cleanUp();
}

// Idle again: the gate goes back with the end message as the status line.
void BackupManager::cleanUp()
{
    m_run = nullptr;
    setRunning(false);
    if (m_host)
        m_host->releaseGate(messageText());
    m_task.reset();
    setCurrentFolder(QString());
}
