#pragma once

#include "AppModel.h"

// Exports and diagnostics: the diagnostics folder, the audit log as CSV and the
// direct-save screenshot, with the windows' save panel and file-manager reveal.
class ExportTools
{
public:
    explicit ExportTools(AppModel &model);

    void exportDiagnostics();
    void exportAuditLog();
    void screenshot();
    // The PNG bytes of the device's screen (a raw read, not audited).
    QCoro::Task<QByteArray> captureScreenshot(QString serial);

    void setSavePanel(AppModel::SavePanel panel) { m_savePanel = std::move(panel); }
    void setReveal(AppModel::Reveal reveal) { m_reveal = std::move(reveal); }
    void setDownloadsFolder(const QString &folder) { m_downloadsFolder = folder; }
    void reveal(const QString &path) const;

private:
    QCoro::Task<void> diagnosticsOperation();
    QCoro::Task<void> screenshotOperation(QString serial, QString path);

    AppModel &m_model;
    AppModel::SavePanel m_savePanel;
    AppModel::Reveal m_reveal;
    QString m_downloadsFolder;
};
