#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

// Without XDG_RUNTIME_DIR, Qt makes "runtime-<user>" in the temporary folder and
// leaves it there. A test or benchmark program calls this before anything else
// runs (Q_CONSTRUCTOR_FUNCTION) and gets a private one instead, removed when it
// ends; the programs it starts inherit it.
inline void usePrivateRuntimeFolder()
{
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        return;
    static std::unique_ptr<QTemporaryDir> folder =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/nerav-test-runtime-XXXXXX"));
    if (folder->isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder->path()));
}
