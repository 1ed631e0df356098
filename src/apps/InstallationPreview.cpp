/*
 * Judges one APK against one device, using only the values handed over at construction.
 * minimumAPI() feeds tooOld(), canInstall() and versionResult(), so the three agree on what an
 * empty or non-numeric minimum SDK means. shownVersionResult() reuses versionResult() except when
 * a device error has to be shown. The density texts stand apart: they describe the manifest's
 * screen list and have no influence on canInstall().
 */
#include "InstallationPreview.h"

#include "AppLanguage.h"
#include "Density.h"
#include "TextParsing.h"

#include <QStringList>

namespace {

QString deviceErrorTemplate()
{
    return QStringLiteral("Could not read device: {0}");
}

}

InstallationPreview::InstallationPreview() : id(QUuid::createUuid()) {}

InstallationPreview::InstallationPreview(QUrl url,
                                         APKMetadata metadata,
                                         std::optional<QString> serial,
                                         std::optional<QString> model,
                                         std::optional<qint64> deviceAPI,
                                         std::optional<QString> android,
                                         std::optional<qint64> density,
                                         std::optional<Message> deviceError,
                                         std::optional<FileStamp> checkedFile)
    : id(QUuid::createUuid()),
      url(std::move(url)),
      metadata(std::move(metadata)),
      serial(std::move(serial)),
      model(std::move(model)),
      deviceAPI(deviceAPI),
      android(std::move(android)),
      density(density),
      deviceError(std::move(deviceError)),
      checkedFile(checkedFile)
{
}

std::optional<qint64> InstallationPreview::minimumAPI() const
{
    // Android takes a missing minimum as API 1, so empty text counts as a known minimum, while
    // text that is not a number leaves it unknown.
    if (metadata.minimumSDK.isEmpty())
        return 1;
    return TextParsing::integer(metadata.minimumSDK);
}

bool InstallationPreview::tooOld() const
{
    const auto minimum = minimumAPI();
    // An unknown level on either side gives false, so this is not the opposite of canInstall().
    // Device 28 against minimum 30 gives true here; with no device level, both are false.
    return minimum && deviceAPI && *deviceAPI < *minimum;
}

bool InstallationPreview::canInstall() const
{
    const auto minimum = minimumAPI();
    // A split APK needs its base package, so a non-empty split name rules out installing this file
    // alone.
    return serial && deviceAPI && minimum && *deviceAPI >= *minimum && metadata.split.isEmpty();
}

Message InstallationPreview::versionResult() const
{
    const auto minimum = minimumAPI();
    // The order decides which reason is reported when several apply. The two level checks must
    // also come before the comparison, which dereferences both optionals.
    if (!serial)
        return Message::ours(QStringLiteral("No device connected. Connect one and select the APK again."));
    if (deviceError)
        return Message::filled(deviceErrorTemplate(), {deviceError->english()});
    if (!minimum)
        return Message::ours(
            QStringLiteral("The minimum version is not a numeric API level and cannot be checked automatically."));
    if (!deviceAPI)
        return Message::ours(QStringLiteral("Could not read the device API level. Check again."));
    if (*deviceAPI >= *minimum)
        return Message::ours(QStringLiteral("The device meets the minimum Android version requirement."));
    return Message::ours(QStringLiteral("The device Android version is below the APK minimum requirement."));
}

QString InstallationPreview::shownVersionResult() const
{
    // Without a serial, the missing device takes precedence over the error, as in versionResult().
    if (serial && deviceError)
        return LFill(deviceErrorTemplate(), {deviceError->shown()});
    return versionResult().shown();
}

QString InstallationPreview::densityDeclaration() const
{
    if (!metadata.compatibleScreensDeclared)
        return QStringLiteral("No specific compatible-screen DPI restriction declared");
    if (metadata.compatibleScreens.isEmpty())
        return QStringLiteral("compatible-screens is declared without valid screen combinations");
    QStringList lines;
    for (const ScreenRequirement &screen : metadata.compatibleScreens)
        lines << screen.description();
    return lines.join(u'\n');
}

std::optional<QString> InstallationPreview::densityComparison() const
{
    if (!metadata.compatibleScreensDeclared || metadata.compatibleScreens.isEmpty() || !density)
        return std::nullopt;
    for (const ScreenRequirement &screen : metadata.compatibleScreens) {
        // The early return has ruled out an empty density, so two unknown values cannot count as a
        // match.
        if (Density::value(screen.density) == density)
            return QStringLiteral("The current DPI is listed. Screen size requirements must also be met.");
    }
    return QStringLiteral("The current DPI is not listed. This is a store filtering declaration; Android still "
                          "determines whether ADB installation succeeds.");
}
