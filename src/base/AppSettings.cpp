#include "AppSettings.h"

#include "ADBError.h"
#include "DamagedStoreFiles.h"
#include "SettingsNotices.h"
#include "StoreDamage.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <optional>
#include <utility>

#include <sys/resource.h>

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

// The soft limit on the size of a file this process writes, when it has one.
std::optional<qint64> fileSizeLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return qint64(limit.rlim_cur);
}

bool fitsFileSizeLimit(QSettings &settings, const QString &key = QString(), const QVariant &value = QVariant());

// The application's store.
class State
{
public:
    // The end of the process writes the store out, as reset() does.
    ~State() { close(); }

    std::unique_ptr<QSettings> current;
    // Whether the last write of the current store failed: a run of failures is told once.
    bool failing = false;

    // Destroying a store writes its unwritten changes. Over a damaged file not
    // yet copied, the copy is tried once more (there may be room by now); made,
    // the changes are written as by any write, with the copy's name for the
    // next start to tell: nothing shows a notice now. Otherwise nothing is
    // written: that store stays, unwritten, to the end of the process, and its
    // changes are dropped, as the user was told when the first write was
    // refused. (A store opened again on that file would write them: a new
    // object on a file writes at once what others left unwritten. Only tests
    // open it again.) So it stays too when its file would pass the file-size
    // limit. At the very end of the process, when Qt can no longer measure
    // that, a store whose last write failed under a limit is not tried again.
    void close()
    {
        if (!current)
            return;
        DamagedStoreFiles &damaged = DamagedStoreFiles::instance();
        const QString file = current->fileName();
        damaged.tellAtNextStart(file);
        const bool pastTheLimit = QCoreApplication::instance() ? !fitsFileSizeLimit(*current)
                                                               : failing && fileSizeLimit().has_value();
        if ((damaged.copyMissing(file) && !damaged.keep(file, current.get())) || pastTheLimit)
            unwritten().append(current.release());
        current.reset();
    }

private:
    static QList<QSettings *> &unwritten()
    {
        static auto *stores = new QList<QSettings *>;
        return *stores;
    }
};

State &state()
{
    // Made first, the notices outlive the store: closing it at the end of the
    // process may still tell of a copy made.
    SettingsNotices::instance();
    static State instance;
    return instance;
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

// Whether the file `settings` writes, with `key` set to `value` when a key is
// given, stays under the process's file-size limit. Qt's writer takes a write
// the limit cut short for a whole one and puts the cut file in place of the
// store's: what would not fit whole is never written.
bool fitsFileSizeLimit(QSettings &settings, const QString &key, const QVariant &value)
{
    const std::optional<qint64> limit = fileSizeLimit();
    // The native stores of macOS and Windows are written by the system, not here.
    if (!limit || !isIniFile(settings))
        return true;
    // Measured: the same values written by the same writer into a scratch file
    // beside the store's, which the limit cuts as it would cut the store's.
    // (Its folder is made as Qt's write would make it.)
    QFileInfo(settings.fileName()).dir().mkpath(QStringLiteral("."));
    QTemporaryFile scratch(settings.fileName() + QStringLiteral(".size-XXXXXX"));
    if (!scratch.open())
        return true;
    scratch.close();
    {
        QSettings measured(scratch.fileName(), settings.format());
        const bool fallbacks = settings.fallbacksEnabled();
        settings.setFallbacksEnabled(false);
        for (const QString &each : settings.allKeys())
            measured.setValue(each, settings.value(each));
        settings.setFallbacksEnabled(fallbacks);
        if (!key.isEmpty())
            measured.setValue(key, value);
        measured.sync();
    }
    // A cut write ends exactly at the limit.
    return QFileInfo(scratch.fileName()).size() < *limit;
}

// The next write rewrites the file from what Qt's reader gave back, without
// what it lost. Before anything can write, a damaged file is copied, unchanged,
// beside itself; when it cannot be yet, it is not written until it can.
void keepIfDamaged(QSettings &store)
{
    const QString file = store.fileName();
    // A store that is no file (the registry of Windows) has nothing to copy.
    if (!QFileInfo(file).isFile() || DamagedStoreFiles::instance().known(file))
        return;
    std::optional<QByteArray> contents;
    if (QFile read(file); isIniFile(store) && read.open(QIODevice::ReadOnly))
        contents = read.readAll();
    const bool lost = StoreDamage::lost(store, contents);
    const QStringList unfit = StoreDamage::unfitKeys(store);
    // Values kept on purpose are there again at every start: told once, when
    // their copy was made.
    if (lost || (!unfit.isEmpty() && !DamagedStoreFiles::keptBefore(store, unfit)))
        DamagedStoreFiles::instance().add(store, unfit);
}

// Why a write of `file` did not reach it: while the copy of a damaged file
// cannot be made, that.
Message whyUnsaved(const QString &file)
{
    return DamagedStoreFiles::instance().refusal(file).value_or(AppSettings::unsaved(file));
}

// Tells of the copies of a damaged file made when the previous run ended
// (DamagedStoreFiles::untoldKey), and forgets them: told once. Only a name
// copyAside() gives, of a file still beside the store's, is told: the value
// was read from a file, and a name that is no such copy tells nothing true.
void tellCopiesMadeAtTheEnd(QSettings &store)
{
    const QString key = QLatin1String(DamagedStoreFiles::untoldKey);
    if (!store.contains(key))
        return;
    const QVariant names = store.value(key);
    const QFileInfo file(store.fileName());
    if (StoreDamage::fits(key, names)) {
        for (const QString &name : names.toStringList()) {
            const QFileInfo copy(file.dir().filePath(name));
            if (DamagedStoreFiles::isCopyName(file.filePath(), name) && copy.isFile())
                SettingsNotices::instance()->add(Message::filled(
                    QStringLiteral("When the app last quit, the settings file was damaged; a copy was kept: {0}"),
                    {copy.filePath()}));
        }
    }
    store.remove(key);
    AppSettings::save(store);
}

// From the quit on no window shows a notice: a copy of a damaged file made
// then, by whichever write (the command log's last one, a model's, the store's
// own), is told at the next start. Joined as the application is made, before
// anything else can join its quit, so that it comes before every write made
// there.
void tellCopiesAtNextStartFromTheQuit()
{
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                     [] { DamagedStoreFiles::instance().tellAllAtNextStart(); });
}

QSettings &open(std::unique_ptr<QSettings> store)
{
    State &app = state();
    app.close();
    // What was said about the previous store, closing it too, is no longer news.
    SettingsNotices::instance()->clear();
    app.failing = false;
    app.current = std::move(store);
    keepIfDamaged(*app.current);
    tellCopiesMadeAtTheEnd(*app.current);
    return *app.current;
}
}

Q_COREAPP_STARTUP_FUNCTION(tellCopiesAtNextStartFromTheQuit)

QSettings &AppSettings::store()
{
    if (const auto &current = state().current)
        return *current;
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

void AppSettings::writeOutAtQuit()
{
    State &app = state();
    if (!app.current)
        return;
    DamagedStoreFiles::instance().tellAtNextStart(app.current->fileName());
    save(*app.current);
}

QString AppSettings::copyHolding(const QString &key)
{
    QSettings &settings = store();
    if (const std::optional<QString> copy = DamagedStoreFiles::copyHolding(settings, key))
        return *copy;
    // Written out, the file holds the value as the store has it (and the copy
    // of a damaged file, made by that write, may hold it too). Not written, it
    // may not; and what the value is then replaced by would not be written
    // either.
    const QString file = settings.fileName();
    if (!save(settings))
        throw ADBError(whyUnsaved(file), ADBError::Kind::FileSystem);
    if (const std::optional<QString> copy = DamagedStoreFiles::copyHolding(settings, key))
        return *copy;
    const QString made = DamagedStoreFiles::copyAside(file);
    if (const std::optional<QString> copy = DamagedStoreFiles::copyHolding(settings, key))
        return *copy;
    // A value the file does not give back as the store has it: the copy keeps nothing of it.
    QFile::remove(made);
    throw ADBError(unsaved(file), ADBError::Kind::FileSystem);
}

void AppSettings::reset()
{
    state().close();
    SettingsNotices::instance()->clear();
    state().failing = false;
}

bool AppSettings::save(QSettings &settings)
{
    const bool saved = writeOut(settings);
    noteOutcome(settings.fileName(), saved);
    return saved;
}

namespace {

// The write of writeOut(); `measured` when what it writes was measured against
// the file-size limit already.
bool writeOutMeasured(QSettings &settings, bool measured)
{
    // Not yet over a damaged file whose copy cannot be made: the file stays as
    // it is, and so does what Qt read from it.
    if (!DamagedStoreFiles::instance().keep(settings.fileName(), &settings))
        return false;
    if (readable(settings.fileName()) && (measured || fitsFileSizeLimit(settings))) {
        settings.sync();
        // status() keeps the first error an object met (a format error found
        // when the file was read hides every later failed write). A new object
        // on the same file shares the unwritten changes: its status is this
        // write's.
        if (const std::unique_ptr<QSettings> probe = AppSettings::Location(settings).open()) {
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

} // namespace

bool AppSettings::writeOut(QSettings &settings)
{
    return writeOutMeasured(settings, false);
}

bool AppSettings::writeOutWith(QSettings &settings, const QString &key, const QVariant &value)
{
    if (!fitsFileSizeLimit(settings, key, value))
        return false;
    settings.setValue(key, value);
    return writeOutMeasured(settings, true);
}

void AppSettings::noteOutcome(const QString &file, bool saved)
{
    State &app = state();
    if (!app.current || app.current->fileName() != file)
        return;
    if (saved) {
        app.failing = false;
        return;
    }
    if (std::exchange(app.failing, true))
        return;
    SettingsNotices::instance()->add(whyUnsaved(file));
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
    // A new object writes at once what other objects on the file left
    // unwritten, and what is set on it when it goes: nothing before the copy of
    // a damaged file is kept.
    DamagedStoreFiles &damaged = DamagedStoreFiles::instance();
    if (!readable(fileName) || !damaged.keep(fileName, nullptr))
        return nullptr;
    auto settings = organization.isEmpty() ? std::make_unique<QSettings>(fileName, format)
                                           : std::make_unique<QSettings>(format, scope, organization, application);
    damaged.keep(fileName, settings.get());
    return settings;
}
