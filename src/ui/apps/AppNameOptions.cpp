/*
 * Shows a switch kept in the application settings and, given a model and the device-list flag, a
 * part with buttons that start and stop reading app names through the model. Both constructors end
 * in build(), which creates that part or leaves its pointers null, so the other methods test
 * m_devicePart before touching it. Changes of the switch and signals of the model both lead to
 * update(), which sets the whole part from the current state.
 */
#include "AppNameOptions.h"

#include "APKParser.h"
#include "AppModel.h"
#include "AppSettings.h"
#include "HomeStyle.h"
#include "Localized.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

AppNameOptions::AppNameOptions(QWidget *parent) : QWidget(parent)
{
    build();
}

// The device-list flag holds only together with a model, so wherever the device part exists
// m_model can be used without a null test.
AppNameOptions::AppNameOptions(AppModel *model, bool deviceList, QWidget *parent)
    : QWidget(parent), m_model(model), m_deviceList(deviceList && model)
{
    build();
}

bool AppNameOptions::enabledSetting()
{
    return APKParser::resolvesLabels();
}

void AppNameOptions::build()
{
    setObjectName(QStringLiteral("AppNameOptions"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_toggle = new QCheckBox;
    m_toggle->setObjectName(QStringLiteral("localizedNames"));
    // Set before toggled() is connected, so showing the stored value doesn't write it back.
    m_toggle->setChecked(enabledSetting());
    layout->addWidget(m_toggle);
    m_caption = HomeStyle::hint();
    m_caption->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    layout->addWidget(m_caption);
    connect(m_toggle, &QCheckBox::toggled, this, &AppNameOptions::toggled);

    if (m_deviceList) {
        m_devicePart = new QWidget;
        auto *part = new QVBoxLayout(m_devicePart);
        part->setContentsMargins(0, 0, 0, 0);
        part->setSpacing(4);
        auto *row = new QHBoxLayout;
        m_fetch = new QPushButton;
        m_fetch->setObjectName(QStringLiteral("getAppNames"));
        m_spinner = new QProgressBar;
        // A range from 0 to 0 makes Qt show a moving bar without a percentage; the progress itself
        // is told by the text beside it.
        m_spinner->setRange(0, 0);
        m_spinner->setFixedSize(40, 8);
        m_spinner->setTextVisible(false);
        m_stop = new QPushButton;
        m_stop->setObjectName(QStringLiteral("stopAppNames"));
        m_progress = HomeStyle::hint();
        m_progress->setObjectName(QStringLiteral("nameProgress"));
        m_progress->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
        row->addWidget(m_fetch);
        row->addWidget(m_spinner);
        row->addWidget(m_stop);
        row->addWidget(m_progress, 1);
        part->addLayout(row);
        m_note = HomeStyle::hint();
        m_note->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
        part->addWidget(m_note);
        layout->addWidget(m_devicePart);
        connect(m_fetch, &QPushButton::clicked, m_model, &AppModel::fetchAppNames);
        connect(m_stop, &QPushButton::clicked, m_model, &AppModel::cancelAppNames);
        // The braced list needs one common pointer type, so only signals with the same signature
        // can be added to it.
        for (const auto signal : {&AppModel::busyChanged, &AppModel::fetchingNamesChanged,
                                  &AppModel::packagesChanged, &AppModel::devicesChanged,
                                  &AppModel::nameProgressChanged})
            connect(m_model, signal, this, &AppNameOptions::update);
        connect(m_model, &AppModel::selectedChanged, this, &AppNameOptions::update);
    }
    followLanguage(this, [this] { retranslate(); });
}

// isHidden() tells the part's own state, so the answer also holds while the page around it isn't
// on screen.
bool AppNameOptions::showsDeviceList() const
{
    return m_devicePart && !m_devicePart->isHidden();
}

void AppNameOptions::toggled(bool on)
{
    AppSettings::store().setValue(QLatin1String(APKParser::localizedNamesKey), on);
    AppSettings::save(AppSettings::store());
    // Switching off also cancels the lookup, whose Stop button disappears with the part. A model
    // can be present without the device part, so the two are tested separately.
    if (!on && m_model)
        m_model->cancelAppNames();
    if (m_devicePart)
        update();
}

void AppNameOptions::retranslate()
{
    m_toggle->setText(HomeStyle::noMnemonic(L(QStringLiteral("Try to read localized app names"))));
    m_caption->setText(L(QStringLiteral("Tries the computer's preferred language, then the default APK label. Falls "
                                        "back to the package ID if unavailable. Separate language splits may not be "
                                        "recognized.")));
    if (!m_devicePart)
        return;
    m_fetch->setText(HomeStyle::noMnemonic(L(QStringLiteral("Get App Names"))));
    m_stop->setText(HomeStyle::noMnemonic(L(QStringLiteral("Stop"))));
    m_note->setText(L(QStringLiteral("Temporarily downloads each base APK to read its label, then removes the "
                                     "temporary file. Large app lists may take some time.")));
    update();
}

// Hides QWidget::update(): a plain update() in this class sets the controls and doesn't request a
// repaint.
void AppNameOptions::update()
{
    if (!m_devicePart)
        return;
    m_devicePart->setHidden(!m_toggle->isChecked());
    const bool fetching = m_model->fetchingNames();
    // With an empty package list the button stays disabled even when the device is ready and
    // nothing is running.
    m_fetch->setEnabled(!m_model->busy() && !fetching && !m_model->packages().isEmpty() && m_model->deviceReady());
    m_spinner->setVisible(fetching);
    m_stop->setVisible(fetching);
    m_progress->setText(m_model->nameProgressText().shown());
}
