#pragma once

#include <QByteArray>
#include <QFile>
#include <algorithm>

// The middle value of a run's samples (the upper one of an even count); 0 when
// there are none.
template<class Samples>
double median(Samples values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A "<field> <n> kB" line of /proc/self/status ("VmRSS:", "VmHWM:") in KiB;
// -1 where there is no such file (not Linux).
inline qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline qint64 residentKiB()
{
    return statusKiB("VmRSS:");
}

// Starts the peak resident size ("VmHWM:") again from the current size (Linux).
inline void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}
