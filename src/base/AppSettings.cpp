#include "AppSettings.h"

#include <QStandardPaths>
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
    if (!settings) {
        // The native store of macOS ignores test mode: tests get a file instead.
        if (QStandardPaths::isTestModeEnabled())
            settings = std::make_unique<QSettings>(
                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Nerav/Nerav.ini"),
                QSettings::IniFormat);
        else
            settings = std::make_unique<QSettings>(QStringLiteral("Nerav"), QStringLiteral("Nerav"));
    }
    return *settings;
}

void AppSettings::useFile(const QString &path)
{
    current() = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

void AppSettings::reset()
{
    current().reset();
}
