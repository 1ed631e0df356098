#pragma once

#include <QGroupBox>

class AppModel;
class QLabel;
class QPushButton;

// Start, stop and restart the ADB server, and the last server and port report.
class ADBServerPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit ADBServerPanel(AppModel *model, QWidget *parent = nullptr);

    QPushButton *startButton() const { return m_start; }
    QPushButton *stopButton() const { return m_stop; }
    QPushButton *restartButton() const { return m_restart; }
    QString report() const;

private:
    void retranslate();
    void refresh();

    AppModel *m_model;
    QWidget *m_buttons;
    QPushButton *m_start;
    QPushButton *m_stop;
    QPushButton *m_restart;
    QLabel *m_caption;
    QLabel *m_report;
};
