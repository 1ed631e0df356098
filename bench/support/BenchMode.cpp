// Linked into every benchmark: a private runtime folder as the tests have (Qt
// leaves "runtime-<user>" behind otherwise), and the output kept to figures: the
// offscreen platform's notice for every window it cannot manage ("This plugin
// does not support propagateSizeHints()") is dropped, every other message kept.
#include "PrivateRuntimeFolder.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler previousHandler = nullptr;

void dropPlatformNotices(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support ")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

void filterPlatformNotices()
{
    previousHandler = qInstallMessageHandler(dropPlatformNotices);
}

}

Q_CONSTRUCTOR_FUNCTION(usePrivateRuntimeFolder)
Q_CONSTRUCTOR_FUNCTION(filterPlatformNotices)
