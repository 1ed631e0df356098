#pragma once

#include <QString>

// Shows a file or folder selected in the desktop's file manager: the
// org.freedesktop.FileManager1 ShowItems call on the session bus where there is
// one, else the parent folder opened through QDesktopServices. Never waits.
namespace FileManagerReveal {

void show(const QString &path);

}
