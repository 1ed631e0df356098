#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <time.h>

// The processor time of the calling thread: the work of an event without the
// time a loaded machine gave to other processes meanwhile.
inline qint64 threadCpuNs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// An application (QCoreApplication or QApplication) that times every outermost
// event delivery on the GUI thread, by the clock and by processor time, and names
// the longest of the current phase. Nested deliveries are part of the outer one.
// With NERAV_BENCH_LONGEST set, every event over 40 ms is printed as it happens.
template<class Base>
class TimedApplication : public Base
{
public:
    using Base::Base;

    bool timing = true;
    qint64 longestNs = 0;
    QString longestWhat;
    qint64 longestCpuNs = 0;
    QString longestCpuWhat;
    int overFrame = 0;  // events of the phase over 16 ms
    qint64 events = 0;  // outermost events of the phase

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing || m_depth > 0)
            return Base::notify(receiver, event);
        ++m_depth;
        QElapsedTimer clock;
        clock.start();
        const qint64 cpuStart = threadCpuNs();
        // Taken before delivery: the receiver may be gone afterwards. The class
        // name is static, so describing an event costs nothing until it is kept.
        const int type = event->type();
        const char *className = receiver->metaObject()->className();
        const auto what = [&] { return QString::fromLatin1(className) + QStringLiteral(" event ") + QString::number(type); };
        const bool result = Base::notify(receiver, event);
        const qint64 elapsed = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs() - cpuStart;
        --m_depth;
        ++events;
        if (elapsed > 16'000'000)
            ++overFrame;
        if (elapsed > 40'000'000 && qEnvironmentVariableIsSet("NERAV_BENCH_LONGEST"))
            std::printf("  !! %s: %.1f ms\n", qPrintable(what()), double(elapsed) / 1e6);
        if (elapsed > longestNs) {
            longestNs = elapsed;
            longestWhat = what();
        }
        if (cpu > longestCpuNs) {
            longestCpuNs = cpu;
            longestCpuWhat = what();
        }
        return result;
    }

    void resetLongest()
    {
        longestNs = 0;
        longestWhat.clear();
        longestCpuNs = 0;
        longestCpuWhat.clear();
        overFrame = 0;
        events = 0;
    }

    // The longest event of the phase in milliseconds; the phase starts again.
    double takeLongestMs()
    {
        const double ms = double(longestNs) / 1e6;
        resetLongest();
        return ms;
    }

private:
    int m_depth = 0;
};
