/*
 * Lets a root thread write files as an ordinary user, so that space reserved for root is refused
 * to it. The constructor drops CAP_SYS_RESOURCE, which opens that reserve, then switches the file
 * system ids and raises CAP_DAC_READ_SEARCH again. Two flags record what restore() has to undo.
 * Ids and capabilities belong to the calling thread, so restore() and the destructor must run on
 * the thread that made the object.
 */
#include "UnprivilegedWriter.h"

#include <unistd.h>

#if defined(Q_OS_LINUX)
#include <linux/capability.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>

namespace {

struct Capabilities {
    // Process id 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
};

bool read(Capabilities &capabilities)
{
    return ::syscall(SYS_capget, &capabilities.header, capabilities.data) == 0;
}

bool write(Capabilities &capabilities)
{
    return ::syscall(SYS_capset, &capabilities.header, capabilities.data) == 0;
}

// Capabilities are spread over 32-bit words: number 24 is bit 24 of word 0.
constexpr unsigned resourceBit = 1u << (CAP_SYS_RESOURCE % 32);
constexpr int resourceWord = CAP_SYS_RESOURCE / 32;
constexpr unsigned searchBit = 1u << (CAP_DAC_READ_SEARCH % 32);
constexpr int searchWord = CAP_DAC_READ_SEARCH / 32;

// The file system user and group ids of this thread, unchanged.
uid_t currentFsuid()
{
    return uid_t(::setfsuid(uid_t(-1)));
}

gid_t currentFsgid()
{
    return gid_t(::setfsgid(gid_t(-1)));
}

}

UnprivilegedWriter::UnprivilegedWriter()
{
    if (::geteuid() != 0) {
        m_skipReason = QStringLiteral("only root can write as another user");
        return;
    }
    Capabilities capabilities;
    if (!read(capabilities)) {
        m_skipReason = QStringLiteral("the capabilities of this thread cannot be read");
        return;
    }
    if (capabilities.data[resourceWord].effective & resourceBit) {
        // Only the effective set loses it; it stays permitted, so restore() can raise it again.
        capabilities.data[resourceWord].effective &= ~resourceBit;
        if (!write(capabilities)) {
            m_skipReason = QStringLiteral("CAP_SYS_RESOURCE cannot be dropped");
            return;
        }
        m_resourceDropped = true;
    }
    ::setfsgid(user);
    ::setfsuid(user);
    // setfsuid and setfsgid report no errors, so the ids are read back.
    if (currentFsuid() != user || currentFsgid() != user) {
        restore();
        m_skipReason = QStringLiteral("the file system user id cannot be changed");
        return;
    }
    m_dropped = true;
    // The new file system user cleared root's file capabilities; the one that
    // passes folders comes back, so that the user reaches a folder of its own
    // inside a private one (a TMPDIR under a folder of mode 0700).
    if (!read(capabilities) || !(capabilities.data[searchWord].permitted & searchBit)) {
        restore();
        m_skipReason = QStringLiteral("CAP_DAC_READ_SEARCH is not permitted");
        return;
    }
    // Set in the freshly read state: the copy from before the id change would bring back all of
    // root's file capabilities.
    capabilities.data[searchWord].effective |= searchBit;
    if (!write(capabilities)) {
        restore();
        m_skipReason = QStringLiteral("CAP_DAC_READ_SEARCH cannot be kept");
    }
}

// Can be called repeatedly: a flag is cleared only once its step succeeded, so a later call tries
// the rest again.
bool UnprivilegedWriter::restore()
{
    if (m_dropped) {
        ::setfsuid(0);
        ::setfsgid(0);
        m_dropped = currentFsuid() != 0 || currentFsgid() != 0;
    }
    if (m_resourceDropped) {
        Capabilities capabilities;
        if (read(capabilities)) {
            capabilities.data[resourceWord].effective |= resourceBit;
            m_resourceDropped = !write(capabilities);
        }
    }
    return !m_dropped && !m_resourceDropped;
}

#else

UnprivilegedWriter::UnprivilegedWriter() : m_skipReason(QStringLiteral("writing as another user is tried on Linux only"))
{
}

bool UnprivilegedWriter::restore()
{
    return true;
}

#endif

UnprivilegedWriter::~UnprivilegedWriter()
{
    restore();
}
