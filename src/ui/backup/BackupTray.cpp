/*
 * Answers whether a tray is available from an override if one is set, otherwise from the desktop.
 */
#include "BackupTray.h"

#include <QSystemTrayIcon>
#include <utility>

namespace {

std::optional<bool> &decided()
{
    static std::optional<bool> value;
    return value;
}

} // namespace

bool BackupTray::available()
{
    if (const std::optional<bool> &value = decided())
        return *value;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Keeps the earlier override, so nested instances unwind in reverse order.
BackupTray::Decided::Decided(bool available) : m_previous(std::exchange(decided(), available)) {}

BackupTray::Decided::~Decided()
{
    decided() = m_previous;
}
