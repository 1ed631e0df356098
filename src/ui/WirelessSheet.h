#pragma once

#include <QDialog>

class AppModel;
struct ContentState;

// The wireless connection sheet: pairing with a six-digit code, connecting and
// disconnecting by host:port, and the saved wireless devices.
class WirelessSheet : public QDialog
{
    Q_OBJECT
public:
    WirelessSheet(AppModel *model, ContentState *state, QWidget *parent = nullptr);

private:
    AppModel *m_model;
    ContentState *m_state;
};
