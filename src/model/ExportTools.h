#pragma once

#include "AppModel.h"

// Exports and diagnostics: the diagnostics folder and the audit log as CSV, with
// the windows' save panel and file-manager reveal. The diagnostics files are
// written on a worker; the result is published on the GUI thread.
class ExportTools
{
public:
    explicit ExportTools(AppModel &model);

    void exportDiagnostics();
    void exportAuditLog();

    void setSavePanel(AppModel::SavePanel panel) { m_savePanel = std::move(panel); }
    void setReveal(AppModel::Reveal reveal) { m_reveal = std::move(reveal); }
    void setDownloadsFolder(const QString &folder) { m_downloadsFolder = folder; }
    void reveal(const QString &path) const;

private:
    QCoro::Task<void> diagnosticsOperation();

    AppModel &m_model;
    AppModel::SavePanel m_savePanel;
    AppModel::Reveal m_reveal;
    QString m_downloadsFolder;
};
