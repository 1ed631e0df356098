#pragma once

#include "DeviceFile.h"

#include <QList>
#include <QString>
#include <optional>

// What the device search looks for and how it orders what it finds.
struct DeviceSearchQuery {
    enum class Sort { Name, Size, Date };

    QString text;
    Sort sort = Sort::Name;
    bool descending = false;
    int depth = 3;           // folder levels listed below the start folder
    int folderLimit = 400;   // the most folders one search lists

    bool operator==(const DeviceSearchQuery &) const = default;

    // The text, trimmed, is not empty.
    bool isActive() const;

    // Every key, in the order the panel offers them.
    static QList<Sort> allSorts();
    static QString rawValue(Sort sort);                       // "name", "size", "date"
    static std::optional<Sort> sortFromRawValue(const QString &raw);
    static QString title(Sort sort);                          // English: "Name", "Size", "Modified"
};

// Pure functions over listings for the device search.
namespace DeviceSearch {

// The name (not trimmed) contains the trimmed, lower-cased text; an empty text
// matches nothing.
bool matches(const DeviceFile &file, const QString &text);

// A stable ascending sort by the key, reversed whole when descending. By name in
// the natural order; folders are not put first. CPU-bound on many results.
QList<DeviceFile> sorted(QList<DeviceFile> files, DeviceSearchQuery::Sort sort, bool descending);

// The folders a walk descends into: folders that are not links, in order.
QList<DeviceFile> directories(const QList<DeviceFile> &files);

// The first entry of each path, order otherwise kept.
QList<DeviceFile> dedupe(const QList<DeviceFile> &files);

}
