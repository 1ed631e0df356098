#pragma once

#include "AppModel.h"

// Device monitoring: the polled device list with the selection rule and the watch
// probe, the selected device's information, the home page's metrics and the
// connection diagnosis. Background reads (the poll, the probe, the metrics) run
// through the command runner unrecorded; a refresh the user asked for is recorded.
class DeviceMonitor
{
public:
    explicit DeviceMonitor(AppModel &model);

    QCoro::Task<bool> refresh(bool report);
    void loadInfo();
    QCoro::Task<void> refreshMetrics();
    void diagnoseConnection();
    QCoro::Task<std::optional<bool>> listedReady(QString serial);

    // The selection moved: the next poll loads the new device's information.
    void selectionChanged();

    static QString informationScript();
    static QString metricsScript();

private:
    void applySelectionRule();
    QCoro::Task<void> probeWatches(AppModel::Audit audit);
    QCoro::Task<void> loadInfoOperation(QString serial);
    QCoro::Task<void> diagnoseOperation();
    void showDiagnostics(const QString &path, const QString &version, const QString &listing);

    AppModel &m_model;
    // Serial whose information was last requested; cleared by a selection change.
    OptionalString m_overviewSerial;
    bool m_refreshingMetrics = false;
    // Serials checked for a watch during their present connection. A serial that
    // leaves the device list is forgotten: its return is a new connection.
    StringSet m_probed;
};
