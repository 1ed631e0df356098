#include "ProcessLimits.h"

#include <QList>
#include <QtGlobal>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#if defined(Q_OS_DARWIN)
#include <climits>
#include <sys/sysctl.h>
#endif

namespace {

// The limit on open files the application was started with. Written before
// any thread exists, read by children between fork and exec: plain data.
struct rlimit startedWith = {};
bool startKnown = false;

// The soft limits to try, the highest first: the hard limit, where macOS's
// setrlimit() refuses more than the kernel's ceiling per process (and
// RLIM_INFINITY), documented as OPEN_MAX.
QList<rlim_t> openFilesCandidates(rlim_t hard)
{
#if defined(Q_OS_DARWIN)
    QList<rlim_t> candidates;
    int perProcess = 0;
    size_t size = sizeof perProcess;
    if (::sysctlbyname("kern.maxfilesperproc", &perProcess, &size, nullptr, 0) == 0 && perProcess > 0)
        candidates << std::min(hard, rlim_t(perProcess));
    candidates << std::min(hard, rlim_t(OPEN_MAX));
    return candidates;
#else
    return {hard};
#endif
}

} // namespace

void ProcessLimits::applyAtStart()
{
    // A write past the file-size limit then fails with EFBIG, told by the
    // operation that made it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);

    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return;
    if (!startKnown) {
        startedWith = files;
        startKnown = true;
    }
    for (const rlim_t soft : openFilesCandidates(files.rlim_max)) {
        if (files.rlim_cur != RLIM_INFINITY && soft <= files.rlim_cur)
            return;
        struct rlimit raised = files;
        raised.rlim_cur = soft;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            return;
    }
}

void ProcessLimits::restoreInChild()
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(SIGXFSZ, &byDefault, nullptr);
    if (startKnown)
        ::setrlimit(RLIMIT_NOFILE, &startedWith);
}
