#include "AppSettings.h"

#include "CompanionFormat.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <memory>
#include <utility>

namespace {
std::unique_ptr<QSettings> &current()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}

// The copy kept of a damaged store, until it has been taken to be shown.
std::optional<QString> &untoldCopy()
{
    static std::optional<QString> copy;
    return copy;
}

// Store files already copied in this run: one copy each.
QSet<QString> &copiedFiles()
{
    static QSet<QString> files;
    return files;
}

// Qt's reader skips what follows a damaged line (an open quote runs on to the
// next one), and the next write rewrites the file without it. Before anything
// can write, the file is copied, unchanged, beside itself.
void keepIfDamaged(QSettings &store)
{
    // QSettings reads the file at its first use.
    store.contains(QStringLiteral("appLanguage"));
    const QString file = store.fileName();
    if (store.status() != QSettings::FormatError || copiedFiles().contains(file))
        return;
    const QString base = file + QStringLiteral(".damaged-") + CompanionFormat::fileStamp(QDateTime::currentDateTime());
    QString copy = base;
    for (int suffix = 2; QFileInfo::exists(copy); ++suffix)
        copy = base + QStringLiteral("-%1").arg(suffix);
    if (!QFile::copy(file, copy))
        return;
    copiedFiles().insert(file);
    untoldCopy() = copy;
}

QSettings &open(std::unique_ptr<QSettings> store)
{
    current() = std::move(store);
    keepIfDamaged(*current());
    return *current();
}
}

QSettings &AppSettings::store()
{
    if (current())
        return *current();
    // The native store of macOS ignores test mode: tests get a file instead.
    if (QStandardPaths::isTestModeEnabled())
        return open(std::make_unique<QSettings>(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Nerav/Nerav.ini"),
            QSettings::IniFormat));
    return open(std::make_unique<QSettings>(QStringLiteral("Nerav"), QStringLiteral("Nerav")));
}

void AppSettings::useFile(const QString &path)
{
    open(std::make_unique<QSettings>(path, QSettings::IniFormat));
}

void AppSettings::reset()
{
    current().reset();
}

std::optional<QString> AppSettings::takeDamagedCopy()
{
    return std::exchange(untoldCopy(), std::nullopt);
}
