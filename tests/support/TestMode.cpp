// Linked into every test program: before anything opens a settings store or asks
// for a standard location, QStandardPaths switches to its test locations, so no
// test can read or write the user's real settings.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace {
void enableTestMode()
{
    QStandardPaths::setTestModeEnabled(true);
}

// Without XDG_RUNTIME_DIR, Qt makes "runtime-<user>" in the temporary folder and
// leaves it there. A test program gets a private one instead, removed when it
// ends; the programs it starts inherit it.
void usePrivateRuntimeFolder()
{
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        return;
    static std::unique_ptr<QTemporaryDir> folder =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/nerav-test-runtime-XXXXXX"));
    if (folder->isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder->path()));
}
}

Q_CONSTRUCTOR_FUNCTION(usePrivateRuntimeFolder)
Q_COREAPP_STARTUP_FUNCTION(enableTestMode)
