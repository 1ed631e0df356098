#pragma once

#include "ADBServerTools.h"
#include "AppModel.h"

struct BoundedResult;

// ADB server tools: start, stop and restart the server as titled operations, each
// followed by a fresh device list, and the listeners of the server port.
class ServerControl
{
public:
    explicit ServerControl(AppModel &model);

    void start();
    void stop();
    void restart();

    // Listeners of the port adb's server uses (ADBServerTools::serverPort(), read
    // once per query); the status line says when lsof could not run.
    struct PortReport {
        int port = ADBServerTools::defaultPort;
        QStringList listeners;
        Message status;
    };
    static QCoro::Task<PortReport> queryPort();

private:
    // Built outside the coroutine: GCC 12 mishandles temporaries there.
    static PortReport portReport(int port, const BoundedResult &lsof);
    void run(const QString &title, const QList<QStringList> &commands);
    QCoro::Task<void> operation(QList<QStringList> commands);

    AppModel &m_model;
};
