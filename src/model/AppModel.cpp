/*
 * Holds the state shown for the selected device and creates the helper objects that do the work on
 * it. Helpers get a reference to the model and write their results back through its setters, while
 * callers use the model's methods, which are mostly plain forwards. The main path written out here
 * is a change of selection: setSelected stores the serial, stops work on the old device, clears
 * its readings and then signals. A rule about arguments or errors is therefore usually found in
 * the helper, not in the forward.
 */
#include "AppModel.h"

#include "APKAnalysis.h"
#include "APKExport.h"
#include "AppInstallation.h"
#include "AppNames.h"
#include "AppPackages.h"
#include "AppSettings.h"
#include "BackupManager.h"
#include "CommandAuditor.h"
#include "CommandRunner.h"
#include "DeviceFiles.h"
#include "DeviceMonitor.h"
#include "DisplaySettings.h"
#include "DeviceSearchWalk.h"
#include "ExportTools.h"
#include "LogStream.h"
#include "MirrorSession.h"
#include "ModelBackupHost.h"
#include "ScreenshotShelf.h"
#include "ScreenshotTools.h"
#include "ServerControl.h"
#include "SettingsNotices.h"
#include "ShellTools.h"
#include "SystemBarsControl.h"
#include "TransferJob.h"
#include "WirelessBookmarks.h"
#include "WirelessConnections.h"

// Objects made with this as their parent are deleted by QObject; the helpers created in the body
// belong to unique_ptr members and go before that, when the members are destroyed.
AppModel::AppModel(std::optional<QString> adbOverride, bool revealExports, QSettings *riskDefaults, QObject *parent)
    : QObject(parent),
      m_adbOverride(std::move(adbOverride)),
      m_revealExports(revealExports),
      m_logs(new LogStream(this)),
      m_mirror(new MirrorSession(this)),
      m_auditor(new CommandAuditor(nullptr, this)),
      m_wireless(new WirelessBookmarks(nullptr, this)),
      m_transfer(new TransferJob(this)),
      m_shellTools(new ShellTools(nullptr, this)),
      m_screenshots(new ScreenshotShelf(this))
{
    // The same folder resetForSelectionChange returns to. These members are assigned directly, as
    // nobody can be connected to a model that is still being built.
    m_filesPath = QStringLiteral("/sdcard");
    // A device that left the list or stopped being ready has its features read
    // again when it comes back: it may be another device under the same serial.
    connect(this, &AppModel::devicesChanged, this, [this] {
        // With device A ready and B listed but not ready, the set is just A, so B's features are
        // dropped as if B had left the list.
        QSet<QString> ready;
        for (const Device &device : std::as_const(m_devices)) {
            if (device.ready())
                ready.insert(device.id);
        }
        m_shell.keepOnly(ready);
    });
    m_status = QStringLiteral("Detecting devices…");
    m_connectionMessage = QStringLiteral("Checking ADB and device connections…");
    // The order counts: the backup host needs the runner, and the backup manager takes a plain
    // pointer to the host.
    m_runner = std::make_unique<CommandRunner>(*this, riskDefaults);
    m_backupHost = std::make_unique<ModelBackupHost>(*this, *m_runner);
    m_backups = new BackupManager(m_backupHost.get(), nullptr, this);
    // These helpers receive a model that is still under construction. Their constructors may keep
    // the reference, but can count only on members created above them.
    m_monitor = std::make_unique<DeviceMonitor>(*this);
    m_server = std::make_unique<ServerControl>(*this);
    m_exports = std::make_unique<ExportTools>(*this);
    m_wirelessConnections = std::make_unique<WirelessConnections>(*this);
    m_screenshotTools = std::make_unique<ScreenshotTools>(*this);
    m_displaySettings = std::make_unique<DisplaySettings>(*this);
    m_systemBars = std::make_unique<SystemBarsControl>(*this);
    m_deviceFiles = std::make_unique<DeviceFiles>(*this);
    m_deviceSearch = std::make_unique<DeviceSearchWalk>(*this);
    m_appPackages = std::make_unique<AppPackages>(*this);
    m_names = std::make_unique<AppNames>(*this);
    m_apkExport = std::make_unique<APKExport>(*this);
    m_appInstallation = std::make_unique<AppInstallation>(*this);
    m_apkAnalysis = std::make_unique<APKAnalysis>(*this);
    // The store's notices, told once each: those from before the model (a
    // damaged store found when it opened) and every later one.
    connect(SettingsNotices::instance(), &SettingsNotices::added, this, &AppModel::takeSettingsNotices);
    // Called once by hand after connecting, since the connection reports only notices added from
    // now on.
    takeSettingsNotices();
}

void AppModel::takeSettingsNotices()
{
    // New notices go to the end, so older ones stay in front for dismissNotice. When nothing was
    // taken, the list and its observers are left alone.
    if (const MessageList taken = SettingsNotices::instance()->take(); !taken.isEmpty())
        setNotices(m_notices + taken);
}

void AppModel::dismissNotice()
{
    // Drops the oldest notice: with three waiting, the second becomes the first.
    if (!m_notices.isEmpty())
        setNotices(m_notices.mid(1));
}

AppModel::~AppModel()
{
    // The body runs before the members are destroyed, so the helpers used here still exist.
    // Running work is told to end before the objects it uses go away.
    m_lifetime.cancel();
    m_names->cancel();
    m_logs->stop();
    m_mirror->stop();
}

void AppModel::setSelected(const OptionalString &serial)
{
    // Choosing the same device again keeps its readings, logs and mirror session; without this
    // test it would clear them all.
    if (serial == m_selected)
        return;
    // Stored before the reset, so whatever the reset calls already sees the new selection through
    // selected() and device().
    m_selected = serial;
    // Observers (the main window loads the new device's information) must find the
    // previous device's readings already gone.
    resetForSelectionChange();
    Q_EMIT selectedChanged();
}

void AppModel::setOutput(const QString &output, const Message &note)
{
    // Text and note count as one value with one signal: the same text with a different note is
    // still a change.
    if (output == m_output && note == m_outputNote)
        return;
    m_output = output;
    m_outputNote = note;
    Q_EMIT outputChanged();
}

void AppModel::resetForSelectionChange()
{
    // Running work ends first and the values are cleared after it; the other way round, a late
    // result could fill a value that was just emptied. A new reading that belongs to one device
    // needs its own line here, or it stays visible after a switch. The device list itself is not
    // touched.
    m_names->cancel();
    m_logs->stop();
    m_mirror->stop();
    m_monitor->selectionChanged();
    setScreen(std::nullopt);
    setInfo({});
    setMemory(std::nullopt);
    setStorage(std::nullopt);
    setBattery(std::nullopt);
    // The CPU card would otherwise show the previous device's load.
    setCpu(std::nullopt);
    setPackages({});
    setAppNames({});
    setSystemPackages({});
    setFrozenPackages({});
    // AppInstallation::installOperation relies on this: without a user ID it adds no app to the
    // list, so an install that ends after a switch does not put its package among the new device's
    // apps.
    setPackageUserID(std::nullopt);
    setFiles({});
    // The previous folder may not exist on the new device.
    setFilesPath(QStringLiteral("/sdcard"));
    setDiagnostics(Message());
    setOutput({});
}

std::optional<Device> AppModel::device() const
{
    // Looked up on each call instead of being stored, so the answer follows the current list. A
    // device that has left the list gives no result although its serial is still selected. The
    // caller gets a copy, which stays valid when the list is replaced.
    if (!m_selected)
        return std::nullopt;
    for (const Device &candidate : m_devices) {
        if (candidate.id == *m_selected)
            return candidate;
    }
    return std::nullopt;
}

bool AppModel::deviceReady() const
{
    // False in three cases: nothing selected, the selected device no longer listed, or listed but
    // not ready. The single lookup makes both tests apply to the same reading.
    const auto current = device();
    return current && current->ready();
}

QString AppModel::adbPath() const
{
    // An override wins by being present, even when it is empty: the stored setting is then not
    // read. Without one, the setting is read on each call, so a changed path applies from the next
    // call on.
    const QString configured = m_adbOverride ? *m_adbOverride
                                             : AppSettings::store().value(QStringLiteral("adbPath")).toString();
    return ADBEngine::resolve(QStringLiteral("adb"), configured);
}

// --- Forwards to the concerns ---------------------------------------------------------

QCoro::Task<QString> AppModel::text(QStringList arguments, std::optional<QString> serial,
                                    std::optional<QString> input, double timeout,
                                    std::optional<CancelToken> cancel, Audit audit)
{
    // Hands back the runner's task without awaiting it here, so a failure in the run reaches the
    // caller at its own co_await.
    return m_runner->text(std::move(arguments), std::move(serial), std::move(input), timeout, std::move(cancel), audit);
}

QCoro::Task<AppModel::LineReading> AppModel::readLine(QStringList arguments, QString serial, double timeout,
                                                      Audit audit)
{
    // Unlike text(), this gives the runner a place for the failure, so the caller can have output
    // and failure together and decide between them. The device check needs that: it accepts an API
    // level even when wm failed at the end of the line. The reading lives in the coroutine frame,
    // so the pointer to its failure holds during the wait.
    LineReading reading;
    reading.output = co_await m_runner->text(std::move(arguments), std::move(serial), std::nullopt, timeout,
                                             std::nullopt, audit, nullptr, &reading.failure);
    co_return reading;
}

void AppModel::perform(const QString &title, Operation operation, std::function<void()> afterward)
{
    // The operation does the work, and afterward is the place for a follow-up such as the package
    // reload after a split install. Both are moved into the runner, so what they capture must stay
    // valid without the caller.
    m_runner->perform(title, std::move(operation), std::move(afterward));
}

void AppModel::command(const QString &title, const QStringList &arguments, double timeout)
{
    m_runner->command(title, arguments, timeout);
}

void AppModel::requestShell(const QString &line)
{
    m_runner->requestShell(line);
}

void AppModel::confirmRisk(const QString &phrase)
{
    m_runner->confirmRisk(phrase);
}

void AppModel::endRunningCommands()
{
    m_runner->endRunningCommands();
}

QCoro::Task<bool> AppModel::refresh(bool report)
{
    return m_monitor->refresh(report);
}

void AppModel::loadInfo()
{
    m_monitor->loadInfo();
}

QCoro::Task<void> AppModel::refreshMetrics()
{
    return m_monitor->refreshMetrics();
}

void AppModel::diagnoseConnection()
{
    m_monitor->diagnoseConnection();
}

QCoro::Task<bool> AppModel::deviceLost(QString serial)
{
    return m_monitor->lost(std::move(serial));
}

void AppModel::startADBServer()
{
    m_server->start();
}

void AppModel::stopADBServer()
{
    m_server->stop();
}

void AppModel::restartADBServer()
{
    m_server->restart();
}

void AppModel::exportDiagnostics()
{
    m_exports->exportDiagnostics();
}

void AppModel::exportAuditLog()
{
    m_exports->exportAuditLog();
}

void AppModel::setSavePanel(SavePanel panel)
{
    // Copied to the first receiver and moved to the second. The move must come last, or the other
    // one would get an emptied function.
    m_screenshotTools->setSavePanel(panel);
    m_exports->setSavePanel(std::move(panel));
}

void AppModel::setReveal(Reveal reveal)
{
    // The same order as in setSavePanel, for the same reason.
    m_screenshotTools->setReveal(reveal);
    m_exports->setReveal(std::move(reveal));
}

void AppModel::setDownloadsFolder(const QString &folder)
{
    m_exports->setDownloadsFolder(folder);
}

void AppModel::saveWirelessDevice(const QString &address, const QString &alias, const QString &service)
{
    m_wirelessConnections->save(address, alias, service);
}

void AppModel::renameWirelessDevice(const SavedWirelessDevice &device, const QString &alias)
{
    m_wirelessConnections->rename(device, alias);
}

void AppModel::removeWirelessDevice(const SavedWirelessDevice &device)
{
    m_wirelessConnections->remove(device);
}

void AppModel::reconnectWirelessDevice(const SavedWirelessDevice &device)
{
    m_wirelessConnections->reconnect(device);
}

void AppModel::discoverWirelessDevices()
{
    m_wirelessConnections->discover();
}

void AppModel::setDiscoveryBrowser(DiscoveryBrowser browser)
{
    m_wirelessConnections->setDiscoveryBrowser(std::move(browser));
}

// --- Screen tools ------------------------------------------------------------------------

void AppModel::screenshot()
{
    m_screenshotTools->screenshot();
}

void AppModel::captureScreenshotToShelf()
{
    m_screenshotTools->captureToShelf();
}

void AppModel::saveShelfScreenshot(const ScreenshotItem &item)
{
    m_screenshotTools->save(item);
}

void AppModel::copyShelfScreenshot(const ScreenshotItem &item)
{
    m_screenshotTools->copy(item);
}

void AppModel::setClipboard(Clipboard clipboard)
{
    m_screenshotTools->setClipboard(std::move(clipboard));
}

void AppModel::loadScreen()
{
    m_displaySettings->load();
}

void AppModel::updateScreen(std::optional<QString> dpi, std::optional<QString> width, std::optional<QString> height,
                            bool resetDPI, bool resetSize)
{
    // Nothing is checked at this level: the texts and both reset flags reach the display settings
    // as given.
    m_displaySettings->update(std::move(dpi), std::move(width), std::move(height), resetDPI, resetSize);
}

void AppModel::changeSystemBars(bool hideStatus, bool hideNavigation, const QSet<QString> &hiddenIcons, bool restore)
{
    m_systemBars->change(hideStatus, hideNavigation, hiddenIcons, restore);
}

// --- Device files and search -------------------------------------------------------

QCoro::Task<void> AppModel::readFiles(QString path, QString serial)
{
    // The caller names the device, so this call does not look at the current selection.
    return m_deviceFiles->readFiles(std::move(path), std::move(serial));
}

void AppModel::loadFiles(std::optional<QString> path)
{
    m_deviceFiles->loadFiles(std::move(path));
}

void AppModel::makeDirectory(const QString &name)
{
    m_deviceFiles->makeDirectory(name);
}

void AppModel::renameFile(const DeviceFile &file, const QString &name)
{
    m_deviceFiles->renameFile(file, name);
}

void AppModel::deleteFile(const DeviceFile &file)
{
    m_deviceFiles->deleteFile(file);
}

void AppModel::upload(const QString &localFile)
{
    m_deviceFiles->upload(localFile);
}

void AppModel::download(const DeviceFile &file, const QString &destination)
{
    m_deviceFiles->download(file, destination);
}

void AppModel::uploadWithProgress(const QString &localFile)
{
    m_deviceFiles->uploadWithProgress(localFile);
}

void AppModel::downloadWithProgress(const DeviceFile &file, const QString &destination,
                                    std::optional<QString> serial)
{
    // The serial may be absent here, whereas downloadAll requires one; the choice for an absent
    // serial is left to the helper.
    m_deviceFiles->downloadWithProgress(file, destination, std::move(serial));
}

void AppModel::downloadAll(const DeviceFileList &files, const QString &folder, const QString &serial)
{
    m_deviceFiles->downloadAll(files, folder, serial);
}

void AppModel::cancelTransfer()
{
    m_deviceFiles->cancelTransfer();
}

void AppModel::startDeviceSearch(const DeviceSearchQuery &query)
{
    m_deviceSearch->start(query);
}

void AppModel::cancelDeviceSearch()
{
    m_deviceSearch->cancel();
}

void AppModel::reveal(const QString &path) const
{
    // Uses the export tools' function, which setReveal replaces together with the one of the
    // screenshot tools.
    m_exports->reveal(path);
}

// --- Installed apps -----------------------------------------------------------------------

void AppModel::loadPackages()
{
    m_appPackages->loadPackages();
}

void AppModel::setFrozen(const QString &id, bool frozen)
{
    m_appPackages->setFrozen(id, frozen);
}

QCoro::Task<void> AppModel::executeFrozen(QString id, bool frozen, QString serial, qint64 expectedUser)
{
    // The caller passes both the device and the user it expects, where setFrozen passes only the
    // package and the new state.
    return m_appPackages->executeFrozen(std::move(id), frozen, std::move(serial), expectedUser);
}

void AppModel::setFrozenBatch(const QStringList &ids, bool frozen)
{
    m_appPackages->setFrozenBatch(ids, frozen);
}

void AppModel::uninstall(const QString &id)
{
    m_appPackages->uninstall(id);
}

void AppModel::fetchAppNames()
{
    m_names->fetch();
}

void AppModel::cancelAppNames()
{
    // The same cancel also runs on a change of selection and when the model is destroyed.
    m_names->cancel();
}

void AppModel::extract(const QString &id, const QString &folder)
{
    m_apkExport->extract(id, folder);
}

void AppModel::extractPackages(const QStringList &ids, const QString &folder)
{
    m_apkExport->extractPackages(ids, folder);
}

void AppModel::setExportClock(Clock clock)
{
    m_apkExport->setClock(std::move(clock));
}

void AppModel::parseAPK(const QUrl &url)
{
    // Fills only the metadata and file name for the page. It creates no preview, so
    // installPrepared cannot follow it directly.
    m_appInstallation->parseAPK(url);
}

void AppModel::prepareInstallation(const QUrl &url)
{
    // First half of a single install: stores the preview that installPrepared needs. The preview
    // appears only after the file, and the device if one is ready, have been read.
    m_appInstallation->prepareInstallation(url);
}

// --- Installs and offline analysis ----------------------------------------------------

void AppModel::installPrepared()
{
    // Second half. A missing preview, a changed device or a changed file sets an error; a risk not
    // yet accepted or a busy runner returns without one and keeps the preview for another try.
    m_appInstallation->installPrepared();
}

void AppModel::installMultipleAPKs(const QList<QUrl> &urls)
{
    // Needs no preview: the files are examined and installed in one operation, and the outcome
    // goes to the batch report as well as the output.
    m_appInstallation->installMultipleAPKs(urls);
}

void AppModel::analyseAPKOffline(const QUrl &url)
{
    // Takes only the file: no serial is passed on, unlike the install path.
    m_apkAnalysis->analyse(url);
}
