/*
 * Filters, orders and reduces device listings for a search, and converts sort keys to and from
 * text. The functions keep no state between calls: they take entries and return new lists or plain
 * answers. Ordering by name goes through NaturalOrder::order(), while size and date compare the
 * entries' own fields.
 */
#include "DeviceSearch.h"

#include <QSet>
#include <algorithm>

bool DeviceSearchQuery::isActive() const
{
    return !text.trimmed().isEmpty();
}

QList<DeviceSearchQuery::Sort> DeviceSearchQuery::allSorts()
{
    return {Sort::Name, Sort::Size, Sort::Date};
}

QString DeviceSearchQuery::rawValue(Sort sort)
{
    // Name leaves the switch and shares the final return, which also answers for a value outside
    // the enum.
    switch (sort) {
    case Sort::Size:
        return QStringLiteral("size");
    case Sort::Date:
        return QStringLiteral("date");
    case Sort::Name:
        break;
    }
    return QStringLiteral("name");
}

std::optional<DeviceSearchQuery::Sort> DeviceSearchQuery::sortFromRawValue(const QString &raw)
{
    // Searches through rawValue(), so reading and writing cannot disagree. The match is exact, so
    // "Size" gives nullopt, and a key missing from allSorts() would never be found.
    for (const Sort sort : allSorts()) {
        if (rawValue(sort) == raw)
            return sort;
    }
    return std::nullopt;
}

QString DeviceSearchQuery::title(Sort sort)
{
    switch (sort) {
    case Sort::Size:
        return QStringLiteral("Size");
    case Sort::Date:
        return QStringLiteral("Modified");
    case Sort::Name:
        break;
    }
    return QStringLiteral("Name");
}

bool DeviceSearch::matches(const DeviceFile &file, const QString &text)
{
    const QString needle = text.trimmed().toLower();
    // The empty check is needed because every string contains the empty one. " IMG " matches
    // "my_img_01.jpg".
    return !needle.isEmpty() && file.name().toLower().contains(needle);
}

QList<DeviceFile> DeviceSearch::sorted(QList<DeviceFile> files, DeviceSearchQuery::Sort sort, bool descending)
{
    if (sort == DeviceSearchQuery::Sort::Name) {
        QStringList names;
        names.reserve(files.size());
        for (const DeviceFile &file : std::as_const(files))
            names.append(file.name());
        // No ranks are passed, so folders mix with files here, unlike in sortListing().
        const QList<qsizetype> order = NaturalOrder::order(names);
        QList<DeviceFile> result;
        result.reserve(files.size());
        for (const qsizetype index : order)
            result.append(std::move(files[index]));
        files = std::move(result);
    } else if (sort == DeviceSearchQuery::Sort::Size) {
        std::stable_sort(files.begin(), files.end(),
                         [](const DeviceFile &a, const DeviceFile &b) { return a.size < b.size; });
    } else {
        std::stable_sort(files.begin(), files.end(),
                         [](const DeviceFile &a, const DeviceFile &b) { return a.modified < b.modified; });
    }
    // Reversing also turns ties around: a and b of equal size come out as b, a.
    if (descending)
        std::reverse(files.begin(), files.end());
    return files;
}

QList<DeviceFile> DeviceSearch::directories(const QList<DeviceFile> &files)
{
    QList<DeviceFile> result;
    for (const DeviceFile &file : files) {
        // Entries from parse() never have both flags, but the fields are public and can be set
        // elsewhere.
        if (file.directory && !file.symbolicLink)
            result.append(file);
    }
    return result;
}

QList<DeviceFile> DeviceSearch::dedupe(const QList<DeviceFile> &files)
{
    QList<DeviceFile> result;
    QSet<QString> seen;
    for (const DeviceFile &file : files) {
        // Paths are compared as plain text, so "/a" and "//a" count as two entries.
        if (!seen.contains(file.path)) {
            seen.insert(file.path);
            result.append(file);
        }
    }
    return result;
}
