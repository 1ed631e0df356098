// Linked into every test program: before anything opens a settings store or asks
// for a standard location, QStandardPaths switches to its test locations, so no
// test can read or write the user's real settings.
#include "PrivateRuntimeFolder.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace {
void enableTestMode()
{
    QStandardPaths::setTestModeEnabled(true);
}
}

Q_CONSTRUCTOR_FUNCTION(usePrivateRuntimeFolder)
Q_COREAPP_STARTUP_FUNCTION(enableTestMode)
