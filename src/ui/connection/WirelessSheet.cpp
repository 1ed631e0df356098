/*
 * Pairs with, connects to and disconnects from devices over the network, in a dialog that also
 * holds the bookmarks panel and the output box. A button press copies the field texts and gives
 * the model a function that starts a coroutine. The coroutine builds a WirelessCommand, which
 * checks the input and throws if it is wrong, then awaits the model's result and stores it as
 * output. Typed texts are kept in the ContentState, so they survive the dialog, and the model's
 * busy and error signals drive the buttons and the red label.
 */
#include "WirelessSheet.h"

#include "ADBEngine.h"
#include "ADBError.h"
#include "AppModel.h"
#include "ContentState.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "OutputBox.h"
#include "WirelessBookmarksPanel.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The operations outlive the sheet: closing it while one runs lets it finish.
// GCC 12 mishandles temporaries inside co_await expressions, so every command
// is built into a local first.
QCoro::Task<void> runWireless(QPointer<AppModel> model, WirelessCommand command)
{
    // The model is tested before the command starts and again after the await, because it may be
    // deleted while the command runs; the QPointer is then null and the result is dropped.
    if (!model)
        co_return;
    const QString result = co_await model->text(command.arguments, std::nullopt, command.input, command.timeout);
    if (model)
        model->setOutput(result);
}

// Arguments are taken by value because a coroutine keeps its parameters in its own frame.
// References could point to something already gone when it resumes.
QCoro::Task<void> pairOperation(QPointer<AppModel> model, QString address, QString code)
{
    // The input is checked here, inside the coroutine, so an ADBError thrown by pair() goes into
    // the task and not into the clicked slot.
    WirelessCommand command = WirelessCommand::pair(address, code);
    co_await runWireless(model, command);
}

QCoro::Task<void> endpointOperation(QPointer<AppModel> model, bool connecting, QString endpoint)
{
    WirelessCommand command;
    if (connecting)
        command = WirelessCommand::connect(endpoint);
    else
        command = WirelessCommand::disconnect(endpoint);
    co_await runWireless(model, command);
}

// The sheet's content under its header: as tall as it needs, but no taller than
// most of the screen, so a long list of saved devices scrolls inside the sheet.
class SheetScrollArea : public QScrollArea
{
public:
    SheetScrollArea()
    {
        setFrameShape(QFrame::NoFrame);
        // The content follows the width of the view, so with no horizontal bar its long texts wrap
        // instead of running out of sight.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }

    QSize sizeHint() const override
    {
        // With 1080 pixels of available height the limit is 1080 * 3 / 4 = 810: content of 1200
        // gets 810 and scrolls, content of 500 gets 500. Without a screen the limit is 600.
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        const int limit = screen() ? screen()->availableGeometry().height() * 3 / 4 : 600;
        return {content.width(), std::min(content.height(), limit)};
    }
};

QLineEdit *field(const char *name)
{
    auto *line = new QLineEdit;
    line->setObjectName(QLatin1String(name));
    return line;
}

QPushButton *button(const char *name)
{
    auto *push = new QPushButton;
    push->setObjectName(QLatin1String(name));
    // Return in a text field must not press a button of the sheet.
    push->setAutoDefault(false);
    push->setDefault(false);
    return push;
}

}

WirelessCommand WirelessCommand::pair(const QString &address, const QString &code)
{
    // The address is checked first: with both wrong, its message is the one shown.
    const QString endpoint = ADBEngine::endpoint(address);
    if (!isPairingCode(code))
        throw ADBError(QStringLiteral("Enter a six-digit pairing code."));
    WirelessCommand command;
    command.arguments << QStringLiteral("pair") << endpoint;
    // The code is sent as input, not as an argument, and ends in a newline as if typed at the
    // prompt: "123456" becomes seven characters.
    command.input = code + QLatin1Char('\n');
    command.timeout = pairTimeout;
    return command;
}

WirelessCommand WirelessCommand::connect(const QString &endpoint)
{
    WirelessCommand command;
    // The address passes through the same endpoint check as for pairing, so a refused one throws
    // before any command exists.
    command.arguments << QStringLiteral("connect") << ADBEngine::endpoint(endpoint);
    command.timeout = ADBEngine::defaultTimeout;
    return command;
}

WirelessCommand WirelessCommand::disconnect(const QString &endpoint)
{
    WirelessCommand command;
    command.arguments << QStringLiteral("disconnect") << ADBEngine::endpoint(endpoint);
    command.timeout = ADBEngine::defaultTimeout;
    return command;
}

QString WirelessCommand::pairAddress(const QString &host, const QString &port)
{
    return host.trimmed() + QLatin1Char(':') + port.trimmed();
}

bool WirelessCommand::isPairingCode(const QString &code)
{
    // The code is not trimmed, so "123456 " fails on its length of 7 and " 12345" on the space.
    if (code.size() != 6)
        return false;
    // The range test accepts ASCII digits alone; QChar::isDigit() would also let through digits of
    // other scripts.
    return std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

WirelessSheet::WirelessSheet(AppModel *model, ContentState *state, QWidget *parent)
    : QDialog(parent),
      m_model(model),
      m_state(state),
      m_title(new QLabel),
      m_done(button("done")),
      m_pairGroup(new QGroupBox),
      m_pairHint(HomeStyle::hint()),
      m_host(field("pairHost")),
      m_port(field("pairPort")),
      m_code(field("pairCode")),
      m_pair(button("pairDevice")),
      m_connectGroup(new QGroupBox),
      m_endpoint(field("endpoint")),
      m_connectRow(new QWidget),
      m_connect(button("connect")),
      m_disconnect(button("disconnect")),
      m_connectHint(HomeStyle::hint()),
      m_error(new QLabel)
{
    setObjectName(QStringLiteral("wirelessSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(580);
    bindFields();
    buildPairGroup();
    buildConnectGroup();
    buildErrorLabel();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addLayout(buildHeader());
    column->addWidget(buildContent());

    connect(m_model, &AppModel::busyChanged, this, &WirelessSheet::updateBusy);
    connect(m_model, &AppModel::errorChanged, this, &WirelessSheet::updateError);
    followLanguage(this, [this] { retranslate(); });
    // busyChanged reports changes only, so a sheet opened while an operation runs must read the
    // state once itself.
    updateBusy();
}

QHBoxLayout *WirelessSheet::buildHeader()
{
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(HomeStyle::font(HomeStyle::Font::Title2, font()));
    // Closing leaves the typed texts in the ContentState and does not stop a running operation.
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    auto *header = new QHBoxLayout;
    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(m_done);
    return header;
}

// The fields show and keep the window's texts, so closing and opening the sheet
// again keeps what was typed; the buttons start the operations.
void WirelessSheet::bindFields()
{
    // The texts are set before the signals are connected, so filling the fields does not write
    // back to the state.
    m_host->setText(m_state->pairHost);
    m_port->setText(m_state->pairPort);
    m_port->setFixedWidth(140);
    m_code->setText(m_state->pairCode);
    // This masks the display only; text() and the state still hold the digits as typed.
    m_code->setEchoMode(QLineEdit::Password);
    m_endpoint->setText(m_state->endpoint);
    connect(m_host, &QLineEdit::textChanged, this, [this](const QString &text) { m_state->pairHost = text; });
    connect(m_port, &QLineEdit::textChanged, this, [this](const QString &text) { m_state->pairPort = text; });
    connect(m_code, &QLineEdit::textChanged, this, [this](const QString &text) { m_state->pairCode = text; });
    connect(m_endpoint, &QLineEdit::textChanged, this, [this](const QString &text) { m_state->endpoint = text; });
    connect(m_pair, &QPushButton::clicked, this, &WirelessSheet::pair);
    // The lambdas give the direction. Connected directly, clicked would pass its checked flag,
    // false here, as the argument, and both buttons would disconnect.
    connect(m_connect, &QPushButton::clicked, this, [this] { connectOrDisconnect(true); });
    connect(m_disconnect, &QPushButton::clicked, this, [this] { connectOrDisconnect(false); });
}

void WirelessSheet::buildPairGroup()
{
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(m_host, 1);
    addressRow->addWidget(m_port);
    auto *pairButtons = new QHBoxLayout;
    pairButtons->addWidget(m_pair);
    pairButtons->addStretch();
    auto *pairColumn = new QVBoxLayout(m_pairGroup);
    pairColumn->setContentsMargins(8, 8, 8, 8);
    pairColumn->setSpacing(12);
    pairColumn->addWidget(m_pairHint);
    pairColumn->addLayout(addressRow);
    pairColumn->addWidget(m_code);
    pairColumn->addLayout(pairButtons);
}

void WirelessSheet::buildConnectGroup()
{
    // The two buttons sit in a widget of their own so that updateBusy() can disable both with one
    // call.
    auto *connectButtons = new QHBoxLayout(m_connectRow);
    connectButtons->setContentsMargins(0, 0, 0, 0);
    connectButtons->addWidget(m_connect);
    connectButtons->addWidget(m_disconnect);
    connectButtons->addStretch();
    auto *connectColumn = new QVBoxLayout(m_connectGroup);
    connectColumn->setContentsMargins(8, 8, 8, 8);
    connectColumn->setSpacing(12);
    connectColumn->addWidget(m_endpoint);
    connectColumn->addWidget(m_connectRow);
    connectColumn->addWidget(m_connectHint);
}

void WirelessSheet::buildErrorLabel()
{
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    HomeStyle::setTextColor(m_error, HomeStyle::red);
}

// Everything under the header, scrolling when the saved devices are many.
QWidget *WirelessSheet::buildContent()
{
    auto *content = new QWidget;
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);
    body->addWidget(m_pairGroup);
    body->addWidget(m_connectGroup);
    body->addWidget(new WirelessBookmarksPanel(m_model, m_model->wireless()));
    body->addWidget(new OutputBox(m_model));
    body->addWidget(m_error);
    // Takes up spare height, so the groups stay together at the top when the view is taller than
    // they are.
    body->addStretch();
    auto *scroll = new SheetScrollArea;
    // QScrollArea needs the widget's layout to be in place before this call, and it takes
    // ownership of the widget.
    scroll->setWidget(content);
    return scroll;
}

void WirelessSheet::retranslate()
{
    setWindowTitle(L(QStringLiteral("Wireless Connection")));
    m_title->setText(L(QStringLiteral("Wireless Connection")));
    m_done->setText(HomeStyle::noMnemonic(L(QStringLiteral("Done"))));
    m_pairGroup->setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Android 11+ / Wear OS with wireless pairing"))));
    m_pairHint->setText(L(QStringLiteral(
        "On your device, open Wireless debugging > Pair device with pairing code. Enter the IP address, pairing port "
        "and six-digit code. After pairing, connect using the port shown on the main Wireless debugging screen.")));
    m_host->setPlaceholderText(L(QStringLiteral("Device IP, e.g. 192.168.1.10")));
    m_port->setPlaceholderText(L(QStringLiteral("Pairing Port")));
    m_code->setPlaceholderText(L(QStringLiteral("Six-digit pairing code")));
    m_pair->setText(HomeStyle::noMnemonic(L(QStringLiteral("Pair Device"))));
    m_connectGroup->setTitle(
        HomeStyle::noMnemonic(L(QStringLiteral("Connect a paired device or use legacy TCP/IP ADB"))));
    m_endpoint->setPlaceholderText(L(QStringLiteral("Connection address, e.g. 192.168.1.10:42555")));
    m_connect->setText(HomeStyle::noMnemonic(L(QStringLiteral("Connect"))));
    m_disconnect->setText(HomeStyle::noMnemonic(L(QStringLiteral("Disconnect Address"))));
    m_connectHint->setText(L(QStringLiteral(
        "Your computer and device must be reachable on the same network. Legacy connections require ADB to listen on a "
        "TCP port. If needed, connect over USB first and enable TCP/IP 5555 in Advanced.")));
    // Fetches a message already on show again with the other texts, and sets the label's first
    // state.
    updateError();
}

void WirelessSheet::updateBusy()
{
    const bool busy = m_model->busy();
    // Only the operation buttons are blocked; the fields can still be edited while a command runs,
    // since its values were copied at the press.
    m_pair->setEnabled(!busy);
    m_connectRow->setEnabled(!busy);
}

void WirelessSheet::updateError()
{
    const auto &error = m_model->error();
    // Without an error the label is hidden and emptied, so an old message does not remain in it.
    m_error->setVisible(error.has_value());
    m_error->setText(!error ? QString() : m_model->errorText().shown());
}

void WirelessSheet::pair()
{
    const QString address = WirelessCommand::pairAddress(m_host->text(), m_port->text());
    QString code = m_code->text();
    // The code field is emptied on every press, whatever happens next.
    m_code->clear();
    // The clear() above reaches the state through textChanged when the field had text; this line
    // empties it without relying on that signal.
    m_state->pairCode.clear();
    QPointer<AppModel> model(m_model);
    m_model->perform(QStringLiteral("Wireless Pairing"),
                     [model, address, code] { return pairOperation(model, address, code); });
}

void WirelessSheet::connectOrDisconnect(bool connecting)
{
    // Unlike the pairing code, the address stays in the field, ready for a second try or a later
    // disconnect.
    const QString endpoint = m_endpoint->text();
    QPointer<AppModel> model(m_model);
    m_model->perform(connecting ? QStringLiteral("Connect") : QStringLiteral("Disconnect"),
                     [model, connecting, endpoint] { return endpointOperation(model, connecting, endpoint); });
}
