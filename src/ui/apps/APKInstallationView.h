#pragma once

#include "APKPicker.h"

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

    // The file chooser of every panel on the page (tests inject their own).
    void setPicker(const APKPicker::Picker &picker);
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
    APKPicker::Picker m_picker;
    AppNameOptions *m_names;
    QLabel *m_title;
    QLabel *m_subtitle;
    QPushButton *m_choose;
    InstallOptionsPanel *m_options;
    MultiAPKInstallPanel *m_multi;
    OfflineAPKAnalysisView *m_analysis;
    QLabel *m_hint;
};
