/*
 * Finds the display names of installed apps by pulling their APKs to this computer, one at a time,
 * and reading the labels. fetch starts a single lookup coroutine, which asks for each path, pulls
 * the file, inspects it, deletes it and merges an accepted label into the model. The steps share
 * one Lookup held in that coroutine's frame. A cancelled token, another selection or m_departed
 * stops the run between steps, and the model pointer is checked after waits because the model may
 * be destroyed meanwhile.
 */
#include "AppNames.h"

#include "ADBError.h"
#include "APKParser.h"
#include "AndroidPaths.h"
#include "CommandAuditor.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {
constexpr double pathTimeout = 30.0;
constexpr double pullTimeout = 60.0;
constexpr double stateTimeout = 10.0;

// Gets its own copy of the path, so the worker thread shares nothing with the lookup.
bool removeFile(QString path)
{
    return QFile::remove(path);
}
}

AppNames::AppNames(AppModel &model) : m_model(model)
{
    // The device list may say first that the device has gone (the poll), or a
    // failed command may (see deviceStillThere).
    m_devicesWatch = QObject::connect(&m_model, &AppModel::devicesChanged, &m_model, [this] { devicesChanged(); });
}

// The connection is bound to the model, not to this object, yet its handler uses this object. It
// is cut first, so a later change of the device list cannot call into a destroyed lookup.
AppNames::~AppNames()
{
    QObject::disconnect(m_devicesWatch);
    cancel();
}

QString AppNames::stoppedText()
{
    return QStringLiteral("App name lookup stopped");
}

QString AppNames::disconnectedText()
{
    return QStringLiteral("App name lookup stopped: the device disconnected.");
}

void AppNames::fetch()
{
    if (!m_model.riskAccepted() || m_model.busy() || !m_model.selected() || !m_model.deviceReady()
        || m_model.fetchingNames())
        return;
    // The serial and m_departed are set before the fetching flag, because devicesChanged reads the
    // serial as soon as that flag is on.
    m_serial = *m_model.selected();
    m_departed = false;
    m_model.setFetchingNames(true);
    // A new token for each run: one cancelled earlier would stop this run at once.
    m_task = CancelToken();
    lookup(m_model.packages(), m_serial, *m_task);
}

void AppNames::cancel()
{
    // Only signals the stop. The lookup clears the fetching flag itself when it has wound down,
    // and fetch refuses a new run until then.
    if (m_task)
        m_task->cancel();
}

bool AppNames::deviceListed(const QString &serial) const
{
    for (const Device &device : m_model.devices()) {
        // A device that is listed but not ready counts as gone.
        if (device.id == serial)
            return device.ready();
    }
    return false;
}

void AppNames::devicesChanged()
{
    if (!m_model.fetchingNames() || deviceListed(m_serial))
        return;
    // The token alone would stop the run; this flag makes close report a disconnection instead of
    // a plain stop.
    m_departed = true;
    cancel();
}

std::optional<QString> AppNames::chosenPath(const QString &output)
{
    const QStringList paths = AndroidPaths::packageLines(output);
    if (paths.isEmpty())
        return std::nullopt;
    // If a split APK is listed before ".../base.apk", the loop swaps it for the base APK. Without
    // a base APK the first path stays.
    QString chosen = paths.first();
    for (const QString &path : paths) {
        if (path.endsWith(QLatin1String("/base.apk"))) {
            chosen = path;
            break;
        }
    }
    // adb would read a path beginning with "-" as an option.
    if (!chosen.startsWith(QLatin1Char('/')) || chosen.contains(QChar(0)))
        return std::nullopt;
    return chosen;
}

bool AppNames::interrupted(const Lookup &run) const
{
    // Having no selection at all also differs from the serial and so interrupts. This reads the
    // model, so callers must check run.model after a wait before calling it.
    return run.token.isCancelled() || m_departed || m_model.selected() != run.serial;
}

QCoro::Task<void> AppNames::lookup(QStringList ids, QString serial, CancelToken token)
{
    const QDateTime startedAt = QDateTime::currentDateTime();
    // Private to this user (0700) and removed with everything in it when the
    // lookup ends, however it ends.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/nerav-names-XXXXXX"));
    Lookup run{&m_model, serial, token, folder.filePath(QStringLiteral("app.apk"))};
    const qsizetype count = ids.size();
    bool finished = false;

    // Without a folder no package is read, but the audit entry is still recorded and the fetching
    // flag cleared below.
    if (!folder.isValid()) {
        m_model.setNameProgress(folder.errorString(), TextOrigin::Outside);
    } else {
        qsizetype i = 0;
        for (; i < count && !interrupted(run); ++i) {
            m_model.setNameProgress(Message::filled(QStringLiteral("Reading app names: {0} / {1}"),
                                                    {QString::number(i + 1), QString::number(count)}));
            const bool goOn = co_await readName(run, ids.at(i));
            if (!run.model)
                co_return;
            if (!goOn)
                break;
        }
        // With three packages, a break in the third leaves i at 2, so the run is not finished. The
        // second test catches a stop that came after the last package. An empty list finishes at 0
        // of 0.
        finished = i == count && !interrupted(run);
        close(run, count, finished);
    }

    // One entry for the whole lookup: an entry per command would push every
    // earlier command out of the log after a few hundred packages.
    m_model.auditor()->record({QStringLiteral("pull"),
                               QStringLiteral("base APKs of %1 packages (app names)").arg(QString::number(count))},
                              serial, finished ? 0 : 1, startedAt, QDateTime::currentDateTime());
    // Comes last, because fetch accepts a new run once the flag is off.
    m_model.setFetchingNames(false);
}

// True means carry on with the next package, not that a name was found: a bad ID, an unusable path
// or an unreadable APK costs only its own name.
QCoro::Task<bool> AppNames::readName(Lookup &run, QString id)
{
    try {
        AndroidPaths::package(id);
    } catch (const ADBError &) {
        co_return true;  // never reaches a command
    }
    bool failed = false;
    const std::optional<QString> path = co_await apkPath(run, id, failed);
    if (!run.model)
        co_return false;
    if (failed)
        co_return co_await deviceStillThere(run);
    if (!path)
        co_return true;

    if (!co_await pull(run, *path)) {
        if (!run.model)
            co_return false;
        // A pull that broke off may leave part of a file at the local path, which the next package
        // uses too.
        co_await removeLocal(run);
        if (!run.model)
            co_return false;
        co_return co_await deviceStillThere(run);
    }
    if (!run.model)
        co_return false;

    const std::optional<APKMetadata> metadata = co_await inspect(run);
    if (!run.model)
        co_return false;
    // Deleted before the check for a stop, so the file goes whether or not its name is used.
    co_await removeLocal(run);
    if (!run.model)
        co_return false;
    // Nothing of a device no longer selected is written.
    if (interrupted(run))
        co_return false;
    if (metadata)
        accept(run, id, *metadata);
    co_return true;
}

QCoro::Task<std::optional<QString>> AppNames::apkPath(Lookup &run, QString id, bool &failed)
{
    QStringList arguments;
    arguments << QStringLiteral("shell") << QStringLiteral("pm") << QStringLiteral("path") << id;
    try {
        const QString output = co_await m_model.text(arguments, run.serial, std::nullopt, pathTimeout, run.token,
                                                     AppModel::Audit::Unrecorded);
        co_return chosenPath(output);
    } catch (const std::exception &) {
        failed = true;
    }
    co_return std::nullopt;
}

QCoro::Task<bool> AppNames::pull(Lookup &run, QString path)
{
    QStringList arguments;
    arguments << QStringLiteral("pull") << path << run.local;
    try {
        co_await m_model.text(arguments, run.serial, std::nullopt, pullTimeout, run.token, AppModel::Audit::Unrecorded);
        co_return true;
    } catch (const std::exception &) {
    }
    co_return false;
}

QCoro::Task<std::optional<APKMetadata>> AppNames::inspect(Lookup &run)
{
    try {
        co_return co_await APKParser::inspect(run.local, m_model.engine());
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

QCoro::Task<void> AppNames::removeLocal(Lookup &run)
{
    // Freeing a large APK's blocks can hold a busy disk for tens of
    // milliseconds: not on the GUI thread.
    // A named future: GCC 12 mishandles a lambda made inside the co_await.
    const QFuture<bool> removed = QtConcurrent::run(removeFile, run.local);
    // Awaited, so the old file is out of the way before the next pull writes to the same path.
    co_await removed;
}

// Separates a fault of one package from the loss of the device: true lets the lookup go on to the
// next package, false ends it.
QCoro::Task<bool> AppNames::deviceStillThere(Lookup &run)
{
    // A stop asked for meanwhile is why the command failed.
    if (interrupted(run))
        co_return false;
    bool ready = false;
    QStringList arguments;
    arguments << QStringLiteral("get-state");
    try {
        const QString state = co_await m_model.text(arguments, run.serial, std::nullopt, stateTimeout, run.token,
                                                    AppModel::Audit::Unrecorded);
        ready = state.trimmed() == QLatin1String("device");
    } catch (const std::exception &) {
    }
    if (!run.model)
        co_return false;
    // A cancelled get-state fails as well, so it must not be taken for a departed device.
    if (!ready && !run.token.isCancelled())
        m_departed = true;
    co_return ready;
}

void AppNames::accept(Lookup &run, const QString &id, const APKMetadata &metadata)
{
    // A label beginning with "@" is a resource reference such as "@string/app_name", not a
    // readable name. An APK of another package is refused as well.
    if (metadata.package != id || metadata.label.isEmpty() || metadata.label.startsWith(QLatin1Char('@')))
        return;
    // Read, changed and set back without a wait in between, so names set elsewhere are not lost.
    StringMap names = m_model.appNames();
    names.insert(id, metadata.label);
    m_model.setAppNames(names);
    ++run.accepted;
}

void AppNames::close(const Lookup &run, qsizetype count, bool finished)
{
    // The first number counts accepted labels, not packages read: 50 packages with 40 usable
    // labels end as 40 / 50.
    if (finished)
        m_model.setNameProgress(
            Message::filled(QStringLiteral("Finished: {0} / {1}; unresolved apps retain their package IDs"),
                            {QString::number(run.accepted), QString::number(count)}));
    else if (m_departed || !deviceListed(run.serial))
        m_model.setNameProgress(disconnectedText());
    else
        m_model.setNameProgress(stoppedText());
}
