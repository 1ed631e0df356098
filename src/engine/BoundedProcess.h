#pragma once

#include "CancelToken.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

// What a bounded run collected. `started` is false when the tool could not be
// launched at all, so callers can say so instead of reporting an empty finding.
struct BoundedResult {
    QString text;
    bool started = false;
    // The tool's exit status when it ended by itself with one (not stopped at the
    // deadline or by cancelling, not ended by a signal). A tool that fails at once
    // (a browser without its daemon) tells itself apart from an empty finding here.
    std::optional<int> exitCode;
    bool cancelled = false;  // stopped because the token was cancelled
};

// Runs a short-lived system tool (lsof, the multicast-DNS browser) for a bounded
// time and hands back everything it printed. Never fails; there is no output limit.
namespace BoundedProcess {

inline constexpr double minimumDuration = 0.5;
inline constexpr int defaultGraceMs = 150;

// Standard output and error together, in arrival order. The tool runs at most
// `duration` seconds (never less than half a second); a tool still running then
// gets SIGTERM and, `graceMs` later, SIGKILL. A tool that ends by itself is not
// waited for any longer. Cancelling `cancel` stops the tool the same way at once
// (a token already cancelled starts nothing); the run then completes, once the
// tool has ended, with `cancelled` set.
QCoro::Task<BoundedResult> collect(QString path, QStringList arguments, double duration,
                                   int graceMs = defaultGraceMs, std::optional<CancelToken> cancel = std::nullopt);

}
