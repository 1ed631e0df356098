#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <optional>

class AppModel;
class QGroupBox;
class QLabel;
struct ContentState;

// The restart group with its confirmation, and the legacy TCP/IP group. Both act
// on the selected device and are usable only while it is ready and nothing is busy.
class RestartControls : public QWidget
{
    Q_OBJECT
public:
    RestartControls(AppModel *model, ContentState *state, QWidget *parent = nullptr);

    // "system", "recovery", "bootloader", "fastboot".
    static const QStringList &modes();
    // The adb arguments that restart into `mode`.
    static QStringList arguments(const QString &mode);

    QGroupBox *restartGroup() const { return m_restartGroup; }
    QGroupBox *tcpipGroup() const { return m_tcpipGroup; }
    QPushButton *modeButton(const QString &mode) const;
    QPushButton *enableTcpipButton() const { return m_enableTcpip; }
    QPushButton *usbButton() const { return m_usb; }
    // The refusal shown when the device asked for is no longer selected and ready.
    static QString deviceChangedMessage();

    // The open confirmation, or null, and its confirming button.
    QMessageBox *confirmation() const { return m_confirmation; }
    QPushButton *confirmButton() const;

private:
    void retranslate();
    void updateEnabled();
    void ask(const QString &mode);

    AppModel *m_model;
    ContentState *m_state;
    QGroupBox *m_restartGroup;
    QList<QPushButton *> m_modeButtons;
    QGroupBox *m_tcpipGroup;
    QLabel *m_tcpipHint;
    QPushButton *m_enableTcpip;
    QPushButton *m_usb;
    QPointer<QMessageBox> m_confirmation;
};
