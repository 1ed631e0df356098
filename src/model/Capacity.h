#pragma once

#include <QMetaType>
#include <QString>
#include <optional>

// Total and available bytes of memory or of the data partition.
struct Capacity {
    qint64 total = 0;
    qint64 available = 0;

    qint64 used() const { return total - available < 0 ? 0 : total - available; }
    double fraction() const;

    // From /proc/meminfo (MemAvailable, else MemFree + Buffers + Cached).
    static std::optional<Capacity> memory(const QString &text);
    // From `df -k /data`: the first line whose size and available columns are numbers.
    static std::optional<Capacity> storage(const QString &text);
    // A byte count for people: 1024-based units in the user's regional format.
    static QString formatted(qint64 bytes);

    bool operator==(const Capacity &) const = default;
};
Q_DECLARE_METATYPE(Capacity)
