#pragma once

// What the process may use, set once at the very start, and what its children
// get back. The application writes its children's output itself, so a
// file-size limit (a login shell's `ulimit -f`, a service's LimitFSIZE=) must
// end a write with EFBIG, which the run reports, and not end the whole
// application with SIGXFSZ. Each run holds several descriptors while it lives,
// and an application opened from the macOS Dock gets only 256: the soft limit
// on open files goes up to what the hard limit allows.
//
// Children start as the application was started: SIGXFSZ at its default and
// the soft limit on open files the application was given, so that a child
// using select() never meets a descriptor number it cannot handle.
class ProcessLimits
{
public:
    // First thing in main(), before any thread, window or run.
    static void applyAtStart();

    // In a child between fork and exec; async-signal-safe calls only.
    static void restoreInChild();
};
