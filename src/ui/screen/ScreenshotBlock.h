#pragma once

#include <QWidget>

class AppModel;
class QLabel;
class QPushButton;

// Captures a PNG screenshot of the selected device and saves it where the user chooses.
class ScreenshotBlock : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenshotBlock(AppModel *model, QWidget *parent = nullptr);

    QPushButton *captureButton() const { return m_capture; }

private:
    void updateEnabled();

    AppModel *m_model;
    QLabel *m_hint;
    QPushButton *m_capture;
};
