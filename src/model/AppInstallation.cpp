#include "AppInstallation.h"

#include "ADBError.h"
#include "APKParser.h"
#include "Density.h"
#include "TextParsing.h"

#include <QPointer>

namespace {
constexpr double queryTimeout = 15.0;
}

AppInstallation::AppInstallation(AppModel &model) : m_model(model)
{
}

QStringList AppInstallation::deviceQuery()
{
    return {QStringLiteral("shell"),
            QStringLiteral("getprop ro.build.version.sdk; getprop ro.build.version.release; wm density")};
}

AppInstallation::DeviceFacts AppInstallation::deviceFacts(const QString &output)
{
    QString text = output;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    DeviceFacts facts;
    if (!lines.isEmpty())
        facts.api = TextParsing::integer(lines.at(0).trimmed());
    if (lines.size() > 1 && !lines.at(1).trimmed().isEmpty())
        facts.release = lines.at(1).trimmed().toString();
    facts.density = Density::device(text);
    return facts;
}

void AppInstallation::parseAPK(const QUrl &url)
{
    m_model.perform(QStringLiteral("Inspect APK Package"), [this, url] { return parseOperation(url); });
}

QCoro::Task<void> AppInstallation::parseOperation(QUrl url)
{
    QPointer<AppModel> self(&m_model);
    m_model.setApkMetadata(std::nullopt);
    m_model.setApkFilename(url.fileName());
    const APKMetadata metadata = co_await APKParser::inspect(url.toLocalFile(), m_model.engine());
    if (self)
        m_model.setApkMetadata(metadata);
}

void AppInstallation::prepareInstallation(const QUrl &url)
{
    const std::optional<Device> device = m_model.device();
    const std::optional<QString> serial = device && device->ready() ? m_model.selected() : std::nullopt;
    const std::optional<QString> deviceModel = device ? std::optional<QString>(device->model) : std::nullopt;
    m_model.perform(QStringLiteral("Read APK Requirements"),
                    [this, url, serial, deviceModel] { return prepareOperation(url, serial, deviceModel); });
}

QCoro::Task<void> AppInstallation::prepareOperation(QUrl url, std::optional<QString> serial,
                                                    std::optional<QString> deviceModel)
{
    QPointer<AppModel> self(&m_model);
    const APKMetadata metadata = co_await APKParser::inspect(url.toLocalFile(), m_model.engine());
    if (!self)
        co_return;
    if (!serial) {
        m_model.setInstallation(InstallationPreview(url, metadata, std::nullopt, deviceModel, std::nullopt,
                                                    std::nullopt, std::nullopt, std::nullopt));
        co_return;
    }
    DeviceFacts facts;
    std::optional<QString> deviceError;
    try {
        const QString output = co_await m_model.text(deviceQuery(), *serial, std::nullopt, queryTimeout);
        facts = deviceFacts(output);
    } catch (const std::exception &error) {
        deviceError = describeError(error);
    }
    if (!self)
        co_return;
    m_model.setInstallation(InstallationPreview(url, metadata, serial, deviceModel, facts.api, facts.release,
                                                facts.density, deviceError));
}
