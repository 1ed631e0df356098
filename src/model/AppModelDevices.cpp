// Device polling, device information, metrics and the connection diagnosis.
#include "AppModel.h"

#include "ADBError.h"
#include "TextParsing.h"

#include <QPointer>

namespace {

// Polls the device list and reads device information, live metrics and connection diagnostics
// through text(). refresh() and diagnoseOperation() publish the parsed list and then apply the
// selection rule; refresh() also starts loadInfo() for a ready selection whose serial differs from
// m_overviewSerial. Several reads travel in one shell line with markers printed between them, and
// splitOnce() cuts the output apart again, so the scripts and these constants must agree.
// Information and metrics reads fix the serial before waiting and publish only if it is still
// selected.
const QString memoryMarker = QStringLiteral("__NERAV_MEMORY__");
const QString storageMarker = QStringLiteral("__NERAV_STORAGE__");
const QString batteryMarker = QStringLiteral("__NERAV_BATTERY__");
const QString cpuMarker = QStringLiteral("__NERAV_CPU__");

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
    QHash<QString, QString> result;
    for (const QStringView line : TextParsing::lines(text)) {
        const qsizetype separator = line.indexOf(u"]: [");
        if (separator < 0 || line.indexOf(u"]: [", separator + 1) >= 0)
            continue;
        const QStringView key = line.left(separator);
        QStringView value = line.mid(separator + 4);
        if (value.endsWith(u'\r'))
            value.chop(1);
        if (key.isEmpty() || value.isEmpty())
            continue;
        // For "[ro.product.model]: [Pixel]" the separator is at 17, the key is "[ro.product.model"
        // and the value "Pixel]"; dropping one character from each gives the pair. An empty
        // property, "[]", is kept with an empty value.
        result.insert(key.mid(1).toString(), value.chopped(1).toString());
    }
    return result;
}

// Exactly two pieces around one marker, or none.
std::optional<std::pair<QString, QString>> splitOnce(const QString &text, const QString &marker)
{
    const qsizetype at = text.indexOf(marker);
    // The second search starts behind the whole marker. A marker that is absent or repeated gives
    // none, since the place to cut would be in doubt.
    if (at < 0 || text.indexOf(marker, at + marker.size()) >= 0)
        return std::nullopt;
    return std::make_pair(text.left(at), text.mid(at + marker.size()));
}

} // namespace

QString AppModel::informationScript()
{
    // Each marker is printed after a newline, so it starts its own line even when the output
    // before it does not end in one. Semicolons let a later command run even if an earlier one
    // fails.
    return QStringLiteral("getprop; printf '\\n__NERAV_MEMORY__\\n'; cat /proc/meminfo; printf '\\n__NERAV_STORAGE__\\n'; df -k /data");
}

QString AppModel::metricsScript()
{
    return QStringLiteral(
        "cat /proc/meminfo; printf '\\n__NERAV_BATTERY__\\n'; dumpsys battery; printf '\\n__NERAV_CPU__\\n'; dumpsys cpuinfo");
}

// Keeps a selection that is still listed, ready or not; otherwise takes the first device, or none.
// With B selected, a list of A and C moves the selection to A.
void AppModel::applySelectionRule()
{
    if (m_selected) {
        for (const Device &listed : m_devices) {
            if (listed.id == *m_selected)
                return;
        }
    }
    setSelected(m_devices.isEmpty() ? OptionalString() : OptionalString(m_devices.first().id));
}

QCoro::Task<void> AppModel::refresh(bool report)
{
    if (!m_riskAccepted || m_refreshing || m_busy)
        co_return;
    QPointer<AppModel> self(this);
    setRefreshing(true);

    QString listing;
    QStringList listArguments;
    listArguments << QStringLiteral("devices") << QStringLiteral("-l");
    try {
        listing = co_await text(listArguments);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        const QString message = describeError(error);
        setDevices({});
        setSelected(std::nullopt);
        setConnectionMessage(message);
        setStatus(message);
        if (report)
            setError(message);
        setRefreshing(false);
        co_return;
    }
    if (!self)
        co_return;
    setDevices(Device::parse(listing));
    applySelectionRule();

    // Copied because the loop waits inside: refresh() does not hold the busy gate, so a diagnosis
    // started meanwhile can replace m_devices.
    const DeviceList probed = m_devices;
    for (const Device &candidate : probed) {
        if (!candidate.ready() || m_watchIDs.contains(candidate.id))
            continue;
        QStringList arguments;
        arguments << QStringLiteral("shell") << QStringLiteral("getprop") << QStringLiteral("ro.build.characteristics");
        try {
            const QString characteristics = co_await text(arguments, candidate.id, std::nullopt, 5);
            if (!self)
                co_return;
            // The property is a comma-separated list, so "nosdcard,watch" matches too. Only
            // watches are remembered; other ready devices are asked again at the next refresh.
            if (characteristics.contains(QLatin1String("watch"))) {
                StringSet watches = m_watchIDs;
                watches.insert(candidate.id);
                setWatchIDs(watches);
            }
        } catch (const std::exception &) {
            if (!self)
                co_return;
        }
    }

    const QString guidance = ConnectionGuidance::message(m_devices);
    setConnectionMessage(guidance);
    // An operation may have taken the busy gate during the waits above, and its title must then
    // stay in the status line.
    if (!m_busy)
        setStatus(guidance);
    if (const auto current = device(); current && current->ready() && m_overviewSerial != current->id)
        loadInfo();
    setRefreshing(false);
}

void AppModel::loadInfo()
{
    const auto current = device();
    if (!current || !current->ready() || m_busy)
        return;
    const QString serial = current->id;
    // Set before the read runs, so while it holds this serial refresh() does not start the read
    // again, even after a failure.
    m_overviewSerial = serial;
    perform(QStringLiteral("Read Device Info"), [this, serial] { return loadInfoOperation(serial); });
}

QCoro::Task<void> AppModel::loadInfoOperation(QString serial)
{
    QPointer<AppModel> self(this);
    QStringList arguments;
    arguments << QStringLiteral("shell") << informationScript();
    const QString output = co_await text(arguments, serial, std::nullopt, 20);

    const auto memorySplit = splitOnce(output, memoryMarker);
    if (!memorySplit)
        throw ADBError(QStringLiteral("Could not parse device information. Try again."));
    const auto storageSplit = splitOnce(memorySplit->second, storageMarker);
    if (!storageSplit)
        throw ADBError(QStringLiteral("Could not parse device storage information. Try again."));

    const QHash<QString, QString> read = properties(memorySplit->first);
    StringMap information;
    information.insert(QStringLiteral("Serial"), serial);
    // A property the device did not report becomes an empty text, so each label is present.
    for (const auto &[label, property] : informationProperties())
        information.insert(label, read.value(property));

    std::optional<QString> batteryText;
    QStringList batteryArguments;
    batteryArguments << QStringLiteral("shell") << QStringLiteral("dumpsys") << QStringLiteral("battery");
    try {
        // The battery has a command and a time limit of its own; when it fails, the battery is
        // none and the rest is still published.
        batteryText = co_await text(batteryArguments, serial, std::nullopt, 10);
    } catch (const std::exception &) {
    }
    // The catch above also swallows the cancellation that text() throws for a destroyed model, so
    // `self` is tested before m_selected is read. Nothing has been published yet, so a device that
    // lost the selection leaves no partial result.
    if (!self || m_selected != serial)
        co_return;
    setBattery(batteryText ? DeviceBattery::parse(*batteryText) : std::nullopt);
    setInfo(information);
    setMemory(Capacity::memory(storageSplit->first));
    setStorage(Capacity::storage(storageSplit->second));
}

QCoro::Task<void> AppModel::refreshMetrics()
{
    if (!m_riskAccepted || m_busy || m_refreshingMetrics || !deviceReady())
        co_return;
    QPointer<AppModel> self(this);
    const QString serial = *m_selected;
    // Keeps a second metrics read from overlapping this one; both the failure and the success path
    // clear it while the model exists.
    m_refreshingMetrics = true;
    QString output;
    QStringList arguments;
    arguments << QStringLiteral("shell") << metricsScript();
    try {
        output = co_await text(arguments, serial, std::nullopt, 12);
    } catch (const std::exception &) {
        if (self)
            m_refreshingMetrics = false;
        co_return;
    }
    if (!self)
        co_return;
    m_refreshingMetrics = false;
    // Cut from the end: first at the CPU marker, then at the battery marker in what precedes it.
    // Both cuts come before the first setter, so output lacking a marker leaves the previous
    // values in place.
    const auto cpuSplit = splitOnce(output, cpuMarker);
    if (m_selected != serial || !cpuSplit)
        co_return;
    const auto batterySplit = splitOnce(cpuSplit->first, batteryMarker);
    if (!batterySplit)
        co_return;
    setMemory(Capacity::memory(batterySplit->first));
    setBattery(DeviceBattery::parse(batterySplit->second));
    setCpu(DeviceCPU::parse(cpuSplit->second));
}

void AppModel::diagnoseConnection()
{
    perform(QStringLiteral("Connection Diagnostics"), [this] { return diagnoseOperation(); });
}

QCoro::Task<void> AppModel::diagnoseOperation()
{
    QPointer<AppModel> self(this);
    const QString path = adbPath();
    QStringList versionArguments;
    versionArguments << QStringLiteral("version");
    const QString version = co_await text(versionArguments);
    QStringList listArguments;
    listArguments << QStringLiteral("devices") << QStringLiteral("-l");
    const QString listing = co_await text(listArguments);
    if (!self)
        co_return;
    setDevices(Device::parse(listing));
    applySelectionRule();
    const QString guidance = ConnectionGuidance::message(m_devices);
    setConnectionMessage(guidance);
    // One arg() call with four texts fills the places in a single pass, so a percent sign and
    // digit inside adb's output is not taken for a place.
    setDiagnostics(QStringLiteral("ADB path: %1\n\n%2\n\n%3\n\n%4").arg(path, version, listing, guidance));
}
