#pragma once

#include "AppModel.h"

#include <QHash>
#include <optional>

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
    QCoro::Task<bool> lost(QString serial);

    // The selection moved: the next poll loads the new device's information.
    void selectionChanged();

    // The device scripts of one read. Their sections are split on markers
    // ("__NERAV_<SECTION>_<token>__", each on a line of its own) made with a
    // fresh random token for every read.
    static QString marker(const QString &section, const QString &token);
    static QString informationScript(const QString &token);
    static QString metricsScript(const QString &token);

    // The information script's output split on its two markers, each found
    // exactly once; ADBError otherwise.
    struct InformationSections {
        QHash<QString, QString> properties;  // getprop's "[key]: [value]" lines
        QString memory;
        QString storage;
    };
    static InformationSections informationSections(const QString &output, const QString &token);
    // The metrics script's output split the same way; none when a marker is
    // missing or repeated.
    struct MetricSections {
        QString memory;
        QString battery;
        QString cpu;
    };
    static std::optional<MetricSections> metricSections(const QString &output, const QString &token);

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
