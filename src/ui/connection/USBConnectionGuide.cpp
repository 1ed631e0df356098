/*
 * Shows how to enable USB debugging on a chosen brand of device, with a note and a numbered list
 * of steps that can be folded away. The guides are a fixed table of English texts, and the English
 * brand name is the key that links table, picker and m_brand. A change of brand, folding or
 * language ends in refresh, which rebuilds the step rows from m_brand and m_expanded. The rows
 * hold no state of their own; shownSteps reads them back to tell what is on screen.
 */
#include "USBConnectionGuide.h"

#include "AppIcons.h"
#include "HomeStyle.h"
#include "Localized.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// Built once on first use and kept until the program ends, so references into it stay valid. The
// order is the picker's order. Names must be unique, because lookups stop at the first match. The
// texts stay English here and go through L when drawn, so a language change needs no new table.
const QList<USBConnectionGuide::Guide> &USBConnectionGuide::guides()
{
    // An entry is a name, a note and its steps in order. Steps carry no number, since refresh adds
    // it, and the loop there takes a list of whatever length.
    static const QList<Guide> table = {
        {QStringLiteral("Generic Android"),
         QStringLiteral("Android 11+ records each debugging authorization on the device."),
         {QStringLiteral("Settings > About phone, then tap Build number seven times to unlock Developer options."),
          QStringLiteral("Settings > System > Developer options, then enable USB debugging."),
          QStringLiteral("Connect the cable and choose File transfer (MTP) rather than Charging only."),
          QStringLiteral("Accept the Allow USB debugging prompt on the device. If no prompt appears, revoke USB "
                         "debugging authorizations and reconnect.")}},
        {QStringLiteral("Google Pixel"),
         QStringLiteral("Android 14 and later also offers Wireless debugging for the same Developer options screen."),
         {QStringLiteral("Settings > About phone > Build number, tapped seven times."),
          QStringLiteral("Settings > System > Developer options, then enable USB debugging."),
          QStringLiteral("Choose File transfer in the USB preferences notification."),
          QStringLiteral("Allow the debugging prompt, then tap Always allow from this computer when it is trusted.")}},
        {QStringLiteral("Samsung Galaxy"),
         QStringLiteral("Some Galaxy builds hide the prompt until the screen is unlocked."),
         {QStringLiteral("Settings > About phone > Software information > Build number, tapped seven times."),
          QStringLiteral("Settings > Developer options, then enable USB debugging."),
          QStringLiteral("Unlock the screen, connect the cable and select Transferring files."),
          QStringLiteral("Allow the debugging prompt. Disable Auto Blocker or similar security features if the "
                         "prompt never appears.")}},
        {QStringLiteral("Xiaomi / Redmi / POCO"),
         QStringLiteral("MIUI and HyperOS require a signed-in account for some developer switches."),
         {QStringLiteral("Settings > About phone > MIUI version (or OS version), tapped seven times."),
          QStringLiteral("Settings > Additional settings > Developer options, then enable USB debugging."),
          QStringLiteral("Enable Install via USB and USB debugging (Security settings) if they are available."),
          QStringLiteral("Connect the cable, choose File transfer and approve the debugging prompt.")}},
        {QStringLiteral("Huawei / Honor"),
         QStringLiteral("HarmonyOS asks for the debugging prompt on the device every reconnect unless Always allow "
                        "is kept."),
         {QStringLiteral("Settings > About phone > Build number, tapped seven times."),
          QStringLiteral("Settings > System & updates > Developer options, then enable USB debugging."),
          QStringLiteral("Set the USB connection mode to Transfer files."),
          QStringLiteral("Approve the debugging prompt and enable Always allow when offered.")}},
        {QStringLiteral("OPPO / realme / OnePlus"),
         QStringLiteral("ColorOS and OxygenOS may require the extra security-settings switch for app installs."),
         {QStringLiteral("Settings > About device > Version, tapped seven times."),
          QStringLiteral("Settings > System settings > Developer options, then enable USB debugging."),
          QStringLiteral("Enable Install via USB if the switch exists on the build."),
          QStringLiteral("Switch the USB mode to File transfer and approve the debugging prompt.")}},
        {QStringLiteral("vivo / iQOO"),
         QStringLiteral("OriginOS and Funtouch OS bundle USB debugging with a separate verification switch."),
         {QStringLiteral("Settings > About phone > Software version, tapped seven times."),
          QStringLiteral("Settings > System management > Developer options, then enable USB debugging."),
          QStringLiteral("Enable USB debugging (Security settings) when the build provides it."),
          QStringLiteral("Choose File transfer and allow the debugging prompt on the device.")}},
        {QStringLiteral("Wear OS"),
         QStringLiteral("Wear OS watches pair debugging over Bluetooth or Wi-Fi and can also use USB on some models."),
         {QStringLiteral("Settings > System > About, then tap Build number seven times."),
          QStringLiteral("Settings > Developer options, then enable ADB debugging and Debug over Wi-Fi or Bluetooth."),
          QStringLiteral("On the watch, pick Pair new device and read the port and pairing code."),
          QStringLiteral("Use Wireless Connection > Pair Device in this app with that address, port and code.")}},
    };
    return table;
}

// The match is exact and case-sensitive on the English name: an empty string or "google pixel"
// gives Generic Android. That fallback needs at least one entry in the table.
const USBConnectionGuide::Guide &USBConnectionGuide::current(const QString &brand)
{
    for (const Guide &guide : guides()) {
        if (guide.name == brand)
            return guide;
    }
    return guides().first();
}

// m_stepsLayout is built on m_steps in the initializer list, so the class must declare m_steps
// first; members are initialized in declaration order. Widgets made without a parent get one when
// the layouts take them.
USBConnectionGuide::USBConnectionGuide(QWidget *parent)
    : QGroupBox(parent),
      m_heading(new QLabel),
      m_brandLabel(new QLabel),
      m_picker(new QComboBox),
      m_toggle(new QPushButton),
      m_note(new QLabel),
      m_steps(new QWidget),
      m_stepsLayout(new QVBoxLayout(m_steps))
{
    setObjectName(QStringLiteral("USBConnectionGuide"));

    auto *icon = new QLabel;
    const int iconSize = fontMetrics().height();
    icon->setPixmap(AppIcons::icon(QStringLiteral("cable.connector")).pixmap(iconSize, iconSize));
    m_heading->setTextFormat(Qt::PlainText);
    m_brandLabel->setTextFormat(Qt::PlainText);
    m_picker->setObjectName(QStringLiteral("brand"));
    m_picker->setFixedWidth(240);
    m_brandLabel->setBuddy(m_picker);
    // The activated signal fires for a user's choice only, so setCurrentIndex in refresh cannot
    // lead back here. The item's data is the English name; its visible text may be translated and
    // would then not match the table.
    connect(m_picker, &QComboBox::activated, this,
            [this](int index) { setBrand(m_picker->itemData(index).toString()); });
    m_toggle->setObjectName(QStringLiteral("steps"));
    connect(m_toggle, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(icon);
    header->addWidget(m_heading);
    header->addStretch(1);
    header->addWidget(m_brandLabel);
    header->addWidget(m_picker);
    header->addWidget(m_toggle);

    m_note->setObjectName(QStringLiteral("note"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    HomeStyle::makeSecondary(m_note);

    m_stepsLayout->setContentsMargins(0, 4, 0, 0);
    m_stepsLayout->setSpacing(6);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);
    column->addLayout(header);
    column->addWidget(m_note);
    column->addWidget(m_steps);

    followLanguage(this, [this] { retranslate(); });
}

void USBConnectionGuide::setBrand(const QString &brand)
{
    m_brand = brand;
    refresh();
}

void USBConnectionGuide::setExpanded(bool expanded)
{
    m_expanded = expanded;
    refresh();
}

// Returns pairs such as "1." and the translated step, or an empty list while folded.
QList<std::pair<QString, QString>> USBConnectionGuide::shownSteps() const
{
    QList<std::pair<QString, QString>> result;
    // isHidden looks at the widget's own flag, so expanded steps count even while the window is
    // not yet shown; isVisible would be false then.
    if (m_steps->isHidden())
        return result;
    for (int row = 0; row < m_stepsLayout->count(); ++row) {
        QWidget *line = m_stepsLayout->itemAt(row)->widget();
        if (!line)
            continue;
        // The object names must match those set in refresh, since a label not found would be a
        // null pointer at the append.
        const auto *number = line->findChild<QLabel *>(QStringLiteral("number"));
        const auto *text = line->findChild<QLabel *>(QStringLiteral("text"));
        result.append({number->text(), text->text()});
    }
    return result;
}

void USBConnectionGuide::retranslate()
{
    m_heading->setText(L(QStringLiteral("USB Debugging Setup by Brand")));
    m_brandLabel->setText(L(QStringLiteral("Brand")));
    // Clearing and refilling move the current index, which would send change signals for a choice
    // nobody made. The blocker lasts to the end of the function; the one inside refresh restores
    // the blocked state it found, so it does not lift this one early. The lost selection comes
    // back from m_brand in refresh.
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    for (const Guide &guide : guides())
        m_picker->addItem(L(guide.name), guide.name);
    refresh();
}

void USBConnectionGuide::refresh()
{
    const Guide &guide = current(m_brand);
    {
        const QSignalBlocker blocker(m_picker);
        // An unknown brand gives -1 and so row 0, the same guide that current falls back to, which
        // keeps picker and steps in agreement.
        const int index = m_picker->findData(m_brand);
        m_picker->setCurrentIndex(index >= 0 ? index : 0);
    }
    const QString toggle = m_expanded ? QStringLiteral("Hide Steps") : QStringLiteral("Show Steps");
    m_toggle->setText(HomeStyle::noMnemonic(L(toggle)));
    m_note->setText(L(guide.note));

    // takeAt hands over the item and returns null once the layout is empty. The item does not own
    // its widget, so both are deleted, the widget first because the item holds the pointer to it.
    while (QLayoutItem *item = m_stepsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_steps->setVisible(m_expanded);
    // The old rows are already gone at this point, so a folded guide keeps none.
    if (!m_expanded)
        return;
    const QFont caption = HomeStyle::font(HomeStyle::Font::Caption, font());
    QFont bold = caption;
    bold.setBold(true);
    for (qsizetype index = 0; index < guide.steps.size(); ++index) {
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto *number = new QLabel(QString::number(index + 1) + QLatin1Char('.'));
        number->setObjectName(QStringLiteral("number"));
        number->setTextFormat(Qt::PlainText);
        number->setFont(bold);
        HomeStyle::setTextColor(number, HomeStyle::accent(this));
        auto *text = new QLabel(L(guide.steps.at(index)));
        text->setObjectName(QStringLiteral("text"));
        text->setTextFormat(Qt::PlainText);
        text->setFont(caption);
        text->setWordWrap(true);
        // Stretch 0 and 1 give the spare width to the text, and top alignment keeps the number
        // beside the first line when the text wraps.
        row->addWidget(number, 0, Qt::AlignTop);
        row->addWidget(text, 1, Qt::AlignTop);
        m_stepsLayout->addWidget(line);
    }
}
