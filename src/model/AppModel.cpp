#include "AppModel.h"

#include "AppSettings.h"
#include "BackupManager.h"
#include "CommandAuditor.h"
#include "LogStream.h"
#include "MirrorSession.h"
#include "ScreenshotShelf.h"
#include "ShellTools.h"
#include "TransferJob.h"
#include "WirelessBookmarks.h"

#include <QSettings>

AppModel::AppModel(std::optional<QString> adbOverride, bool revealExports, QSettings *riskDefaults, QObject *parent)
    : QObject(parent),
      m_adbOverride(std::move(adbOverride)),
      m_revealExports(revealExports),
      m_riskDefaults(riskDefaults),
      m_logs(new LogStream(this)),
      m_mirror(new MirrorSession(this)),
      m_auditor(new CommandAuditor(nullptr, this)),
      m_wireless(new WirelessBookmarks(nullptr, this)),
      m_transfer(new TransferJob(this)),
      m_shellTools(new ShellTools(nullptr, this)),
      m_screenshots(new ScreenshotShelf(this)),
      m_backups(new BackupManager(nullptr, this))
{
    m_filesPath = QStringLiteral("/sdcard");
    m_status = QStringLiteral("Detecting devices…");
    m_connectionMessage = QStringLiteral("Checking ADB and device connections…");
    QSettings &risk = m_riskDefaults ? *m_riskDefaults : AppSettings::store();
    m_riskAccepted = risk.value(QStringLiteral("riskAcknowledged"), false).toBool();
    if (!m_riskAccepted)
        m_riskPrompt = RiskPrompt();
}

AppModel::~AppModel()
{
    m_lifetime.cancel();
    if (m_nameTask)
        m_nameTask->cancel();
    if (m_searchTask)
        m_searchTask->cancel();
    m_logs->stop();
    m_mirror->stop();
}

void AppModel::setSelected(const OptionalString &serial)
{
    const bool changed = serial != m_selected;
    m_selected = serial;
    Q_EMIT selectedChanged();
    if (changed)
        resetForSelectionChange();
}

void AppModel::resetForSelectionChange()
{
    if (m_nameTask)
        m_nameTask->cancel();
    m_logs->stop();
    m_mirror->stop();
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
    setPackageUserID(std::nullopt);
    setFiles({});
    setFilesPath(QStringLiteral("/sdcard"));
    m_overviewSerial.reset();
    setDiagnostics({});
    setOutput({});
}

std::optional<Device> AppModel::device() const
{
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
    const auto current = device();
    return current && current->ready();
}

QString AppModel::adbPath() const
{
    const QString configured = m_adbOverride ? *m_adbOverride
                                             : AppSettings::store().value(QStringLiteral("adbPath")).toString();
    return ADBEngine::resolve(QStringLiteral("adb"), configured);
}
