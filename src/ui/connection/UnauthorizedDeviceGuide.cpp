/*
 * Shows a help box with one text row per device whose state is "unauthorized", and hides the box
 * when there is none. Device and busy signals from the model, a language change and a change of
 * parent all end in refresh(), which reads the model afresh and rebuilds the rows. No copy of the
 * device list is kept here: the row labels are the record of what is shown, and deviceLines()
 * reads them back.
 */
#include "UnauthorizedDeviceGuide.h"

#include "AppIcons.h"
#include "AppModel.h"
#include "HomeStyle.h"
#include "Localized.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UnauthorizedDeviceGuide::UnauthorizedDeviceGuide(AppModel *model, QWidget *parent)
    : QGroupBox(parent),
      m_model(model),
      m_heading(new QLabel),
      m_explanation(new QLabel),
      m_devices(new QWidget),
      m_devicesLayout(new QVBoxLayout(m_devices)),
      m_refresh(new QPushButton),
      m_check(new QPushButton)
{
    setObjectName(QStringLiteral("UnauthorizedDeviceGuide"));

    auto *icon = new QLabel;
    // A square as high as one line of text, so the icon matches the heading at the font size in
    // use when the box is built.
    const int iconSize = fontMetrics().height();
    icon->setPixmap(
        AppIcons::icon(QStringLiteral("exclamationmark.triangle.fill")).pixmap(iconSize, iconSize));
    m_heading->setTextFormat(Qt::PlainText);
    HomeStyle::setTextColor(m_heading, HomeStyle::orange);
    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(6);
    headingRow->addWidget(icon);
    headingRow->addWidget(m_heading, 1);

    m_explanation->setTextFormat(Qt::PlainText);
    m_explanation->setWordWrap(true);
    m_explanation->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));

    m_devicesLayout->setContentsMargins(0, 0, 0, 0);
    m_devicesLayout->setSpacing(2);

    m_refresh->setObjectName(QStringLiteral("refreshNow"));
    // clicked carries a checked flag, which is false for this button; the lambda drops it and
    // passes true.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_model->refresh(true); });
    m_check->setObjectName(QStringLiteral("checkConnection"));
    connect(m_check, &QPushButton::clicked, m_model, &AppModel::diagnoseConnection);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_check);
    buttons->addStretch();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);
    column->addLayout(headingRow);
    column->addWidget(m_explanation);
    column->addWidget(m_devices);
    column->addLayout(buttons);

    connect(m_model, &AppModel::devicesChanged, this, &UnauthorizedDeviceGuide::refresh);
    connect(m_model, &AppModel::busyChanged, this, &UnauthorizedDeviceGuide::refresh);
    followLanguage(this, [this] { retranslate(); });
}

QList<Device> UnauthorizedDeviceGuide::unauthorized(const QList<Device> &devices)
{
    QList<Device> result;
    for (const Device &device : devices) {
        // An exact, case-sensitive match: "Unauthorized" or an empty state is left out.
        if (device.state == QLatin1String("unauthorized"))
            result.append(device);
    }
    return result;
}

QStringList UnauthorizedDeviceGuide::deviceLines() const
{
    QStringList lines;
    // Direct children come in the order they were created, which refresh() makes the device order.
    for (const QLabel *label : m_devices->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        lines << label->text();
    return lines;
}

void UnauthorizedDeviceGuide::changeEvent(QEvent *event)
{
    QGroupBox::changeEvent(event);
    // While the box has no parent, refresh() does not show it even if a device is waiting. Gaining
    // a parent is the moment to decide again, as no model signal needs to follow.
    if (event->type() == QEvent::ParentChange)
        refresh();
}

void UnauthorizedDeviceGuide::retranslate()
{
    m_heading->setText(L(QStringLiteral("A device is connected but not authorized yet")));
    m_explanation->setText(L(QStringLiteral(
        "Unlock the device and accept the Allow USB debugging prompt, then refresh. If the prompt never appears, "
        "revoke USB debugging authorizations on the device and reconnect the cable.")));
    m_refresh->setText(HomeStyle::noMnemonic(L(QStringLiteral("Refresh Now"))));
    m_check->setText(HomeStyle::noMnemonic(L(QStringLiteral("Check Connection"))));
    refresh();
}

void UnauthorizedDeviceGuide::refresh()
{
    const QList<Device> waiting = unauthorized(m_model->devices());
    // Shown only inside a page: a guide still without a parent (while the page is
    // being built) would otherwise appear as a window of its own.
    if (waiting.isEmpty())
        hide();
    else if (!isWindow())
        show();
    m_check->setEnabled(!m_model->busy());

    // takeAt() only detaches the layout item, so the label and the item are each deleted here.
    // Deleting at once, not later, keeps old labels out of deviceLines().
    while (QLayoutItem *item = m_devicesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QFont mono = HomeStyle::monospaced(HomeStyle::Font::Caption);
    for (const Device &device : waiting) {
        // The label is made a child of m_devices because deviceLines() searches there. Model
        // "Pixel 7" with id "ABC123" gives "Pixel 7 · ABC123".
        auto *line = new QLabel(device.model + QStringLiteral(" · ") + device.id, m_devices);
        line->setTextFormat(Qt::PlainText);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        line->setFont(mono);
        m_devicesLayout->addWidget(line);
    }
}
