// Time to parse one metrics answer (memory, battery and CPU pieces of the home
// page's 5-second read), on texts of a real device's size.
#include "Capacity.h"
#include "DeviceBattery.h"
#include "DeviceCPU.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdio>

namespace {
// The 33 lines carry the field names of /proc/meminfo with made-up, steadily rising values, so the
// text has a realistic length and shape while its figures describe no real device.
QString meminfo()
{
    QString text;
    const char *keys[] = {"MemTotal", "MemFree", "MemAvailable", "Buffers", "Cached", "SwapCached", "Active",
                          "Inactive", "Active(anon)", "Inactive(anon)", "Active(file)", "Inactive(file)", "Unevictable",
                          "Mlocked", "SwapTotal", "SwapFree", "Dirty", "Writeback", "AnonPages", "Mapped", "Shmem",
                          "KReclaimable", "Slab", "SReclaimable", "SUnreclaim", "KernelStack", "PageTables",
                          "CommitLimit", "Committed_AS", "VmallocTotal", "VmallocUsed", "CmaTotal", "CmaFree"};
    int value = 1000;
    // The value grows before it is printed, so MemTotal reads 8919 and MemFree 16838; the width of
    // 16 right-aligns each number.
    for (const char *key : keys)
        text += QStringLiteral("%1:%2 kB\n").arg(QLatin1String(key)).arg(value += 7919, 16);
    return text;
}

// The TOTAL line comes after 120 process lines, so a scan from the front has to pass them all to
// reach it.
QString cpuinfo()
{
    QString text = QStringLiteral("Load: 5.21 / 4.12 / 3.98\nCPU usage from 64066ms to 4047ms ago (2026-12-16 10:00:00.000 "
                                  "to 2026-12-16 10:01:00.000):\n");
    // Both %2 markers take the same argument: i = 13 gives "0.3% 1013/com.example.process1013".
    for (int i = 0; i < 120; ++i)
        text += QStringLiteral("  0.%1% %2/com.example.process%2: 0.1% user + 0.1% kernel / faults: 12 minor\n").arg(i % 10).arg(1000 + i);
    text += QStringLiteral("12% TOTAL: 8.1% user + 3.9% kernel + 0% iowait + 0% irq + 0% softirq\n");
    return text;
}
}

int main()
{
    const QString memory = meminfo();
    const QString battery = QStringLiteral("Current Battery Service state:\n  AC powered: false\n  USB powered: true\n"
                                           "  Wireless powered: false\n  Max charging current: 500000\n"
                                           "  Max charging voltage: 5000000\n  Charge counter: 2999999\n  status: 2\n"
                                           "  health: 2\n  present: true\n  level: 85\n  scale: 100\n  voltage: 4200\n"
                                           "  temperature: 305\n  technology: Li-ion\n");
    const QString cpu = cpuinfo();
    constexpr int rounds = 5000;
    QElapsedTimer clock;
    clock.start();
    int found = 0;
    for (int i = 0; i < rounds; ++i) {
        // Counting the successful parses uses every result and lets the last line show a
        // shortfall: 15000/15000 means that none of the three parsers rejected its text.
        found += Capacity::memory(memory).has_value();
        found += DeviceBattery::parse(battery).has_value();
        found += DeviceCPU::parse(cpu).has_value();
    }
    // One round parses all three texts, so this is microseconds for the three together: 1 s in
    // total gives 1e9 / 1000 / 5000 = 200 µs.
    const double perRead = double(clock.nsecsElapsed()) / 1000.0 / rounds;
    std::printf("metrics text: %lld characters\nparse of one metrics read: %.1f µs (%d/%d parsed)\n",
                static_cast<long long>(memory.size() + battery.size() + cpu.size()), perRead, found, rounds * 3);
    return 0;
}
