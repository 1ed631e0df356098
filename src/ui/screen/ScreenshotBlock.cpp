/*
 * Offers one button that starts AppModel::screenshot() and is enabled only while the selected
 * device is ready and the model is idle.
 */
#include "ScreenshotBlock.h"

#include "AppModel.h"
#include "HomeStyle.h"
#include "Localized.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ScreenshotBlock::ScreenshotBlock(AppModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_hint(HomeStyle::hint()), m_capture(new QPushButton)
{
    setObjectName(QStringLiteral("ScreenshotBlock"));
    m_capture->setObjectName(QStringLiteral("captureScreenshot"));
    // The click goes straight to the model; this widget neither handles the image nor learns the
    // outcome.
    connect(m_capture, &QPushButton::clicked, m_model, &AppModel::screenshot);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_capture);
    buttons->addStretch();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_hint);
    column->addLayout(buttons);

    connect(m_model, &AppModel::devicesChanged, this, &ScreenshotBlock::updateEnabled);
    connect(m_model, &AppModel::selectedChanged, this, &ScreenshotBlock::updateEnabled);
    connect(m_model, &AppModel::busyChanged, this, &ScreenshotBlock::updateEnabled);
    followLanguage(this, [this] {
        m_hint->setText(L(QStringLiteral(
            "Saves a native PNG screenshot using exec-out screencap. Supports phones, tablets and Wear OS.")));
        m_capture->setText(HomeStyle::noMnemonic(L(QStringLiteral("Capture and Save…"))));
    });
    // Sets the starting state, since the three connected signals report later changes only.
    updateEnabled();
}

// Reads both conditions afresh on each call, so it does not matter which signal triggered it or in
// what order they arrive.
void ScreenshotBlock::updateEnabled()
{
    m_capture->setEnabled(m_model->deviceReady() && !m_model->busy());
}
