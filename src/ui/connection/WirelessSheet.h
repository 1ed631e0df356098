#pragma once

#include <QDialog>
#include <QStringList>
#include <optional>

class AppModel;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
struct ContentState;

// The adb run behind one operation of the wireless sheet. The builders check their
// input and throw ADBError with the message the user sees.
struct WirelessCommand {
    static constexpr double pairTimeout = 60;

    QStringList arguments;
    std::optional<QString> input;  // standard input
    double timeout = 30;

    // "pair host:port" with the code and a line feed on standard input, so the
    // code never appears in an argument list or the audit log.
    static WirelessCommand pair(const QString &address, const QString &code);
    static WirelessCommand connect(const QString &endpoint);
    static WirelessCommand disconnect(const QString &endpoint);

    // The trimmed host and port joined by ":".
    static QString pairAddress(const QString &host, const QString &port);
    // Exactly six of the ASCII digits 0 to 9.
    static bool isPairingCode(const QString &code);
};

// The wireless connection sheet: pairing with a six-digit code, connecting and
// disconnecting by host:port, the output and the last error.
class WirelessSheet : public QDialog
{
    Q_OBJECT
public:
    WirelessSheet(AppModel *model, ContentState *state, QWidget *parent = nullptr);

    QLineEdit *hostField() const { return m_host; }
    QLineEdit *portField() const { return m_port; }
    QLineEdit *codeField() const { return m_code; }
    QLineEdit *endpointField() const { return m_endpoint; }
    QPushButton *pairButton() const { return m_pair; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *disconnectButton() const { return m_disconnect; }
    QPushButton *doneButton() const { return m_done; }
    QLabel *errorLabel() const { return m_error; }

private:
    void bindFields();
    QHBoxLayout *buildHeader();
    void buildPairGroup();
    void buildConnectGroup();
    void buildErrorLabel();
    QWidget *buildContent();
    void retranslate();
    void updateBusy();
    void updateError();
    void pair();
    void connectOrDisconnect(bool connecting);

    AppModel *m_model;
    ContentState *m_state;
    QLabel *m_title;
    QPushButton *m_done;
    QGroupBox *m_pairGroup;
    QLabel *m_pairHint;
    QLineEdit *m_host;
    QLineEdit *m_port;
    QLineEdit *m_code;
    QPushButton *m_pair;
    QGroupBox *m_connectGroup;
    QLineEdit *m_endpoint;
    QWidget *m_connectRow;
    QPushButton *m_connect;
    QPushButton *m_disconnect;
    QLabel *m_connectHint;
    QLabel *m_error;
};
