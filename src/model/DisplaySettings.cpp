/*
 * Reads and changes the display size and density through the device's wm command. The public entry
 * points take the serial of the selected device once and hand a coroutine to the model to run.
 * That coroutine keeps talking to the same device even if the selection moves, but publishes only
 * while that device is still selected. Both paths finish with the same read, so the values shown
 * come from the device and not from the request.
 */
#include "DisplaySettings.h"

#include "ADBError.h"
#include "TextParsing.h"

#include <QPointer>

DisplaySettings::DisplaySettings(AppModel &model) : m_model(model)
{
}

QString DisplaySettings::invalidMessage()
{
    return QStringLiteral("The device did not return valid display settings.");
}

QString DisplaySettings::mismatchMessage()
{
    return QStringLiteral("The reported display settings differ from the request. Check the current values.");
}

// Runs the two queries one after the other and parses them together. It throws unless both a size
// and a density come out, so callers never receive half a result.
QCoro::Task<ScreenParameters> DisplaySettings::read(QString serial)
{
    // The model can be destroyed while a command is awaited, which would leave the reference
    // dangling. The guarded pointer turns null and is tested before the model is used again.
    QPointer<AppModel> self(&m_model);
    // Argument lists are built before the awaits (GCC 12 and braced lists in co_await).
    QStringList sizeArguments;
    sizeArguments << QStringLiteral("shell") << QStringLiteral("wm") << QStringLiteral("size");
    QStringList densityArguments;
    densityArguments << QStringLiteral("shell") << QStringLiteral("wm") << QStringLiteral("density");
    const QString size = co_await m_model.text(sizeArguments, serial);
    if (!self)
        throw ADBError::cancelled();
    // After this await only local values are used, so the model needs no further test here.
    const QString density = co_await m_model.text(densityArguments, serial);
    const ScreenParameters screen(size, density);
    if (!screen.size() || !screen.density())
        throw ADBError(invalidMessage());
    co_return screen;
}

void DisplaySettings::load()
{
    if (!m_model.selected() || !m_model.deviceReady())
        return;
    const QString serial = *m_model.selected();
    m_model.perform(QStringLiteral("Read Display Settings"), [this, serial] { return loadOperation(serial); });
}

QCoro::Task<void> DisplaySettings::loadOperation(QString serial)
{
    QPointer<AppModel> self(&m_model);
    const ScreenParameters screen = co_await read(serial);
    if (!self)
        co_return;
    // With no device selected the optional is empty and equals no serial, so nothing is published
    // then either.
    if (m_model.selected() == serial)
        m_model.setScreen(screen);
}

void DisplaySettings::update(std::optional<QString> dpi, std::optional<QString> width,
                             std::optional<QString> height, bool resetDPI, bool resetSize)
{
    if (!m_model.selected() || !m_model.deviceReady())
        return;
    // A reset wins over a value for the same setting: sending both could only
    // end in a failed check.
    if (resetDPI)
        dpi.reset();
    // Dropping the width is enough, since the height is read only when a width is present.
    if (resetSize)
        width.reset();
    Request request;
    request.resetDPI = resetDPI;
    request.resetSize = resetSize;
    // Values are validated before the operation starts: a rejected one shows its error and no
    // command reaches the device. A width without a height is passed on with an empty height.
    try {
        if (dpi)
            request.dpi = ScreenParameters::dpi(*dpi);
        if (width)
            request.resolution = ScreenParameters::resolution(*width, height.value_or(QString()));
    } catch (const ADBError &error) {
        m_model.setError(error.text());
        return;
    }
    const QString serial = *m_model.selected();
    m_model.perform(QStringLiteral("Change Display Settings"),
                    [this, serial, request] { return updateOperation(serial, request); });
}

QCoro::Task<void> DisplaySettings::updateOperation(QString serial, Request request)
{
    QPointer<AppModel> self(&m_model);
    const QString shell = QStringLiteral("shell");
    const QString wm = QStringLiteral("wm");
    QList<QStringList> commands;
    if (request.dpi)
        commands.append({shell, wm, QStringLiteral("density"), *request.dpi});
    if (request.resolution)
        commands.append({shell, wm, QStringLiteral("size"), *request.resolution});
    if (request.resetDPI)
        commands.append({shell, wm, QStringLiteral("density"), QStringLiteral("reset")});
    if (request.resetSize)
        commands.append({shell, wm, QStringLiteral("size"), QStringLiteral("reset")});

    QStringList outputs;
    // Commands run strictly in turn. If one throws, the later ones and the read-back are skipped,
    // while the changes already made stay on the device.
    for (const QStringList &command : std::as_const(commands)) {
        const QString output = co_await m_model.text(command, serial);
        if (!self)
            co_return;
        if (!output.isEmpty())
            outputs << output;
    }
    const ScreenParameters screen = co_await read(serial);
    if (!self)
        co_return;
    // The actual values are published before the comparison, so a mismatch error appears next to
    // what the device really reports.
    if (m_model.selected() == serial) {
        m_model.setScreen(screen);
        m_model.setOutput(outputs.join(QLatin1Char('\n')));
    }

    // Only what was requested is compared: a dpi of "420" needs a reported density of 420, while a
    // density reset needs the override to be gone, whatever the number. An empty request passes.
    // The check also applies when the selection has moved.
    const bool matches = (!request.dpi || screen.density() == TextParsing::integer(*request.dpi))
        && (!request.resolution || screen.size() == *request.resolution)
        && (!request.resetDPI || !screen.overrideDensity) && (!request.resetSize || !screen.overrideSize);
    if (!matches)
        throw ADBError(mismatchMessage());
}
