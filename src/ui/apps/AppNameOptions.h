#pragma once

#include <QWidget>

class AppModel;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The app-name setting ("tryChineseAppNames": labels resolved from the APK's
// resources for the preferred languages) and, on the package pages, the controls
// that read the names of the installed apps.
class AppNameOptions : public QWidget
{
    Q_OBJECT
public:
    // The switch and its caption only (the install page).
    explicit AppNameOptions(QWidget *parent = nullptr);
    // With `deviceList`, also Get App Names, Stop and the lookup's progress.
    AppNameOptions(AppModel *model, bool deviceList, QWidget *parent = nullptr);

    QCheckBox *toggle() const { return m_toggle; }
    QPushButton *fetchButton() const { return m_fetch; }
    QPushButton *stopButton() const { return m_stop; }
    QLabel *progressLabel() const { return m_progress; }
    // Whether the device-list controls are shown (deviceList and the setting on).
    bool showsDeviceList() const;

    static bool enabledSetting();

private:
    void build();
    void retranslate();
    void update();
    void toggled(bool on);

    AppModel *m_model = nullptr;
    bool m_deviceList = false;
    QCheckBox *m_toggle = nullptr;
    QLabel *m_caption = nullptr;
    QWidget *m_devicePart = nullptr;
    QPushButton *m_fetch = nullptr;
    QProgressBar *m_spinner = nullptr;
    QPushButton *m_stop = nullptr;
    QLabel *m_progress = nullptr;
    QLabel *m_note = nullptr;
};
