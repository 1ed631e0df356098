/*
 * Builds the display settings page and keeps it in step with the model. Button clicks go to
 * AppModel::loadScreen() or updateScreen(), and screenChanged brings the result back by making
 * refresh() rewrite the three value lines from m_model->screen(). updateEnabled() follows device,
 * busy, selection and text changes and decides which buttons can be pressed. A load also starts by
 * itself when the page is shown, or when the selection changes while it is visible, provided the
 * device is ready and idle.
 */
#include "ScreenParametersView.h"

#include "AppModel.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "OperationOutput.h"
#include "SystemBarsView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The label has no parent yet; it gets one when the constructor puts it into a layout of the page.
QLabel *valueLine()
{
    auto *label = new QLabel;
    // The values are the device's own text.
    label->setTextFormat(Qt::PlainText);
    // Lets the user select a value with the mouse and copy it.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The box takes ownership of `content`, so pass a layout that no other widget or layout holds. The
// title stays empty here because retranslate() sets it.
QGroupBox *group(const QString &name, QLayout *content)
{
    auto *box = new QGroupBox;
    box->setObjectName(name);
    content->setContentsMargins(8, 8, 8, 8);
    box->setLayout(content);
    return box;
}

QLineEdit *field(const QString &name, int width)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setFixedWidth(width);
    return edit;
}

// Kept as the untranslated source text and passed through L() at each use, so it follows a
// language change; `dash` is shown as it is.
const QString notRead = QStringLiteral("Not read");
const QString dash = QStringLiteral("—");

} // namespace

// The widgets are created without captions. The callback handed to followLanguage is the one place
// that sets them, so a new button or field also needs its text in retranslate().
ScreenParametersView::ScreenParametersView(AppModel *model, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_explanation(HomeStyle::hint()),
      m_resolution(valueLine()),
      m_dpiLine(valueLine()),
      m_original(valueLine()),
      m_refresh(new QPushButton),
      m_dpi(field(QStringLiteral("dpiField"), 140)),
      m_changeDPI(new QPushButton),
      m_resetDPI(new QPushButton),
      m_width(field(QStringLiteral("widthField"), 130)),
      m_height(field(QStringLiteral("heightField"), 130)),
      m_changeSize(new QPushButton),
      m_resetSize(new QPushButton),
      m_resetAll(new QPushButton),
      m_systemBars(new SystemBarsView(model))
{
    setObjectName(QStringLiteral("ScreenParametersView"));
    m_resolution->setObjectName(QStringLiteral("resolutionLine"));
    m_dpiLine->setObjectName(QStringLiteral("dpiLine"));
    m_original->setObjectName(QStringLiteral("originalLine"));
    HomeStyle::makeSecondary(m_original);
    m_refresh->setObjectName(QStringLiteral("refreshDisplay"));
    m_changeDPI->setObjectName(QStringLiteral("changeDPI"));
    m_resetDPI->setObjectName(QStringLiteral("resetDPI"));
    m_changeSize->setObjectName(QStringLiteral("changeResolution"));
    m_resetSize->setObjectName(QStringLiteral("resetResolution"));
    m_resetAll->setObjectName(QStringLiteral("resetAllDisplay"));

    auto *current = new QVBoxLayout;
    current->setSpacing(8);
    current->addWidget(m_resolution);
    current->addWidget(m_dpiLine);
    current->addWidget(m_original);
    auto *refreshRow = new QHBoxLayout;
    refreshRow->addWidget(m_refresh);
    refreshRow->addStretch();
    current->addLayout(refreshRow);

    auto *dpiRow = new QHBoxLayout;
    dpiRow->addWidget(m_dpi);
    dpiRow->addWidget(m_changeDPI);
    dpiRow->addWidget(m_resetDPI);
    dpiRow->addStretch();

    auto *times = new QLabel(QStringLiteral("×"));
    times->setAccessibleName(QStringLiteral("×"));
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_width);
    sizeRow->addWidget(times);
    sizeRow->addWidget(m_height);
    sizeRow->addWidget(m_changeSize);
    sizeRow->addWidget(m_resetSize);
    sizeRow->addStretch();

    auto *resetRow = new QHBoxLayout;
    resetRow->addWidget(m_resetAll);
    resetRow->addStretch();

    // The order matters: retranslate() picks the titles by position, 0 for the current values, 1
    // for DPI and 2 for the resolution.
    m_groups = {group(QStringLiteral("currentDisplay"), current), group(QStringLiteral("dpiGroup"), dpiRow),
                group(QStringLiteral("resolutionGroup"), sizeRow)};
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(m_explanation);
    // The const view keeps the range loop from detaching the list.
    for (QWidget *box : std::as_const(m_groups))
        layout->addWidget(box);
    layout->addLayout(resetRow);
    layout->addWidget(m_systemBars);
    layout->addWidget(new OperationOutput(model));

    connect(m_refresh, &QPushButton::clicked, m_model, &AppModel::loadScreen);
    // The arguments are DPI, width, height, then the flags for resetting the DPI and the size. A
    // nullopt marks a value this request does not set. The text is passed on as typed; the page
    // itself only checks that it is not empty.
    connect(m_changeDPI, &QPushButton::clicked, this,
            [this] { m_model->updateScreen(m_dpi->text(), std::nullopt, std::nullopt, false, false); });
    connect(m_resetDPI, &QPushButton::clicked, this,
            [this] { m_model->updateScreen(std::nullopt, std::nullopt, std::nullopt, true, false); });
    connect(m_changeSize, &QPushButton::clicked, this,
            [this] { m_model->updateScreen(std::nullopt, m_width->text(), m_height->text(), false, false); });
    connect(m_resetSize, &QPushButton::clicked, this,
            [this] { m_model->updateScreen(std::nullopt, std::nullopt, std::nullopt, false, true); });
    // Both flags go out in one call, because a first request could make the model busy before a
    // second one was sent.
    connect(m_resetAll, &QPushButton::clicked, this,
            [this] { m_model->updateScreen(std::nullopt, std::nullopt, std::nullopt, true, true); });
    for (QLineEdit *edit : {m_dpi, m_width, m_height})
        connect(edit, &QLineEdit::textChanged, this, &ScreenParametersView::updateEnabled);
    connect(m_model, &AppModel::screenChanged, this, &ScreenParametersView::refresh);
    connect(m_model, &AppModel::devicesChanged, this, &ScreenParametersView::updateEnabled);
    connect(m_model, &AppModel::busyChanged, this, &ScreenParametersView::updateEnabled);
    // A hidden page does not query the device on a new selection; showEvent() does that when the
    // page is next opened.
    connect(m_model, &AppModel::selectedChanged, this, [this] {
        updateEnabled();
        if (isVisible())
            loadIfPossible();
    });
    followLanguage(this, [this] { retranslate(); });
    // The signals report later changes only, so the starting state is set here. With empty fields
    // both Change buttons begin disabled, even if a device is ready.
    updateEnabled();
}

QList<QPushButton *> ScreenParametersView::buttons() const
{
    return {m_refresh, m_changeDPI, m_resetDPI, m_changeSize, m_resetSize, m_resetAll};
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored. They are skipped so that only a show made by the application reads the device again.
void ScreenParametersView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        loadIfPossible();
}

// Does nothing while the device is not ready or the model is busy, and queues nothing for later;
// devicesChanged and busyChanged only update the buttons.
void ScreenParametersView::loadIfPossible()
{
    if (m_model->deviceReady() && !m_model->busy())
        m_model->loadScreen();
}

void ScreenParametersView::retranslate()
{
    m_explanation->setText(L(QStringLiteral("Changes the device display settings. Higher DPI generally makes interface "
                                            "elements larger. Reset restores the original device values.")));
    // The list holds plain QWidget pointers; the cast holds because group() made each entry as a
    // QGroupBox.
    static_cast<QGroupBox *>(m_groups.at(0))->setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Current Display"))));
    static_cast<QGroupBox *>(m_groups.at(1))->setTitle(L(QStringLiteral("DPI")));
    static_cast<QGroupBox *>(m_groups.at(2))->setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Resolution"))));
    m_refresh->setText(HomeStyle::noMnemonic(L(QStringLiteral("Refresh Display Settings"))));
    m_dpi->setPlaceholderText(L(QStringLiteral("72–1000")));
    m_dpi->setAccessibleName(L(QStringLiteral("DPI")) + QLatin1Char(' ') + L(QStringLiteral("72–1000")));
    m_changeDPI->setText(HomeStyle::noMnemonic(L(QStringLiteral("Change DPI"))));
    m_resetDPI->setText(HomeStyle::noMnemonic(L(QStringLiteral("Reset DPI"))));
    m_width->setPlaceholderText(L(QStringLiteral("Width (px)")));
    m_width->setAccessibleName(L(QStringLiteral("Width (px)")));
    m_height->setPlaceholderText(L(QStringLiteral("Height (px)")));
    m_height->setAccessibleName(L(QStringLiteral("Height (px)")));
    m_changeSize->setText(HomeStyle::noMnemonic(L(QStringLiteral("Change Resolution"))));
    m_resetSize->setText(HomeStyle::noMnemonic(L(QStringLiteral("Reset Resolution"))));
    m_resetAll->setText(HomeStyle::noMnemonic(L(QStringLiteral("Reset All Display Settings"))));
    // The value lines mix translated text with device values, so they have to be composed again in
    // the new language.
    refresh();
}

// Without any reading the lines become "Resolution: Not read", "DPI: Not read" and "Original: — ·
// — DPI" in English.
void ScreenParametersView::refresh()
{
    const auto &screen = m_model->screen();
    // A value can be absent in two ways: there is no reading at all, or the reading lacks this
    // value. Both end as nullopt.
    const auto size = screen ? screen->size() : std::nullopt;
    const auto density = screen ? screen->density() : std::nullopt;
    m_resolution->setText(LFill(QStringLiteral("Resolution: {0}"), {size ? *size : L(notRead)}));
    m_dpiLine->setText(LFill(QStringLiteral("DPI: {0}"), {density ? QString::number(*density) : L(notRead)}));
    // Each half falls back on its own: a physical density of 420 without a physical size gives
    // "Original: — · 420 DPI".
    const auto physicalSize = screen ? screen->physicalSize : std::nullopt;
    const auto physicalDensity = screen ? screen->physicalDensity : std::nullopt;
    m_original->setText(LFill(QStringLiteral("Original: {0} · {1} DPI"),
                              {physicalSize ? *physicalSize : dash,
                               physicalDensity ? QString::number(*physicalDensity) : dash}));
}

void ScreenParametersView::updateEnabled()
{
    // Only the buttons wait for a ready, idle device: the fields stay editable.
    const bool enabled = m_model->deviceReady() && !m_model->busy();
    m_refresh->setEnabled(enabled);
    m_changeDPI->setEnabled(enabled && !m_dpi->text().isEmpty());
    m_resetDPI->setEnabled(enabled);
    // A resolution needs both sides, so a width of 1080 with an empty height leaves this button
    // disabled.
    m_changeSize->setEnabled(enabled && !m_width->text().isEmpty() && !m_height->text().isEmpty());
    m_resetSize->setEnabled(enabled);
    m_resetAll->setEnabled(enabled);
}
