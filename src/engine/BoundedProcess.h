#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

// What a bounded run collected. `started` is false when the tool could not be
// launched at all, so callers can say so instead of reporting an empty finding.
struct BoundedResult {
    QString text;
    bool started = false;
};

// Runs a short-lived system tool (lsof, the multicast-DNS browser) for a bounded
// time and hands back everything it printed. Never fails; the exit status is not
// looked at and there is no output limit.
namespace BoundedProcess {

inline constexpr double minimumDuration = 0.5;
inline constexpr int defaultGraceMs = 150;

// Standard output and error together, in arrival order. The tool runs at most
// `duration` seconds (never less than half a second); a tool still running then
// gets SIGTERM and, `graceMs` later, SIGKILL. A tool that ends by itself is not
// waited for any longer. Cancelling the awaiting task does not shorten the run.
QCoro::Task<BoundedResult> collect(QString path, QStringList arguments, double duration,
                                   int graceMs = defaultGraceMs);

}
