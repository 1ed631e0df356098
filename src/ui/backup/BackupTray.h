#pragma once

#include <optional>

// Whether the backup menu lives in a system tray, which keeps the application
// (and its automatic backups) running with the main window closed. Without
// one, the menu is in the main window's menu bar and closing the window quits.
// The desktop decides unless a test does.
namespace BackupTray {

bool available();

// Decides available() while it lives, then restores the one before.
class Decided
{
public:
    explicit Decided(bool available);
    ~Decided();
    Decided(const Decided &) = delete;
    Decided &operator=(const Decided &) = delete;

private:
    std::optional<bool> m_previous;
};

}
