#include "AppSettings.h"

#include "CompanionFormat.h"
#include "SettingsNotices.h"
#include "StoreDamage.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <utility>

namespace {

// A write with nothing to write reads the file again when it has changed, and
// Qt takes a file it cannot open (a folder in its place) for an empty one: every
// value it had read is forgotten. Its own write at the next turn after a change
// is such a write once save() has written the change, so the application's
// store is written by save() alone, which never writes where it cannot read.
class Store : public QSettings
{
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            return true;
        return QSettings::event(event);
    }
};

// Whether the store's file is missing or can be read as a file.
bool readable(const QString &fileName)
{
    const QFileInfo file(fileName);
    return !file.exists() || (file.isFile() && file.isReadable());
}

std::unique_ptr<QSettings> &current()
{
    static std::unique_ptr<QSettings> settings;
    return settings;
}

// Store files already copied in this run: one copy each.
QSet<QString> &copiedFiles()
{
    static QSet<QString> files;
    return files;
}

// Whether the last write of the current store failed: a run of failures is told once.
bool &failing()
{
    static bool failed = false;
    return failed;
}

// Settings files are in INI form, except the native stores of macOS and Windows.
bool isIniFile(const QSettings &store)
{
#if defined(Q_OS_DARWIN) || defined(Q_OS_WIN)
    return store.format() == QSettings::IniFormat;
#else
    return store.format() == QSettings::IniFormat || store.format() == QSettings::NativeFormat;
#endif
}

// The next write rewrites the file from what Qt's reader gave back, without
// what it lost. Before anything can write, a damaged file is copied, unchanged,
// beside itself.
void keepIfDamaged(QSettings &store)
{
    const QString file = store.fileName();
    if (copiedFiles().contains(file))
        return;
    std::optional<QByteArray> contents;
    if (QFile read(file); isIniFile(store) && read.open(QIODevice::ReadOnly))
        contents = read.readAll();
    if (!StoreDamage::found(store, contents))
        return;
    const QString base = file + QStringLiteral(".damaged-") + CompanionFormat::fileStamp(QDateTime::currentDateTime());
    QString copy = base;
    for (int suffix = 2; QFileInfo::exists(copy); ++suffix)
        copy = base + QStringLiteral("-%1").arg(suffix);
    if (!QFile::copy(file, copy))
        return;
    copiedFiles().insert(file);
    SettingsNotices::instance()->add(
        Message::filled(QStringLiteral("The settings file was damaged; a copy was kept: {0}"), {copy}));
}

QSettings &open(std::unique_ptr<QSettings> store)
{
    // What was said about the previous store is no longer news.
    SettingsNotices::instance()->clear();
    failing() = false;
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
        return open(std::make_unique<Store>(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Nerav/Nerav.ini"),
            QSettings::IniFormat));
    return open(std::make_unique<Store>(QStringLiteral("Nerav"), QStringLiteral("Nerav")));
}

void AppSettings::useFile(const QString &path)
{
    open(std::make_unique<Store>(path, QSettings::IniFormat));
}

void AppSettings::reset()
{
    current().reset();
    SettingsNotices::instance()->clear();
    failing() = false;
}

bool AppSettings::save(QSettings &settings)
{
    const bool saved = writeOut(settings);
    noteOutcome(settings.fileName(), saved);
    return saved;
}

bool AppSettings::writeOut(QSettings &settings)
{
    if (readable(settings.fileName())) {
        settings.sync();
        // status() keeps the first error an object met (a format error found
        // when the file was read hides every later failed write). A new object
        // on the same file shares the unwritten changes: its status is this
        // write's.
        if (const std::unique_ptr<QSettings> probe = Location(settings).open()) {
            probe->sync();
            if (probe->status() != QSettings::AccessError)
                return true;
        }
    }
    // Qt forgets what it read from the file when the file comes back (a folder
    // in its place is removed) and writes only its unwritten changes: every
    // value becomes one until a write succeeds.
    const bool fallbacks = settings.fallbacksEnabled();
    settings.setFallbacksEnabled(false);
    for (const QString &key : settings.allKeys())
        settings.setValue(key, settings.value(key));
    settings.setFallbacksEnabled(fallbacks);
    return false;
}

void AppSettings::noteOutcome(const QString &file, bool saved)
{
    if (!current() || current()->fileName() != file)
        return;
    if (saved) {
        failing() = false;
        return;
    }
    if (std::exchange(failing(), true))
        return;
    SettingsNotices::instance()->add(unsaved(file));
}

Message AppSettings::unsaved(const QString &file)
{
    return Message::filled(QStringLiteral("The settings could not be saved: {0}"), {file});
}

AppSettings::Location::Location(const QSettings &settings)
    : fileName(settings.fileName()),
      format(settings.format()),
      scope(settings.scope()),
      organization(settings.organizationName()),
      application(settings.applicationName())
{
}

std::unique_ptr<QSettings> AppSettings::Location::open() const
{
    if (!readable(fileName))
        return nullptr;
    if (organization.isEmpty())
        return std::make_unique<QSettings>(fileName, format);
    return std::make_unique<QSettings>(format, scope, organization, application);
}
