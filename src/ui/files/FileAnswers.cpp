/*
 * Decides whether a delayed answer may still act, and supplies the messages for when it may not.
 * refuse() checks the model, then the device, then the busy state, and stops at the first
 * obstacle.
 */
#include "FileAnswers.h"

#include "AppModel.h"

#include <algorithm>

namespace {

// A listed device that is not ready counts as missing.
bool listedAndReady(const AppModel &model, const QString &serial)
{
    const auto &devices = model.devices();
    return std::any_of(devices.cbegin(), devices.cend(),
                       [&](const Device &device) { return device.id == serial && device.ready(); });
}

}

bool FileAnswers::refuse(const QPointer<AppModel> &model, const std::optional<QString> &device, Needs needs,
                         const QString &deviceChanged)
{
    if (!model)
        return true;
    // A selection must match the remembered serial and be ready; otherwise a serial must be
    // present and its device listed and ready, whatever is selected now.
    const bool stillThere = needs == Needs::Selection ? model->selected() == device && model->deviceReady()
                                                      : device && listedAndReady(*model, *device);
    if (!stillThere) {
        model->setError(deviceChanged);
        return true;
    }
    // Checked last, so a changed device is reported even while another operation runs.
    if (model->busy()) {
        model->setError(busyMessage());
        return true;
    }
    return false;
}

QString FileAnswers::busyMessage()
{
    return QStringLiteral("Another operation is running. Choose the file operation again when it has finished.");
}

QString FileAnswers::deviceChangedForOperation()
{
    return QStringLiteral("The selected device changed. Choose the file operation again.");
}

QString FileAnswers::deviceChangedForFile()
{
    return QStringLiteral("The selected device changed. Select the file again.");
}

QString FileAnswers::deviceChangedForUpload()
{
    return QStringLiteral("The selected device changed. Choose the upload destination again.");
}
