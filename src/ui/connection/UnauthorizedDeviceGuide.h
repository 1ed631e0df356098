#pragma once

#include "Device.h"

#include <QGroupBox>

class AppModel;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Help for devices that are connected but whose USB debugging prompt has not been
// accepted: shown only while the device list holds such a device.
class UnauthorizedDeviceGuide : public QGroupBox
{
    Q_OBJECT
public:
    explicit UnauthorizedDeviceGuide(AppModel *model, QWidget *parent = nullptr);

    // The listed devices in the state "unauthorized", in list order.
    static QList<Device> unauthorized(const QList<Device> &devices);

    // The device lines as shown.
    QStringList deviceLines() const;
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *checkButton() const { return m_check; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void refresh();

    AppModel *m_model;
    QLabel *m_heading;
    QLabel *m_explanation;
    QWidget *m_devices;
    QVBoxLayout *m_devicesLayout;
    QPushButton *m_refresh;
    QPushButton *m_check;
};
