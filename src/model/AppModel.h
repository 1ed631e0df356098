#pragma once

#include "ADBEngine.h"
#include "Capacity.h"
#include "CancelToken.h"
#include "Device.h"
#include "DeviceBattery.h"
#include "DeviceCPU.h"
#include "DeviceFile.h"
#include "DeviceShell.h"
#include "DeviceSearch.h"
#include "APKCompanionReport.h"
#include "APKMetadata.h"
#include "InstallOptions.h"
#include "InstallationPreview.h"
#include "MDNSDiscovery.h"
#include "SavedWirelessDevice.h"
#include "Observable.h"
#include "RiskPrompt.h"
#include "ScreenParameters.h"
#include "ScreenshotShelf.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QUrl>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class APKAnalysis;
class APKExport;
class AppInstallation;
class AppNames;
class AppPackages;
class BackupManager;
class CommandAuditor;
class CommandRunner;
class DeviceFiles;
class DeviceMonitor;
class DisplaySettings;
class DeviceSearchWalk;
class ExportTools;
class ScreenshotTools;
class LogStream;
class MirrorSession;
class ModelBackupHost;
class QSettings;
class ServerControl;
class ShellTools;
class SystemBarsControl;
class TransferJob;
class WirelessBookmarks;
class WirelessConnections;

using DeviceList = QList<Device>;
using DeviceFileList = QList<DeviceFile>;
using StringMap = QMap<QString, QString>;
using StringSet = QSet<QString>;
using OptionalString = std::optional<QString>;
using OptionalInteger = std::optional<qint64>;
using OptionalCapacity = std::optional<Capacity>;
using OptionalBattery = std::optional<DeviceBattery>;
using OptionalCPU = std::optional<DeviceCPU>;
using OptionalScreen = std::optional<ScreenParameters>;
using OptionalRiskPrompt = std::optional<RiskPrompt>;
using DiscoveredServiceList = QList<DiscoveredService>;
using OptionalAPKMetadata = std::optional<APKMetadata>;
using OptionalInstallation = std::optional<InstallationPreview>;
using MessageList = QList<Message>;

// The application model: the one observable object every window starts from.
// GUI thread only.
//
// Built as "AppModel forwarding": every field a view observes is a property
// declared here (NERAV_PROPERTY, or NERAV_MESSAGE_PROPERTY for texts that may be
// outside text) and notifies only on change; each concern is a plain class in
// src/model/ (CommandRunner, DeviceMonitor, ServerControl, ExportTools,
// WirelessConnections) made with `AppModel &`, owned here by a std::unique_ptr,
// and AppModel's public operations are one-line forwards to it.
//
// To add a concern Foo: src/model/Foo.h/.cpp (listed in CMakeLists.txt); the
// fields it publishes declared below; `std::unique_ptr<Foo> m_foo` made in the
// constructor; one forward per operation; its per-device state cleared from
// resetForSelectionChange(); tests in tests/model/tst_foo.cpp. Foo uses only
// AppModel's public members, runs adb through text() and user operations through
// perform(), and holds a QPointer<AppModel> across every co_await, touching
// nothing once it is null.
class AppModel : public QObject
{
    Q_OBJECT

    NERAV_PROPERTY(bool, riskAccepted, setRiskAccepted)
    NERAV_PROPERTY(OptionalRiskPrompt, riskPrompt, setRiskPrompt)
    NERAV_PROPERTY(DeviceList, devices, setDevices)
    NERAV_PROPERTY(StringMap, info, setInfo)
    NERAV_PROPERTY(StringMap, appNames, setAppNames)
    // Our progress texts, or the system's reason when the lookup could not start.
    NERAV_MESSAGE_PROPERTY(QString, nameProgress, setNameProgress)
    NERAV_PROPERTY(bool, fetchingNames, setFetchingNames)
    NERAV_PROPERTY(QStringList, packages, setPackages)
    NERAV_PROPERTY(StringSet, systemPackages, setSystemPackages)
    NERAV_PROPERTY(StringSet, frozenPackages, setFrozenPackages)
    NERAV_PROPERTY(OptionalInteger, packageUserID, setPackageUserID)
    NERAV_PROPERTY(OptionalCapacity, memory, setMemory)
    NERAV_PROPERTY(OptionalCapacity, storage, setStorage)
    NERAV_PROPERTY(OptionalBattery, battery, setBattery)
    NERAV_PROPERTY(OptionalCPU, cpu, setCpu)
    NERAV_PROPERTY(DeviceFileList, files, setFiles)
    NERAV_PROPERTY(QString, filesPath, setFilesPath)
    NERAV_PROPERTY(OptionalAPKMetadata, apkMetadata, setApkMetadata)
    NERAV_PROPERTY(QString, apkFilename, setApkFilename)
    NERAV_PROPERTY(OptionalInstallation, installation, setInstallation)
    // Offline APK analyses, newest first, at most 8; in memory only.
    NERAV_PROPERTY(APKReportList, apkReports, setApkReports)
    // The status line, the connection message and the error alert carry either our
    // own English text (translated when shown) or outside text such as adb's own
    // error message (shown as it is): see `statusIsOutside()` and the others.
    NERAV_MESSAGE_PROPERTY(QString, status, setStatus)
    NERAV_MESSAGE_PROPERTY(QString, connectionMessage, setConnectionMessage)
    // The connection diagnostics: adb's path, version and device list as they are,
    // and our guidance, which is translated when shown.
    NERAV_MESSAGE_PROPERTY(QString, diagnostics, setDiagnostics)
    NERAV_MESSAGE_PROPERTY(OptionalString, error, setError)
    // Notices about the settings store (a damaged file was copied aside, a
    // write did not reach the file), oldest first: information, not failures,
    // kept apart from `error` so that none is replaced before it was seen.
    NERAV_PROPERTY(MessageList, notices, setNotices)
    // The one busy gate: written by the command runner only, for user operations
    // and for backups.
    NERAV_PROPERTY(bool, busy, setBusy)
    NERAV_PROPERTY(bool, refreshing, setRefreshing)
    NERAV_PROPERTY(StringSet, watchIDs, setWatchIDs)
    NERAV_PROPERTY(OptionalScreen, screen, setScreen)
    NERAV_PROPERTY(InstallOptions, installOptions, setInstallOptions)
    NERAV_PROPERTY(DeviceFileList, searchResults, setSearchResults)
    NERAV_PROPERTY(bool, searching, setSearching)
    // The device the search results were listed from (downloads pull from it).
    NERAV_PROPERTY(OptionalString, searchSerial, setSearchSerial)
    NERAV_PROPERTY(DiscoveredServiceList, discoveredWireless, setDiscoveredWireless)
    NERAV_PROPERTY(bool, discoveringWireless, setDiscoveringWireless)
    NERAV_PROPERTY(QString, batchReport, setBatchReport)

    // The selection has change handling of its own.
    Q_PROPERTY(OptionalString selected READ selected WRITE setSelected NOTIFY selectedChanged)
    // The last command's output and the note after it, set together.
    Q_PROPERTY(QString output READ output NOTIFY outputChanged)

public:
    using Operation = std::function<QCoro::Task<void>()>;
    // Whether text() writes its command to the audit log. Background polling is
    // not recorded: it would push every user command out of the 500 entries.
    enum class Audit { Recorded, Unrecorded };

    static constexpr double shellTimeout = 60.0;

    // `adbOverride` takes precedence over the "adbPath" setting (even when empty).
    // `riskDefaults` holds "riskAcknowledged"; null means the application store.
    explicit AppModel(std::optional<QString> adbOverride = std::nullopt, bool revealExports = true,
                      QSettings *riskDefaults = nullptr, QObject *parent = nullptr);
    ~AppModel() override;

    // The first notice has been seen.
    void dismissNotice();

    const OptionalString &selected() const { return m_selected; }
    // A different serial clears what was read from the previous device, then
    // notifies; the same serial again changes nothing and notifies nobody.
    void setSelected(const OptionalString &serial);

    // The last output as it came, and our note after it (a shown output stopped
    // at its ceiling), which views translate when they show it. Setting an
    // output without a note clears the note.
    const QString &output() const { return m_output; }
    const Message &outputNote() const { return m_outputNote; }
    void setOutput(const QString &output, const Message &note = {});
    Q_SIGNAL void outputChanged();

    // The selected device when it is listed.
    std::optional<Device> device() const;
    bool deviceReady() const;
    // Resolves adb afresh; throws ADBError when none is found.
    QString adbPath() const;

    const ADBEngine &engine() const { return m_engine; }
    // Every adb command of text() and every device listing runs through it, so a
    // shell line's status is known on every device.
    DeviceShell &shell() { return m_shell; }
    // Cancelled when the model goes away, so no child outlives it.
    const CancelToken &lifetime() const { return m_lifetime; }
    LogStream *logs() const { return m_logs; }
    MirrorSession *mirror() const { return m_mirror; }
    CommandAuditor *auditor() const { return m_auditor; }
    WirelessBookmarks *wireless() const { return m_wireless; }
    TransferJob *transfer() const { return m_transfer; }
    ShellTools *shellTools() const { return m_shellTools; }
    ScreenshotShelf *screenshots() const { return m_screenshots; }
    BackupManager *backups() const { return m_backups; }
    bool revealExports() const { return m_revealExports; }

    // --- Command runner (CommandRunner) ------------------------------------------

    // One adb command: "-s serial" in front when a serial is given, exactly one
    // audit entry unless `audit` says otherwise, wireless bookkeeping after a
    // successful connect or disconnect. Returns the trimmed output or throws the
    // error unchanged.
    QCoro::Task<QString> text(QStringList arguments, std::optional<QString> serial = std::nullopt,
                              std::optional<QString> input = std::nullopt,
                              double timeout = ADBEngine::defaultTimeout,
                              std::optional<CancelToken> cancel = std::nullopt, Audit audit = Audit::Recorded);

    // A shell line of several reads on `serial`, whose last read may fail on
    // its own: its output whatever status it ended with, and the failure that
    // status would have been (none for 0), for the caller to judge by what came.
    // Everything else (no device, no status reported, time-out) throws as text().
    struct LineReading {
        QString output;
        std::optional<ADBError> failure;
    };
    QCoro::Task<LineReading> readLine(QStringList arguments, QString serial, double timeout,
                                      Audit audit = Audit::Recorded);

    // One user operation under an English title: refuses silently unless the risks
    // are acknowledged and nothing is busy; then busy, status, and ": done" or
    // ": failed" with the error. `afterward` runs once busy has been released.
    void perform(const QString &title, Operation operation, std::function<void()> afterward = {});

    // A titled adb command on the selected device whose output goes to `output`.
    void command(const QString &title, const QStringList &arguments, double timeout = ADBEngine::defaultTimeout);

    // One shell command line on the selected ready device, titled "Shell".
    void requestShell(const QString &line);

    void confirmRisk(const QString &phrase);

    // Shut-down: every recorded command still running is recorded as failed,
    // every adb run's child ended and its working folder removed, and the audit
    // log written. The event loop that would resume them has stopped.
    void endRunningCommands();
    bool shellAccepted() const { return m_riskAccepted; }

    // --- Device polling and information (DeviceMonitor) ------------------------

    // Reads the device list, keeps or moves the selection, probes new connections
    // for watches and loads the information of a newly ready selection. `report`
    // (a refresh the user asked for) shows a failure in the error alert and records
    // the commands in the audit log; the background poll does neither. True when
    // this call read the list (not when it failed or was skipped).
    QCoro::Task<bool> refresh(bool report);
    // The selected device's properties, memory, storage and battery ("Read Device Info").
    void loadInfo();
    // Silent, unrecorded re-read of memory, battery and CPU for the home page.
    QCoro::Task<void> refreshMetrics();
    // The adb path, its version and the raw device list ("Connection Diagnostics").
    void diagnoseConnection();
    // Whether `serial` has left: one `adb devices` read, unrecorded and not
    // published (busy or not), that does not list it as ready. False when the
    // list could not be read.
    QCoro::Task<bool> deviceLost(QString serial);

    // --- ADB server (ServerControl) ----------------------------------------------

    void startADBServer();
    void stopADBServer();
    void restartADBServer();

    // --- Exports (ExportTools) -------------------------------------------------------

    // A "Nerav-Diagnostics-<stamp>" folder of four text files in Downloads.
    void exportDiagnostics();
    // The audit log as CSV where the user chooses.
    void exportAuditLog();

    // Asks the user where to save a file without waiting: (dialog title, proposed
    // file name, answer); the answer comes later with the chosen path, or none when
    // cancelled, and the caller checks again then what it acts on. Set by the
    // windows; tests inject one.
    using SaveAnswer = std::function<void(const std::optional<QString> &path)>;
    using SavePanel = std::function<void(const QString &title, const QString &proposedName, SaveAnswer answer)>;
    void setSavePanel(SavePanel panel);
    // Shows a written file or folder in the file manager (only when revealExports).
    using Reveal = std::function<void(const QString &path)>;
    void setReveal(Reveal reveal);
    // The folder for diagnostics exports (the Downloads folder unless tests change it).
    void setDownloadsFolder(const QString &folder);

    // --- Screen tools (ScreenshotTools, DisplaySettings, SystemBarsControl) ----------

    // A PNG screenshot of the selected device where the user chooses ("Save Screenshot").
    void screenshot();
    // A screenshot onto the shelf ("Capture Screenshot").
    void captureScreenshotToShelf();
    // A shelf item where the user chooses; needs no device and no idle model.
    void saveShelfScreenshot(const ScreenshotItem &item);
    // A shelf item on the clipboard.
    void copyShelfScreenshot(const ScreenshotItem &item);
    // Puts PNG bytes on the clipboard as the one type "image/png". Set by the windows.
    using Clipboard = std::function<void(const QByteArray &png)>;
    void setClipboard(Clipboard clipboard);

    // "Read Display Settings" into `screen`.
    void loadScreen();
    // "Change Display Settings": typed texts (validated before anything runs) and resets.
    void updateScreen(std::optional<QString> dpi, std::optional<QString> width, std::optional<QString> height,
                      bool resetDPI, bool resetSize);

    // "Apply System Bars", or "Restore System Bars" when `restore` (the rest unused).
    void changeSystemBars(bool hideStatus, bool hideNavigation, const QSet<QString> &hiddenIcons, bool restore);

    // --- Wireless devices (WirelessConnections) ----------------------------------

    void saveWirelessDevice(const QString &address, const QString &alias, const QString &service);
    void renameWirelessDevice(const SavedWirelessDevice &device, const QString &alias);
    void removeWirelessDevice(const SavedWirelessDevice &device);
    void reconnectWirelessDevice(const SavedWirelessDevice &device);
    // Looks for wireless debugging services; fills discoveredWireless.
    void discoverWirelessDevices();
    // The multicast-DNS browser discoveries run (the platform's until set);
    // tests set a stand-in.
    void setDiscoveryBrowser(DiscoveryBrowser browser);

    // --- Device files and search (DeviceFiles, DeviceSearchWalk) -----------------

    // Lists `path` of the device `serial` (not audited) and publishes the listing
    // when that device is still selected. Throws ADBError.
    QCoro::Task<void> readFiles(QString path, QString serial);
    // "Read Directory": `path`, or the current folder, of the selected device.
    void loadFiles(std::optional<QString> path = std::nullopt);
    void makeDirectory(const QString &name);
    void renameFile(const DeviceFile &file, const QString &name);
    void deleteFile(const DeviceFile &file);
    // Titled push and pull without progress (300 s).
    void upload(const QString &localFile);
    void download(const DeviceFile &file, const QString &destination);
    // Through the transfer job. A download pulls from `serial` (the selected
    // device when absent) into a private folder beside `destination` and moves
    // it there when complete: a file replaces what is there (the save panel
    // asked), a folder never does.
    void uploadWithProgress(const QString &localFile);
    void downloadWithProgress(const DeviceFile &file, const QString &destination,
                              std::optional<QString> serial = std::nullopt);
    // Every file of `files` (folders and links skipped) into `folder` from
    // `serial`, one transfer at a time, never overwriting ("name (2).ext");
    // one output line per file. Cancel Transfer or a replacing transfer ends it.
    void downloadAll(const DeviceFileList &files, const QString &folder, const QString &serial);
    void cancelTransfer();
    void startDeviceSearch(const DeviceSearchQuery &query);
    void cancelDeviceSearch();
    // Shows a written file or folder in the file manager (only when revealExports).
    void reveal(const QString &path) const;
    // --- Installed apps (AppPackages, AppNames, APKExport, AppInstallation) -------

    // The current Android user and its installed, system and disabled packages
    // ("Read App List").
    void loadPackages();
    // Disables (frozen) or enables one app for packageUserID, verified by reading
    // the disabled list back ("Disable App" / "Enable App").
    void setFrozen(const QString &id, bool frozen);
    QCoro::Task<void> executeFrozen(QString id, bool frozen, QString serial, qint64 expectedUser);
    // The same for several apps, one report line each ("Disable Apps" / "Enable Apps").
    void setFrozenBatch(const QStringList &ids, bool frozen);
    // "Uninstall App" on the selected device.
    void uninstall(const QString &id);
    // Reads the labels of the loaded packages from their APKs into appNames.
    void fetchAppNames();
    void cancelAppNames();
    // The APK files of one app into a new "<id>-<seconds>" folder in `folder`.
    void extract(const QString &id, const QString &folder);
    // Each app into a folder of its own, with a batch report.
    void extractPackages(const QStringList &ids, const QString &folder);
    // Seconds since 1970 that name the export folders (tests fix them).
    using Clock = std::function<qint64()>;
    void setExportClock(Clock clock);
    // A local APK read into apkMetadata ("Inspect APK Package").
    void parseAPK(const QUrl &url);
    // A local APK checked against the selected device into installation
    // ("Read APK Requirements").
    void prepareInstallation(const QUrl &url);

    // --- Installs and offline analysis (AppInstallation, APKAnalysis) -------------

    // The APK of `installation` on its device ("Install APK"); refused with an
    // error unless that device is still the selected, ready one.
    void installPrepared();
    // The APK files among `urls`, in order, in one install-multiple run on the
    // selected device ("Install Split APK"), with a batch report.
    void installMultipleAPKs(const QList<QUrl> &urls);
    // One local APK analysed into a report at the front of apkReports ("Analyse APK").
    void analyseAPKOffline(const QUrl &url);

Q_SIGNALS:
    void selectedChanged();
    // The operation started by perform() has ended and busy is false again.
    void operationFinished(const QString &title, bool succeeded);

private:
    void resetForSelectionChange();
    void takeSettingsNotices();

    OptionalString m_selected;
    QString m_output;
    Message m_outputNote;
    std::optional<QString> m_adbOverride;
    bool m_revealExports;
    CancelToken m_lifetime;

    ADBEngine m_engine;
    DeviceShell m_shell;
    LogStream *m_logs;
    MirrorSession *m_mirror;
    CommandAuditor *m_auditor;
    WirelessBookmarks *m_wireless;
    TransferJob *m_transfer;
    ShellTools *m_shellTools;
    ScreenshotShelf *m_screenshots;
    BackupManager *m_backups = nullptr;

    // The concerns, made after the services above they use.
    std::unique_ptr<CommandRunner> m_runner;
    // What the backup manager reaches the model through; gone before the runner.
    std::unique_ptr<ModelBackupHost> m_backupHost;
    std::unique_ptr<DeviceMonitor> m_monitor;
    std::unique_ptr<ServerControl> m_server;
    std::unique_ptr<ExportTools> m_exports;
    std::unique_ptr<WirelessConnections> m_wirelessConnections;
    // Screen tools.
    std::unique_ptr<ScreenshotTools> m_screenshotTools;
    std::unique_ptr<DisplaySettings> m_displaySettings;
    std::unique_ptr<SystemBarsControl> m_systemBars;
    std::unique_ptr<DeviceFiles> m_deviceFiles;
    std::unique_ptr<DeviceSearchWalk> m_deviceSearch;
    // Installed apps.
    std::unique_ptr<AppPackages> m_appPackages;
    std::unique_ptr<AppNames> m_names;
    std::unique_ptr<APKExport> m_apkExport;
    std::unique_ptr<AppInstallation> m_appInstallation;
    // Installs and offline analysis.
    std::unique_ptr<APKAnalysis> m_apkAnalysis;
};
