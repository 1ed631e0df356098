/*
 * Keeps the saved devices as a sorted list in memory and writes the whole list to the settings on
 * each change. The changing methods edit a copy and hand it to publish(), which replaces the list,
 * stores it and then signals, so a refused address or alias leaves both list and settings as they
 * were. save() and markConnected() find an entry by address, rename() and remove() by id.
 */
#include "WirelessBookmarks.h"

#include "ADBEngine.h"
#include "ADBError.h"
#include "AppSettings.h"
#include "StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {
// Counts what a reader sees as characters: "e" with a combining accent is one here, though two in
// size(). The finder returns -1 past the end, so an empty text gives 0.
int graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool isLineBreak(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Joins a surrogate pair into one code point. An empty text gives 0, which isLineBreak() does not
// match.
char32_t firstScalar(QStringView text)
{
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

// The grapheme clusters of a text, in order.
QList<QStringView> clusters(const QString &text)
{
    // The views point into `text`, so the caller must keep that string alive and unchanged while
    // it uses them.
    QList<QStringView> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() > 0) {
        result << QStringView(text).mid(start, finder.position() - start);
        start = finder.position();
    }
    return result;
}
}

WirelessBookmarks::WirelessBookmarks(QSettings *store, QObject *parent) : QObject(parent), m_store(store)
{
    // Element by element: a damaged entry costs only itself. Entries are not
    // validated here; what was stored is shown as it is.
    m_devices = sorted(StoredJson::readList(this->store().value(QLatin1String(key)), SavedWirelessDevice::fromJson));
}

QSettings &WirelessBookmarks::store() const
{
    return m_store ? *m_store : AppSettings::store();
}

std::optional<QString> WirelessBookmarks::validationIssue(const QString &alias)
{
    // Trimmed before the checks, as save() and rename() store it: blanks or line breaks at the
    // ends neither count nor cause a refusal.
    const QString trimmed = alias.trimmed();
    if (graphemeCount(trimmed) > aliasLimit)
        return QStringLiteral("Aliases are limited to 40 characters.");
    for (const char32_t c : trimmed.toUcs4()) {
        if (isLineBreak(c))
            return QStringLiteral("Aliases cannot contain line breaks.");
    }
    return std::nullopt;
}

QString WirelessBookmarks::fittedAlias(const QString &name)
{
    // A CR LF pair is one character and becomes one blank.
    QString oneLine;
    for (const QStringView cluster : clusters(name))
        oneLine += isLineBreak(firstScalar(cluster)) ? QStringView(u" ") : cluster;
    // Trimming before the cut keeps leading blanks from using up the limit.
    oneLine = oneLine.trimmed();
    const QList<QStringView> kept = clusters(oneLine).mid(0, aliasLimit);
    QString cut;
    for (const QStringView cluster : kept)
        cut += cluster;
    // The cut can fall just after a blank: 39 letters, a blank and more text leave 40 characters,
    // of which the last goes here.
    return cut.trimmed();
}

QList<SavedWirelessDevice> WirelessBookmarks::sorted(QList<SavedWirelessDevice> devices)
{
    std::stable_sort(devices.begin(), devices.end(), [](const SavedWirelessDevice &a, const SavedWirelessDevice &b) {
        const bool aUsed = a.lastConnected.has_value();
        const bool bUsed = b.lastConnected.has_value();
        if (aUsed != bUsed)
            return aUsed;
        // Here both have a time or neither has, so testing `aUsed` covers both dereferences. Equal
        // times fall through to the address.
        if (aUsed && *a.lastConnected != *b.lastConnected)
            return *a.lastConnected > *b.lastConnected;
        return a.address < b.address;
    });
    return devices;
}

SavedWirelessDevice WirelessBookmarks::save(const QString &address, const QString &alias, const QString &service)
{
    // Throws for an invalid address, and trims a valid one so that it matches the stored form.
    const QString normalised = ADBEngine::endpoint(address);
    if (auto issue = validationIssue(alias))
        throw ADBError(*issue);
    QList<SavedWirelessDevice> devices = m_devices;
    auto existing = std::find_if(devices.begin(), devices.end(),
                                 [&](const SavedWirelessDevice &device) { return device.address == normalised; });
    SavedWirelessDevice entry;
    entry.id = QUuid::createUuid();
    // An existing entry keeps its id and last connection; the new id serves only an address not
    // yet saved.
    if (existing != devices.end())
        entry = *existing;
    entry.address = normalised;
    entry.alias = alias.trimmed();
    // An empty service leaves the stored one in place.
    if (!service.isEmpty())
        entry.service = service;
    if (existing != devices.end())
        *existing = entry;
    else
        devices.append(entry);
    publish(sorted(devices));
    return entry;
}

void WirelessBookmarks::rename(const SavedWirelessDevice &device, const QString &alias)
{
    auto devices = m_devices;
    auto existing = std::find_if(devices.begin(), devices.end(),
                                 [&](const SavedWirelessDevice &entry) { return entry.id == device.id; });
    // An entry no longer in the list is ignored before the alias is checked, so even an invalid
    // alias does not throw then.
    if (existing == devices.end())
        return;
    if (auto issue = validationIssue(alias))
        throw ADBError(*issue);
    existing->alias = alias.trimmed();
    publish(sorted(devices));
}

void WirelessBookmarks::remove(const SavedWirelessDevice &device)
{
    auto devices = m_devices;
    devices.removeIf([&](const SavedWirelessDevice &entry) { return entry.id == device.id; });
    // Removal keeps the order, so no sorting is needed. An unknown id still stores the list and
    // signals.
    publish(devices);
}

// The address is compared as given, so it must have the form save() stored. One that is not saved
// is ignored and adds no entry.
void WirelessBookmarks::markConnected(const QString &address, const QDateTime &moment)
{
    auto devices = m_devices;
    auto existing = std::find_if(devices.begin(), devices.end(),
                                 [&](const SavedWirelessDevice &entry) { return entry.address == address; });
    if (existing == devices.end())
        return;
    existing->lastConnected = moment;
    publish(sorted(devices));
}

// Relies on the list being sorted. If no device has ever connected, this is the first by address,
// with no `lastConnected`.
std::optional<SavedWirelessDevice> WirelessBookmarks::mostRecent() const
{
    if (m_devices.isEmpty())
        return std::nullopt;
    return m_devices.first();
}

// Does not sort: callers pass the list in its final order. The signal comes last, so its receivers
// find the new list already in place and handed to the settings.
void WirelessBookmarks::publish(QList<SavedWirelessDevice> devices)
{
    m_devices = std::move(devices);
    persist();
    Q_EMIT devicesChanged();
}

void WirelessBookmarks::persist()
{
    QJsonArray array;
    for (const auto &device : std::as_const(m_devices))
        array.append(device.toJson());
    store().setValue(QLatin1String(key), QJsonDocument(array).toJson(QJsonDocument::Compact));
    AppSettings::save(store());
}
