/*
 * Copies the installed APKs of one or several apps from a device into new local folders. extract()
 * and extractPackages() fix the device serial and run a coroutine through the model's perform();
 * both coroutines get the device paths from apkPaths() and fetch the files with pullInto(). They
 * differ in how they handle failure. A single export is built in a hidden folder, gets a
 * description file and is moved into place, or is removed and the error rethrown. A batch pulls
 * straight into each app's final folder, notes an error in its report and goes on with the next
 * app.
 */
#include "APKExport.h"

#include "ADBError.h"
#include "AndroidPaths.h"
#include "AppLanguage.h"
#include "AtomicFile.h"
#include "BatchReport.h"
#include "LocalDestination.h"
#include "ShownName.h"
#include "TreeRemover.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUuid>
#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr double pathTimeout = 30.0;
// Applies to each APK separately, so an app with many splits may take a multiple of it.
constexpr double pullTimeout = 300.0;

// Anything at the path, a dangling link included.
bool occupied(const QString &path)
{
    // exists() follows links and is false for one whose target is missing; isSymLink() catches
    // that case.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The file name for the APK at `position`: the last component of its checked
// path (never empty, "." or ".."); when an earlier file of the export has it,
// the first number from the position on, and "-", that makes it unused. Names
// are compared ignoring case, as the export folder's file system may.
QString uniqueName(const QString &path, qsizetype position, const QStringList &taken)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    QString candidate = name;
    // If two paths both end in base.apk, the second, at position 1, becomes "1-base.apk"; were
    // that taken too, "2-base.apk" would be tried. The prefix always goes on the original name, so
    // numbers do not pile up.
    for (qsizetype number = position; taken.contains(candidate, Qt::CaseInsensitive); ++number)
        candidate = QString::number(number) + QLatin1Char('-') + name;
    return candidate;
}

}

APKExport::APKExport(AppModel &model)
    : m_model(model), m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
}

QString APKExport::existsMessage()
{
    return QStringLiteral("The export folder already exists. Try again.");
}

QString APKExport::descriptionName()
{
    return QStringLiteral("export-info.json");
}

QString APKExport::note()
{
    return QStringLiteral("Exports installation packages only, without private app data. Split APKs must be "
                          "installed together.");
}

QString APKExport::folderName(const QString &id) const
{
    // The clock counts whole seconds, so two exports of the same app into one folder within a
    // second get the same name; the occupied() checks then turn the second away.
    return id + QLatin1Char('-') + QString::number(m_clock());
}

QCoro::Task<QStringList> APKExport::apkPaths(QString id, QString serial)
{
    const QStringList query{QStringLiteral("shell"), QStringLiteral("pm"), QStringLiteral("path"), id};
    const QString output = co_await m_model.text(query, serial, std::nullopt, pathTimeout);
    co_return AndroidPaths::apkPaths(output);
}

// Pulls the files one after another and returns their local names in the order of `paths`. An
// exception from a pull passes to the caller, and files fetched before it stay in `target`. The
// parameters are taken by value because the coroutine needs them after its first suspension.
QCoro::Task<QStringList> APKExport::pullInto(QStringList paths, QString target, QString serial, bool progress)
{
    QPointer<AppModel> self(&m_model);
    QStringList names;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // The zero-based index serves as the first number to try; position 0 never needs one, as
        // no name is taken yet.
        const QString name = uniqueName(paths.at(i), i, names);
        names << name;
        if (progress)
            m_model.setStatus(Message::filled(QStringLiteral("Extracting {0}/{1}: {2}"),
                                              {QString::number(i + 1), QString::number(paths.size()),
                                               ShownName::visible(name)}));
        const QStringList pull{QStringLiteral("pull"), paths.at(i), QDir(target).filePath(name)};
        co_await m_model.text(pull, serial, std::nullopt, pullTimeout);
        // Throws instead of returning, because a shortened list of names would look like a
        // complete export to the caller.
        if (!self)
            throw ADBError::cancelled();
    }
    co_return names;
}

// --- One app --------------------------------------------------------------------------

void APKExport::extract(const QString &id, const QString &folder)
{
    if (!m_model.selected())
        return;
    // Taken now, so that the whole export stays with this device even if the selection changes
    // later.
    const QString serial = *m_model.selected();
    m_model.perform(QStringLiteral("Extract App"),
                    [this, id, folder, serial] { return extractOperation(id, folder, serial); });
}

QCoro::Task<void> APKExport::extractOperation(QString id, QString folder, QString serial)
{
    QPointer<AppModel> self(&m_model);
    // Called only for the exception it throws on an unacceptable id, before the id becomes part of
    // a shell command and a folder name.
    AndroidPaths::package(id);
    const QStringList paths = co_await apkPaths(id, serial);
    if (!self)
        co_return;
    const QString exportPath = QDir(folder).filePath(folderName(id));
    // An early check, so that a name clash is reported before anything is pulled.
    if (occupied(exportPath))
        throw ADBError(existsMessage());
    // Hidden until complete; the export folder appears in one move.
    const QString working = QDir(folder).filePath(QStringLiteral(".Nerav-export-")
                                                  + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    // Errors name the export folder the user will look for, never the hidden one.
    if (::mkdir(QFile::encodeName(working).constData(), 0777) != 0)
        throw ADBError::couldNotCreate(exportPath, qt_error_string(errno));

    // The exception is stored because co_await is not allowed inside a catch handler and the
    // clean-up below has to be awaited. Both handlers catch everything, so no kind of exception
    // can skip the removal of the working folder.
    std::exception_ptr failure;
    QStringList names;
    try {
        names = co_await pullInto(paths, working, serial, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            // Written before the move, so the export folder never appears without its description.
            // The names are listed in the order in which the APKs were pulled.
            const QJsonObject description{{QStringLiteral("package"), id},
                                          {QStringLiteral("apks"), QJsonArray::fromStringList(names)},
                                          {QStringLiteral("note"), note()}};
            AtomicFile::write(QDir(working).filePath(descriptionName()),
                              QJsonDocument(description).toJson(QJsonDocument::Indented),
                              QDir(exportPath).filePath(descriptionName()));
            // Checked again just before the move: a folder of that name made
            // meanwhile, even an empty one, is never replaced.
            if (occupied(exportPath) || !LocalDestination::move(working, exportPath, false))
                throw ADBError(existsMessage());
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Uses local values only, not the model, since pullInto() also throws when the model has gone.
    if (failure) {
        // Pulled APKs can take long to free: the working folder goes on a
        // worker, and the operation ends once it is gone.
        co_await TreeRemover::removeLater(working);
        std::rethrow_exception(failure);
    }
    if (!self)
        co_return;
    m_model.setOutput(LFill(QStringLiteral("Extracted {0} APK(s): \n{1}"), {QString::number(names.size()), exportPath}));
    m_model.reveal(exportPath);
}

// --- Several apps ---------------------------------------------------------------------

void APKExport::extractPackages(const QStringList &ids, const QString &folder)
{
    // Ignored silently in these states, whereas a missing or unready device below gives the user
    // an error message.
    if (!m_model.riskAccepted() || m_model.busy() || m_model.riskPrompt())
        return;
    if (!m_model.selected() || !m_model.deviceReady()) {
        m_model.setError(QStringLiteral("Select a connected device first."));
        return;
    }
    const QString serial = *m_model.selected();
    m_model.perform(QStringLiteral("Extract Apps"),
                    [this, ids, folder, serial] { return batchOperation(ids, folder, serial); });
}

QCoro::Task<void> APKExport::batchOperation(QStringList ids, QString folder, QString serial)
{
    QPointer<AppModel> self(&m_model);
    BatchReport report(QStringLiteral("Extract APKs"));
    // `ids` is this coroutine's own copy, so the reference to the current id stays valid across
    // the awaits in the loop.
    for (const QString &id : std::as_const(ids)) {
        // The try block covers one app, so a bad id, a failed query or a failed pull costs that
        // app only and becomes a failed entry in the report.
        try {
            AndroidPaths::package(id);
            const QStringList paths = co_await apkPaths(id, serial);
            const QString target = QDir(folder).filePath(folderName(id));
            // A plain mkdir: an existing folder is never reused.
            if (occupied(target))
                throw ADBError(existsMessage());
            // mkdir also fails when the folder has appeared since the check above; asking
            // occupied() again tells that case from a folder that could not be created.
            if (!QDir().mkdir(target))
                throw occupied(target) ? ADBError(existsMessage()) : ADBError::couldNotCreate(target);
            const QStringList names = co_await pullInto(paths, target, serial, false);
            report.add(id, true, LFill(QStringLiteral("{0} APK file(s)"), {QString::number(names.size())}));
        } catch (const std::exception &error) {
            // A model destroyed during a pull arrives here as the cancellation thrown by
            // pullInto(). Without this test the loop would go on to the next app with a dangling
            // model.
            if (!self)
                co_return;
            report.add(id, false, BatchReport::failureMessage(error));
        }
    }
    // Reached even if every app failed, so the report is shown in that case too. The parent folder
    // is revealed because each app has its own folder inside it.
    const QString text = report.text();
    m_model.setBatchReport(text);
    m_model.setOutput(text);
    m_model.reveal(folder);
}
