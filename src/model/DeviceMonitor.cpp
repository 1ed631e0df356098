/*
 * Reads the state of attached devices through adb and writes it into the shared AppModel. A
 * refresh lists the devices, settles the selection, probes ready devices for being watches, then
 * loads the information table once for the selected device, while a separate metrics read updates
 * memory, battery and CPU. Both larger reads run several commands in one shell line, with markers
 * between them that the section functions later split on, so script and parser must be given the
 * same token. The methods are coroutines: the model can change or disappear while adb runs, so
 * results are applied only after the model, and for device values the selection, has been checked
 * again.
 */
#include "DeviceMonitor.h"

#include "ADBError.h"
#include "TextParsing.h"

#include <QPointer>
#include <QUuid>

namespace {

// These names go into the printed marker and into the one searched for, so both sides must use the
// same constant.
const QString memorySection = QStringLiteral("MEMORY");
const QString storageSection = QStringLiteral("STORAGE");
const QString batterySection = QStringLiteral("BATTERY");
const QString cpuSection = QStringLiteral("CPU");

// A device value is whatever the device holds (a property may span lines), so a
// fixed marker could be among them: each read marks its sections with a fresh
// random token that no device text can equal.
QString freshToken()
{
    // Id128 gives 32 hex digits without braces or dashes, so the token holds nothing that the
    // single quotes or the printf format of markerLine would treat specially.
    return QUuid::createUuid().toString(QUuid::Id128);
}

// The printf that puts a marker on a line of its own between two commands.
QString markerLine(const QString &section, const QString &token)
{
    // The doubled backslash leaves a literal \n for the device's printf to expand. The leading one
    // starts a new line even when the command before ended without a newline, so the marker never
    // sticks to its last text.
    return QStringLiteral("printf '\\n%1\\n'").arg(DeviceMonitor::marker(section, token));
}

// The information table: label in `info` → system property.
const QList<std::pair<QString, QString>> &informationProperties()
{
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("Model"), QStringLiteral("ro.product.model")},
        {QStringLiteral("Manufacturer"), QStringLiteral("ro.product.manufacturer")},
        {QStringLiteral("Android"), QStringLiteral("ro.build.version.release")},
        {QStringLiteral("API"), QStringLiteral("ro.build.version.sdk")},
        {QStringLiteral("Device Type"), QStringLiteral("ro.build.characteristics")},
        {QStringLiteral("Build"), QStringLiteral("ro.build.display.id")},
        {QStringLiteral("Wear OS ID"), QStringLiteral("ro.cw.build.platform_mr")},
    };
    return table;
}

// "[key]: [value]" lines of getprop; a later key replaces an earlier one.
QHash<QString, QString> properties(QStringView text)
{
    // For "[ro.x]: [7]" the separator is at 5: the left part "[ro.x" loses its first character,
    // the part from 9, "7]", loses its last, and "ro.x" maps to "7".
    QHash<QString, QString> result;
    for (const QStringView line : TextParsing::lines(text)) {
        // A line with no separator, or with a second one, cannot be split in only one way and is
        // skipped.
        const qsizetype separator = line.indexOf(u"]: [");
        if (separator < 0 || line.indexOf(u"]: [", separator + 1) >= 0)
            continue;
        const QStringView key = line.left(separator);
        QStringView value = line.mid(separator + 4);
        // A carriage return has to go first, or the later chop would remove it and leave the
        // closing bracket in the value.
        if (value.endsWith(u'\r'))
            value.chop(1);
        // Guards the chop below, which needs at least one character. "[k]: []" still passes, as
        // its value part is "]", and is stored as an empty string.
        if (key.isEmpty() || value.isEmpty())
            continue;
        result.insert(key.mid(1).toString(), value.chopped(1).toString());
    }
    return result;
}

// Exactly two pieces around one marker, or none.
std::optional<std::pair<QString, QString>> splitOnce(const QString &text, const QString &marker)
{
    const qsizetype at = text.indexOf(marker);
    if (at < 0 || text.indexOf(marker, at + marker.size()) >= 0)
        return std::nullopt;
    return std::make_pair(text.left(at), text.mid(at + marker.size()));
}

} // namespace

DeviceMonitor::DeviceMonitor(AppModel &model) : m_model(model)
{
}

// Builds the text for both the scripts and the splitters; a change here reaches both together.
QString DeviceMonitor::marker(const QString &section, const QString &token)
{
    return QStringLiteral("__NERAV_%1_%2__").arg(section, token);
}

QString DeviceMonitor::informationScript(const QString &token)
{
    // Semicolons rather than && let the later reads run when an earlier one fails. The section
    // order here is the order in which informationSections splits.
    return QStringLiteral("getprop; %1; cat /proc/meminfo; %2; df -k /data")
        .arg(markerLine(memorySection, token), markerLine(storageSection, token));
}

QString DeviceMonitor::metricsScript(const QString &token)
{
    return QStringLiteral("cat /proc/meminfo; %1; dumpsys battery; %2; dumpsys cpuinfo")
        .arg(markerLine(batterySection, token), markerLine(cpuSection, token));
}

DeviceMonitor::InformationSections DeviceMonitor::informationSections(const QString &output, const QString &token)
{
    // Cuts from the front: properties end at the memory marker, then the remainder is cut at the
    // storage marker. Only the properties are parsed here; memory and storage stay raw text for
    // Capacity.
    const auto memorySplit = splitOnce(output, marker(memorySection, token));
    if (!memorySplit)
        throw ADBError(QStringLiteral("Could not parse device information. Try again."));
    const auto storageSplit = splitOnce(memorySplit->second, marker(storageSection, token));
    if (!storageSplit)
        throw ADBError(QStringLiteral("Could not parse device storage information. Try again."));
    return {properties(memorySplit->first), storageSplit->first, storageSplit->second};
}

std::optional<DeviceMonitor::MetricSections> DeviceMonitor::metricSections(const QString &output, const QString &token)
{
    // Cuts from the back: the CPU marker first, then the battery marker in what precedes it. A
    // missing or repeated marker gives none instead of throwing, so a background reading can be
    // dropped quietly.
    const auto cpuSplit = splitOnce(output, marker(cpuSection, token));
    if (!cpuSplit)
        return std::nullopt;
    const auto batterySplit = splitOnce(cpuSplit->first, marker(batterySection, token));
    if (!batterySplit)
        return std::nullopt;
    return MetricSections{batterySplit->first, batterySplit->second, cpuSplit->second};
}

void DeviceMonitor::selectionChanged()
{
    // Makes the next successful refresh load the information again, even if the same device is
    // selected once more.
    m_overviewSerial.reset();
}

// Keeps a selection that is still listed, whatever its state, and otherwise takes the first device
// or none. With B selected, a list of A, B keeps B, while A, C moves to A.
void DeviceMonitor::applySelectionRule()
{
    const DeviceList &devices = m_model.devices();
    if (const auto &selected = m_model.selected()) {
        for (const Device &listed : devices) {
            if (listed.id == *selected)
                return;
        }
    }
    m_model.setSelected(devices.isEmpty() ? OptionalString() : OptionalString(devices.first().id));
}

// Gives true only when the list was read and applied. With `report` false the run stays out of the
// audit log and a failure raises no error, though the status still shows it.
QCoro::Task<bool> DeviceMonitor::refresh(bool report)
{
    if (!m_model.riskAccepted() || m_model.refreshing() || m_model.busy())
        co_return false;
    // Becomes null when the model is destroyed during a co_await, hence the checks below before
    // the model or a member is touched again.
    QPointer<AppModel> self(&m_model);
    // Set before the first suspension, so a second refresh started meanwhile returns at the guard
    // above. Each ending below that still has a model clears it.
    m_model.setRefreshing(true);
    const AppModel::Audit audit = report ? AppModel::Audit::Recorded : AppModel::Audit::Unrecorded;

    QString listing;
    QStringList listArguments;
    listArguments << QStringLiteral("devices") << QStringLiteral("-l");
    try {
        listing = co_await m_model.text(listArguments, std::nullopt, std::nullopt, ADBEngine::defaultTimeout,
                                        std::nullopt, audit);
    } catch (const std::exception &error) {
        if (!self)
            co_return false;
        // adb's own words when it ran and failed; ours when it could not be found.
        const Message message = errorMessage(error);
        // Without a readable list no device counts as attached, so the probe results go too and
        // each device is probed afresh when it returns.
        m_probed.clear();
        m_model.setDevices({});
        m_model.setSelected(std::nullopt);
        m_model.setConnectionMessage(message);
        m_model.setStatus(message);
        if (report)
            m_model.setError(message);
        m_model.setRefreshing(false);
        co_return false;
    }
    if (!self)
        co_return false;
    m_model.setDevices(Device::parse(listing));
    // Must follow setDevices, because the rule reads the list from the model.
    applySelectionRule();

    co_await probeWatches(audit);
    if (!self)
        co_return false;

    const Message guidance = ConnectionGuidance::message(m_model.devices());
    m_model.setConnectionMessage(guidance);
    // An operation may have started while the probes were awaited; its status text is left alone.
    if (!m_model.busy())
        m_model.setStatus(guidance);
    // Loads once per device: loadInfo records the serial. If it declines because the model is
    // busy, nothing is recorded and the next refresh tries again.
    if (const auto current = m_model.device(); current && current->ready() && m_overviewSerial != current->id)
        loadInfo();
    m_model.setRefreshing(false);
    co_return true;
}

// Tells whether `serial` is gone, which includes being listed but not ready. It reads a fresh list
// and leaves the model's own list and selection as they were.
QCoro::Task<bool> DeviceMonitor::lost(QString serial)
{
    QPointer<AppModel> self(&m_model);
    QString listing;
    QStringList arguments;
    arguments << QStringLiteral("devices") << QStringLiteral("-l");
    try {
        listing = co_await m_model.text(arguments, std::nullopt, std::nullopt, ADBEngine::defaultTimeout,
                                        std::nullopt, AppModel::Audit::Unrecorded);
    } catch (const std::exception &) {
        // An unreadable list proves nothing.
        co_return false;
    }
    if (!self)
        co_return false;
    const QList<Device> devices = Device::parse(listing);
    co_return std::none_of(devices.cbegin(), devices.cend(),
                           [&](const Device &device) { return device.id == serial && device.ready(); });
}

QCoro::Task<void> DeviceMonitor::probeWatches(AppModel::Audit audit)
{
    QPointer<AppModel> self(&m_model);
    // A copy, since the model's list can be replaced while a probe is awaited.
    const DeviceList listed = m_model.devices();
    StringSet present;
    for (const Device &device : listed)
        present.insert(device.id);
    // Forgets devices no longer listed, so one that is unplugged and attached again is probed
    // again.
    m_probed.intersect(present);

    for (const Device &candidate : listed) {
        // Devices that are not ready are left for a later refresh; known watches and devices
        // already answered need no second run.
        if (!candidate.ready() || m_model.watchIDs().contains(candidate.id) || m_probed.contains(candidate.id))
            continue;
        QStringList arguments;
        arguments << QStringLiteral("shell") << QStringLiteral("getprop") << QStringLiteral("ro.build.characteristics");
        try {
            const QString characteristics = co_await m_model.text(arguments, candidate.id, std::nullopt, 5,
                                                                  std::nullopt, audit);
            if (!self)
                co_return;
            // A failed probe is tried again at the next poll.
            m_probed.insert(candidate.id);
            // A substring test, because the property can hold a comma-separated list such as
            // "nosdcard,watch".
            if (characteristics.contains(QLatin1String("watch"))) {
                // Read again after the wait and written back whole, so ids added meanwhile are
                // kept.
                StringSet watches = m_model.watchIDs();
                watches.insert(candidate.id);
                m_model.setWatchIDs(watches);
            }
        } catch (const std::exception &) {
            if (!self)
                co_return;
        }
    }
}

void DeviceMonitor::loadInfo()
{
    const auto current = m_model.device();
    if (!current || !current->ready() || m_model.busy())
        return;
    const QString serial = current->id;
    // Recorded before the read runs, so a failing device is not read again at each refresh. A
    // direct call does not consult it and always reads.
    m_overviewSerial = serial;
    m_model.perform(QStringLiteral("Read Device Info"), [this, serial] { return loadInfoOperation(serial); });
}

QCoro::Task<void> DeviceMonitor::loadInfoOperation(QString serial)
{
    QPointer<AppModel> self(&m_model);
    const QString token = freshToken();
    QStringList arguments;
    arguments << QStringLiteral("shell") << informationScript(token);
    // The line's status is that of its last read (df), which old devices' df
    // fails on its own: a section that came marked is read whatever the status,
    // and one that does not parse is none. Without the marks the line itself
    // failed, in its own words.
    const AppModel::LineReading reading = co_await m_model.readLine(arguments, serial, 20);
    InformationSections sections;
    try {
        sections = informationSections(reading.output, token);
    } catch (const ADBError &) {
        if (reading.failure)
            throw *reading.failure;
        throw;
    }
    StringMap information;
    information.insert(QStringLiteral("Serial"), serial);
    // A property the device lacks gives an empty string, so the table has the same eight labels
    // for each device.
    for (const auto &[label, property] : informationProperties())
        information.insert(label, sections.properties.value(property));

    std::optional<QString> batteryText;
    QStringList batteryArguments;
    batteryArguments << QStringLiteral("shell") << QStringLiteral("dumpsys") << QStringLiteral("battery");
    // The battery is optional: if this read fails it is shown as none and the rest is still
    // applied.
    try {
        batteryText = co_await m_model.text(batteryArguments, serial, std::nullopt, 10);
    } catch (const std::exception &) {
    }
    // The user may have switched devices during the reads; these values must not appear under
    // another selection.
    if (!self || m_model.selected() != serial)
        co_return;
    m_model.setBattery(batteryText ? DeviceBattery::parse(*batteryText) : std::nullopt);
    m_model.setInfo(information);
    m_model.setMemory(Capacity::memory(sections.memory));
    m_model.setStorage(Capacity::storage(sections.storage));
}

QCoro::Task<void> DeviceMonitor::refreshMetrics()
{
    // The flag keeps a slow reading from overlapping with the next one; the readiness check comes
    // before the selection is dereferenced below.
    if (!m_model.riskAccepted() || m_model.busy() || m_refreshingMetrics || !m_model.deviceReady())
        co_return;
    QPointer<AppModel> self(&m_model);
    const QString serial = *m_model.selected();
    m_refreshingMetrics = true;
    const QString token = freshToken();
    QString output;
    QStringList arguments;
    arguments << QStringLiteral("shell") << metricsScript(token);
    try {
        // Whatever its last read (dumpsys cpuinfo) ended with: the sections tell.
        output = (co_await m_model.readLine(arguments, serial, 12, AppModel::Audit::Unrecorded)).output;
    } catch (const std::exception &) {
        if (self)
            m_refreshingMetrics = false;
        co_return;
    }
    if (!self)
        co_return;
    // Cleared before the result is judged, so a reading dropped below does not block later ones.
    m_refreshingMetrics = false;
    const auto sections = metricSections(output, token);
    // A stale or incomplete reading is discarded whole, leaving the previous values in place.
    if (m_model.selected() != serial || !sections)
        co_return;
    m_model.setMemory(Capacity::memory(sections->memory));
    m_model.setBattery(DeviceBattery::parse(sections->battery));
    m_model.setCpu(DeviceCPU::parse(sections->cpu));
}

void DeviceMonitor::diagnoseConnection()
{
    m_model.perform(QStringLiteral("Connection Diagnostics"), [this] { return diagnoseOperation(); });
}

QCoro::Task<void> DeviceMonitor::diagnoseOperation()
{
    QPointer<AppModel> self(&m_model);
    const QString path = m_model.adbPath();
    QStringList versionArguments;
    versionArguments << QStringLiteral("version");
    // A failure here or in the listing leaves through the exception to perform, before the device
    // list is touched.
    const QString version = co_await m_model.text(versionArguments);
    QStringList listArguments;
    listArguments << QStringLiteral("devices") << QStringLiteral("-l");
    const QString listing = co_await m_model.text(listArguments);
    if (!self)
        co_return;
    m_model.setDevices(Device::parse(listing));
    applySelectionRule();
    showDiagnostics(path, version, listing);
}

void DeviceMonitor::showDiagnostics(const QString &path, const QString &version, const QString &listing)
{
    // Needs the list just stored by the caller, so that the guidance agrees with the listing shown
    // beside it.
    const Message guidance = ConnectionGuidance::message(m_model.devices());
    m_model.setConnectionMessage(guidance);
    // adb's words as it wrote them; our guidance follows the interface language.
    m_model.setDiagnostics(Message::composed(
        QStringLiteral("ADB path: {0}\n\n{1}\n\n{2}\n\n{3}"),
        {Message::outside(path), Message::outside(version), Message::outside(listing), guidance}));
}
