#pragma once

#include <QWidget>

class AppModel;
class AppNameOptions;
class InstallOptionsPanel;
class MultiAPKInstallPanel;
class OfflineAPKAnalysisView;
class QLabel;
class QPushButton;

// The "Install Apps" page: Choose APK… starts the installation check (the main
// window then shows its sheet), the install options, the multi-file install, the
// offline analysis and the output of the last operation.
class APKInstallationView : public QWidget
{
    Q_OBJECT
public:
    explicit APKInstallationView(AppModel *model, QWidget *parent = nullptr);

    // Asks for one APK; the answer starts the installation check.
    void chooseAPK();

    QPushButton *chooseButton() const { return m_choose; }
    QLabel *noDeviceHint() const { return m_hint; }
    AppNameOptions *nameOptions() const { return m_names; }
    InstallOptionsPanel *optionsPanel() const { return m_options; }
    MultiAPKInstallPanel *multiPanel() const { return m_multi; }
    OfflineAPKAnalysisView *analysisView() const { return m_analysis; }

private:
    void retranslate();
    void updateState();

    AppModel *m_model;
    AppNameOptions *m_names;
    QLabel *m_title;
    QLabel *m_subtitle;
    QPushButton *m_choose;
    InstallOptionsPanel *m_options;
    MultiAPKInstallPanel *m_multi;
    OfflineAPKAnalysisView *m_analysis;
    QLabel *m_hint;
};
