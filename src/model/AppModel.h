#pragma once

#include "ADBEngine.h"
#include "Capacity.h"
#include "CancelToken.h"
#include "Device.h"
#include "DeviceBattery.h"
#include "DeviceCPU.h"
#include "DeviceFile.h"
#include "APKMetadata.h"
#include "InstallOptions.h"
#include "InstallationPreview.h"
#include "MDNSDiscovery.h"
#include "SavedWirelessDevice.h"
#include "Observable.h"
#include "RiskPrompt.h"
#include "ScreenParameters.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class BackupManager;
class CommandAuditor;
class LogStream;
class MirrorSession;
class QSettings;
class ScreenshotShelf;
class ShellTools;
class TransferJob;
class WirelessBookmarks;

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

// The application model: the device list and selection, what was read from the
// selected device, the state of the running operation, the risk state, and the
// service objects the pages observe. GUI thread only; every published field is an
// observable property whose NOTIFY signal fires on every assignment.
class AppModel : public QObject
{
    Q_OBJECT

    NERAV_PROPERTY(bool, riskAccepted, setRiskAccepted)
    NERAV_PROPERTY(OptionalRiskPrompt, riskPrompt, setRiskPrompt)
    NERAV_PROPERTY(DeviceList, devices, setDevices)
    NERAV_PROPERTY(StringMap, info, setInfo)
    NERAV_PROPERTY(StringMap, appNames, setAppNames)
    NERAV_PROPERTY(QString, nameProgress, setNameProgress)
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
    NERAV_PROPERTY(QString, output, setOutput)
    NERAV_PROPERTY(QString, status, setStatus)
    NERAV_PROPERTY(QString, connectionMessage, setConnectionMessage)
    NERAV_PROPERTY(QString, diagnostics, setDiagnostics)
    NERAV_PROPERTY(OptionalString, error, setError)
    NERAV_PROPERTY(bool, busy, setBusy)
    NERAV_PROPERTY(bool, refreshing, setRefreshing)
    NERAV_PROPERTY(StringSet, watchIDs, setWatchIDs)
    NERAV_PROPERTY(OptionalScreen, screen, setScreen)
    NERAV_PROPERTY(InstallOptions, installOptions, setInstallOptions)
    NERAV_PROPERTY(DeviceFileList, searchResults, setSearchResults)
    NERAV_PROPERTY(bool, searching, setSearching)
    NERAV_PROPERTY(DiscoveredServiceList, discoveredWireless, setDiscoveredWireless)
    NERAV_PROPERTY(bool, discoveringWireless, setDiscoveringWireless)
    NERAV_PROPERTY(QString, batchReport, setBatchReport)

    // The selection has change handling of its own.
    Q_PROPERTY(OptionalString selected READ selected WRITE setSelected NOTIFY selectedChanged)

public:
    using Operation = std::function<QCoro::Task<void>()>;

    static constexpr double shellTimeout = 60.0;

    // `adbOverride` takes precedence over the "adbPath" setting (even when empty).
    // `riskDefaults` holds "riskAcknowledged"; null means the application store.
    explicit AppModel(std::optional<QString> adbOverride = std::nullopt, bool revealExports = true,
                      QSettings *riskDefaults = nullptr, QObject *parent = nullptr);
    ~AppModel() override;

    const OptionalString &selected() const { return m_selected; }
    void setSelected(const OptionalString &serial);

    // The selected device when it is listed.
    std::optional<Device> device() const;
    bool deviceReady() const;
    // Resolves adb afresh; throws ADBError when none is found.
    QString adbPath() const;

    const ADBEngine &engine() const { return m_engine; }
    LogStream *logs() const { return m_logs; }
    MirrorSession *mirror() const { return m_mirror; }
    CommandAuditor *auditor() const { return m_auditor; }
    WirelessBookmarks *wireless() const { return m_wireless; }
    TransferJob *transfer() const { return m_transfer; }
    ShellTools *shellTools() const { return m_shellTools; }
    ScreenshotShelf *screenshots() const { return m_screenshots; }
    BackupManager *backups() const { return m_backups; }
    bool revealExports() const { return m_revealExports; }

    // --- Command runner -------------------------------------------------------

    // One adb command: "-s serial" in front when a serial is given, exactly one
    // audit entry, wireless bookkeeping after connect/pair/disconnect. Returns the
    // trimmed output or throws the error unchanged.
    QCoro::Task<QString> text(QStringList arguments, std::optional<QString> serial = std::nullopt,
                              std::optional<QString> input = std::nullopt,
                              double timeout = ADBEngine::defaultTimeout,
                              std::optional<CancelToken> cancel = std::nullopt);

    // One user operation under an English title: refuses silently unless the risks
    // are acknowledged and nothing is busy; then busy, status, and ": done" or
    // ": failed" with the error. `afterward` runs once busy has been released.
    void perform(const QString &title, Operation operation, std::function<void()> afterward = {});

    // A titled adb command on the selected device whose output goes to `output`.
    void command(const QString &title, const QStringList &arguments, double timeout = ADBEngine::defaultTimeout);

    // One shell command line on the selected ready device, titled "Shell".
    void requestShell(const QString &line);

    // --- Device polling and information -------------------------------------

    // Reads the device list, keeps or moves the selection, probes for watches and
    // loads the information of a newly ready selection. `report` also shows a
    // failure in the error alert.
    QCoro::Task<void> refresh(bool report);
    // The selected device's properties, memory, storage and battery ("Read Device Info").
    void loadInfo();
    // Silent re-read of memory, battery and CPU for the home page.
    QCoro::Task<void> refreshMetrics();
    // The adb path, its version and the raw device list ("Connection Diagnostics").
    void diagnoseConnection();

    static QString informationScript();
    static QString metricsScript();

    // --- ADB server, exports, screenshots ---------------------------------------

    void startADBServer();
    void stopADBServer();
    void restartADBServer();
    // A "Nerav-Diagnostics-<stamp>" folder of four text files in Downloads.
    void exportDiagnostics();
    // The audit log as CSV where the user chooses.
    void exportAuditLog();
    // A PNG screenshot of the selected device where the user chooses.
    void screenshot();

    // Asks the user where to save a file: (dialog title, proposed file name) →
    // chosen path, or none when cancelled. Set by the windows; tests inject one.
    using SavePanel = std::function<std::optional<QString>(const QString &title, const QString &proposedName)>;
    void setSavePanel(SavePanel panel) { m_savePanel = std::move(panel); }
    // Shows a written file or folder in the file manager (only when revealExports).
    using Reveal = std::function<void(const QString &path)>;
    void setReveal(Reveal reveal) { m_reveal = std::move(reveal); }
    // The folder for diagnostics exports (the Downloads folder unless tests change it).
    void setDownloadsFolder(const QString &folder) { m_downloadsFolder = folder; }

    // --- Wireless devices -------------------------------------------------------

    void saveWirelessDevice(const QString &address, const QString &alias, const QString &service);
    void renameWirelessDevice(const SavedWirelessDevice &device, const QString &alias);
    void removeWirelessDevice(const SavedWirelessDevice &device);
    void reconnectWirelessDevice(const SavedWirelessDevice &device);
    // Looks for wireless debugging services; fills discoveredWireless.
    void discoverWirelessDevices();

    // --- Risk gate ------------------------------------------------------------

    void confirmRisk(const QString &phrase);
    bool shellAccepted() const { return m_riskAccepted; }

Q_SIGNALS:
    void selectedChanged();
    // The operation started by perform() has ended and busy is false again.
    void operationFinished(const QString &title, bool succeeded);

private:
    QCoro::Task<void> runOperation(QString title, Operation operation, std::function<void()> afterward);
    QCoro::Task<void> commandOperation(QStringList arguments, QString serial, double timeout);
    QCoro::Task<void> shellOperation(QString line, QString serial);
    void wirelessBookkeeping(const QStringList &arguments);
    void applySelectionRule();
    QCoro::Task<void> loadInfoOperation(QString serial);
    QCoro::Task<void> diagnoseOperation();
    void runServerAction(const QString &title, const QList<QStringList> &commands);
    QCoro::Task<void> serverOperation(QList<QStringList> commands);
    QCoro::Task<void> diagnosticsOperation();
    QCoro::Task<QByteArray> captureScreenshot(QString serial);
    QCoro::Task<void> screenshotOperation(QString serial, QString path);
    QCoro::Task<void> reconnectOperation(SavedWirelessDevice device);
    QCoro::Task<void> discoveryTask();
    void resetForSelectionChange();

    OptionalString m_selected;
    std::optional<QString> m_adbOverride;
    bool m_revealExports;
    QSettings *m_riskDefaults;
    OptionalString m_overviewSerial;
    bool m_refreshingMetrics = false;
    std::optional<CancelToken> m_nameTask;
    std::optional<CancelToken> m_searchTask;
    SavePanel m_savePanel;
    Reveal m_reveal;
    QString m_downloadsFolder;
    // Cancelled when the model goes away, so no child outlives it.
    CancelToken m_lifetime;

    ADBEngine m_engine;
    LogStream *m_logs;
    MirrorSession *m_mirror;
    CommandAuditor *m_auditor;
    WirelessBookmarks *m_wireless;
    TransferJob *m_transfer;
    ShellTools *m_shellTools;
    ScreenshotShelf *m_screenshots;
    BackupManager *m_backups;
};
