#pragma once

#include <QString>

#include <sys/types.h>

// While one lives, the thread that made it, and every thread that thread
// starts meanwhile, writes files as a user without privilege: another file
// system user and group, and without the capability that lets root into a file
// system's reserved blocks. Of root's file privileges it keeps only the one
// that passes folders (CAP_DAC_READ_SEARCH), so that it reaches its own folder
// wherever the test's folders lie. The kernel keeps all of this per thread, so
// the test's other threads stay root, and a child started meanwhile is root
// again once it executes its program. Linux only; skipReason() says why it could not be.
class UnprivilegedWriter
{
public:
    static constexpr uid_t user = 65534;

    UnprivilegedWriter();
    ~UnprivilegedWriter();
    UnprivilegedWriter(const UnprivilegedWriter &) = delete;
    UnprivilegedWriter &operator=(const UnprivilegedWriter &) = delete;

    QString skipReason() const { return m_skipReason; }

    // Gives the privilege back; true when this thread writes as root again.
    bool restore();

private:
    QString m_skipReason;
    bool m_dropped = false;
    bool m_resourceDropped = false;
};
