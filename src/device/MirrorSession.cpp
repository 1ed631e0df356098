#include "MirrorSession.h"

MirrorSession::MirrorSession(QObject *parent) : QObject(parent)
{
    m_message = QStringLiteral("Click Start Mirroring to view and control your device in a separate window.");
}

void MirrorSession::stop()
{
    setRunning(false);
    setMessage(QStringLiteral("Mirroring stopped."));
}
