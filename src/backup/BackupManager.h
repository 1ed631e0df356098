#pragma once

#include "BackupHost.h"
#include "BackupProfile.h"
#include "BackupRecord.h"
#include "CancelToken.h"
#include "Observable.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QSettings;

using BackupRecordList = QList<BackupRecord>;
using BackupProfileList = QList<BackupProfile>;

// Backup profiles, history, the monitor that starts automatic backups and the
// running backup, owned by the model, which hands it its BackupHost. GUI thread
// only.
//
// A run copies every folder into a hidden working folder and renames it to the
// snapshot's name only once the copies are flushed and the manifest is written:
// whatever is interrupted never looks like a snapshot. The run holds the host's
// busy gate from its start until its clean-up, after its last child has ended
// and its working folder (when it is not a snapshot) is gone.
class BackupManager : public QObject
{
    Q_OBJECT
    NERAV_PROPERTY(BackupProfileList, profiles, setProfiles)
    NERAV_PROPERTY(BackupRecordList, history, setHistory)
    NERAV_PROPERTY(bool, running, setRunning)
    NERAV_PROPERTY(int, completed, setCompleted)
    NERAV_PROPERTY(int, total, setTotal)
    NERAV_PROPERTY(QString, currentFolder, setCurrentFolder)
    // Always our own text, stored in English; views show messageText().
    NERAV_MESSAGE_PROPERTY(QString, message, setMessage)

public:
    static constexpr auto profilesKey = "backupProfiles";
    static constexpr auto historyKey = "backupHistory";
    static constexpr qsizetype historyLimit = 30;
    static constexpr double testTimeout = 15.0;
    static constexpr double pullTimeout = 3600.0;
    // The tail of adb's text a failure line keeps (reaching back to keep whole
    // a mention of the working folder it would cut).
    static constexpr qsizetype failureTextLimit = 4096;

    using Clock = std::function<QDateTime()>;

    // `host` runs the commands and holds the busy gate; without one nothing
    // starts. `store` null means the application's settings store. Reads both
    // stored lists element by element; writes nothing.
    explicit BackupManager(BackupHost *host = nullptr, QSettings *store = nullptr, QObject *parent = nullptr);
    ~BackupManager() override;

    // Validates and stores one profile (the one for its serial keeps its id, dates
    // and position). False, storing nothing, while a backup runs. Throws ADBError
    // with the first broken rule.
    bool save(BackupProfile profile);
    // The settings file the last write of the profiles and the history did not
    // reach (they stay in memory); none when it did.
    const std::optional<QString> &unsavedFile() const { return m_unsavedFile; }

    // Starts a backup of the profile's folders, or sets `message` to why not.
    void start(BackupProfile profile);
    // Asks the running backup to stop; it cleans up on its own.
    void cancel();

    // The application is quitting and its event loop has ended: a running
    // backup cannot go on, nor clean up on its own. Ends it here, once: its
    // child is cancelled, its end recorded ("Backup cancelled" with
    // quitDetails(), or the end it had already reached) and the settings
    // written out at once, its working folder removed (waiting at most
    // quitRemovalWait) and the gate freed. The run does nothing more afterwards.
    void endRunAtQuit();
    static QString quitDetails();
    static constexpr std::chrono::milliseconds quitRemovalWait{2000};

    // One pass at once, then one every pass interval after the previous pass
    // ended, until stopMonitoring(). A second start does nothing.
    void startMonitoring();
    void stopMonitoring();
    bool monitoring() const { return m_monitoring; }

    // One automatic check on the host's device list as it is: USB arrivals and
    // due schedules; starts at most one backup.
    void checkAutomatic(const QDateTime &now);

    // Where every date comes from (the system clock unless tests set another).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setPassInterval(std::chrono::milliseconds interval) { m_passInterval = interval; }

    // A snapshot folder's name: the UTC time with whole seconds as
    // yyyy-MM-ddTHH-mm-ssZ, "-" and the first 8 characters of the run identifier.
    static QString snapshotName(const QDateTime &moment, const QString &runId);
    // Whether a schedule of `intervalHours` is due at `now` after `lastAttempt`.
    static bool scheduleDue(qint64 intervalHours, const std::optional<QDateTime> &lastAttempt, const QDateTime &now);

private:
    struct Run;

    QSettings &store() const;
    QDateTime now() const { return m_clock(); }
    void persist();
    void record(const BackupRecord &entry);
    bool hasAutomaticProfile() const;
    qsizetype storedIndex(const QString &serial) const;
    bool mayStart(const QString &serial) const;

    void schedulePass(std::chrono::milliseconds delay);
    QCoro::Task<void> monitorPass(quint64 generation);
    // The run's steps; each coroutine answers false once the manager is gone.
    QCoro::Task<void> run(BackupProfile profile, QStringList folders, CancelToken token);
    QCoro::Task<bool> prepareFolders(Run &run);
    QCoro::Task<bool> copyFolders(Run &run);
    QCoro::Task<bool> copyFolder(QString folder, QString copy, QString serial, CancelToken token);
    QCoro::Task<QString> failureReason(std::exception_ptr failed, QString serial);
    QCoro::Task<bool> completeSnapshot(Run &run);
    QCoro::Task<bool> recordEnd(Run &run);
    void recordOutcome(const Run &run);
    // The run's failure lines, naming `shown` where adb named the working folder.
    static QStringList failureLines(const Run &run, const QString &shown);
    void cleanUp();

    QPointer<BackupHost> m_host;
    QSettings *m_store;
    std::optional<QString> m_unsavedFile;
    Clock m_clock;
    std::chrono::milliseconds m_passInterval{15000};

    // The running backup: its state (in its coroutine), its cancellation, and
    // its working folder while one exists that is not yet a snapshot.
    Run *m_run = nullptr;
    std::optional<CancelToken> m_task;
    std::optional<QString> m_working;
    bool m_finishing = false;

    bool m_monitoring = false;
    quint64 m_generation = 0;
    QTimer m_passTimer;
    QSet<QString> m_connectedUSB;
    QSet<QString> m_pendingUSB;
};
