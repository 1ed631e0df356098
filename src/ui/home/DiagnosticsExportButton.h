#pragma once

#include <QPushButton>

class AppModel;

// Exports the diagnostics folder; usable while the risks are acknowledged and
// nothing is busy.
class DiagnosticsExportButton : public QPushButton
{
    Q_OBJECT
public:
    explicit DiagnosticsExportButton(AppModel *model, QWidget *parent = nullptr);

private:
    void updateEnabled();

    AppModel *m_model;
};
