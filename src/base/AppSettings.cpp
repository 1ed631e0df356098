#include "AppSettings.h"

#include <memory>

namespace {
std::unique_ptr<QSettings> &current()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}
}

QSettings &AppSettings::store()
{
    auto &settings = current();
    if (!settings)
        settings = std::make_unique<QSettings>(QStringLiteral("Nerav"), QStringLiteral("Nerav"));
    return *settings;
}

void AppSettings::useFile(const QString &path)
{
    current() = std::make_unique<QSettings>(path, QSettings::IniFormat);
}
