/*
 * Reads APK files on the computer, checks one against the selected device, and installs either the
 * checked file or a set of split APKs through adb. The public methods hand a coroutine to
 * AppModel::perform, and the coroutine puts its results back through the model's setters. A single
 * install takes two calls: prepareInstallation stores a preview in the model, and installPrepared
 * uses it up after testing that device and file are still the same. The operations hold a QPointer
 * to the model and stop when it has gone during a wait.
 */
#include "AppInstallation.h"

#include "ADBError.h"
#include "APKParser.h"
#include "ArchiveReader.h"
#include "BatchReport.h"
#include "Density.h"
#include "FileStamp.h"
#include "InstallSelection.h"
#include "TextParsing.h"
#include "ToolPaths.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

// One limit per kind of adb run: the short device query, a single APK, and a whole set, which gets
// twice the single limit.
constexpr double queryTimeout = 15.0;
constexpr double installTimeout = 300.0;
constexpr double multipleTimeout = 600.0;

// Runs on a thread pool thread for readManifest, so it works on its argument alone and never
// touches the model. A manifest that cannot be parsed becomes an empty result, the same as a file
// that cannot be read.
std::optional<APKMetadata> parsedManifest(const QByteArray &bytes)
{
    try {
        return APKParser::parseManifest(bytes);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

}

QString AppInstallation::changedMessage()
{
    return QStringLiteral("Device or compatibility information changed. Select the APK again.");
}

QString AppInstallation::fileChangedMessage()
{
    return QStringLiteral("The APK file changed after the check. Choose it again.");
}

AppInstallation::AppInstallation(AppModel &model) : m_model(model)
{
}

QStringList AppInstallation::deviceQuery()
{
    // The semicolons let each command run even when the one before it failed. getprop prints a
    // line for an unset property too, which keeps the line positions that deviceFacts counts on.
    return {QStringLiteral("shell"),
            QStringLiteral("getprop ro.build.version.sdk; getprop ro.build.version.release; wm density")};
}

AppInstallation::DeviceFacts AppInstallation::deviceFacts(const QString &output)
{
    QString text = output;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The lines are views into the local text, so it must stay unchanged while they are in use;
    // the release is copied out with toString.
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    DeviceFacts facts;
    // Output such as "34", an empty line and "Physical density: 420" gives API 34, no release, and
    // the density from the third line. Empty output still splits into one empty line.
    if (!lines.isEmpty())
        facts.api = TextParsing::integer(lines.at(0).trimmed());
    if (lines.size() > 1 && !lines.at(1).trimmed().isEmpty())
        facts.release = lines.at(1).trimmed().toString();
    // Gets the whole text rather than one line, because wm density can print an override line
    // after the physical one.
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
    // Cleared before the wait, so the new file name never stands beside the previous file's
    // metadata. When the inspection throws, the metadata stays empty.
    m_model.setApkMetadata(std::nullopt);
    m_model.setApkFilename(url.fileName());
    const APKMetadata metadata = co_await APKParser::inspect(url.toLocalFile(), m_model.engine());
    if (self)
        m_model.setApkMetadata(metadata);
}

void AppInstallation::prepareInstallation(const QUrl &url)
{
    // Device and serial are fixed here, before the file is read, so a switch during the read does
    // not send the query to another device. The model name is kept even for a device that is not
    // ready, while the serial is left out.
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
    // Taken before the read: a file changed while it is read differs at Install.
    const std::optional<FileStamp> checkedFile = FileStamp::of(url.toLocalFile());
    const APKMetadata metadata = co_await APKParser::inspect(url.toLocalFile(), m_model.engine());
    if (!self)
        co_return;
    // Without a ready device the preview holds the metadata alone. installPrepared refuses it
    // later: an empty serial never equals a selected one, and with nothing selected deviceReady is
    // false.
    if (!serial) {
        m_model.setInstallation(InstallationPreview(url, metadata, std::nullopt, deviceModel, std::nullopt,
                                                    std::nullopt, std::nullopt, std::nullopt, checkedFile));
        co_return;
    }
    DeviceFacts facts;
    std::optional<Message> deviceError;
    try {
        // The line ends with wm's status, and old devices have no wm: the
        // query failed only when not even the API level came.
        const AppModel::LineReading reading = co_await m_model.readLine(deviceQuery(), *serial, queryTimeout);
        facts = deviceFacts(reading.output);
        if (reading.failure && !facts.api)
            throw *reading.failure;
    } catch (const std::exception &error) {
        // A failed query does not end the check. The preview is still stored and carries the
        // reason, with the device facts left empty.
        deviceError = errorMessage(error);
    }
    if (!self)
        co_return;
    m_model.setInstallation(InstallationPreview(url, metadata, serial, deviceModel, facts.api, facts.release,
                                                facts.density, deviceError, checkedFile));
}

// --- Installing the APK of the check --------------------------------------------------

void AppInstallation::installPrepared()
{
    // A copy, so it outlives the clearing of the model's preview further down.
    const OptionalInstallation preview = m_model.installation();
    if (!preview || !preview->canInstall() || preview->serial != m_model.selected() || !m_model.deviceReady()) {
        m_model.setError(changedMessage());
        return;
    }
    // What is installed is the file that was checked, not one put in its place since.
    if (!preview->checkedFile || FileStamp::of(preview->url.toLocalFile()) != preview->checkedFile) {
        // A stamp missing since the check is refused as well; by comparison alone, two missing
        // stamps would count as equal.
        m_model.setError(fileChangedMessage());
        return;
    }
    // The runner would refuse: the preview (and its sheet) stays.
    if (!m_model.riskAccepted() || m_model.busy())
        return;
    // Options are copied now, so a change made while adb runs does not affect this install.
    const InstallOptions options = m_model.installOptions();
    // Each preview serves one install: a second call finds none and ends with changedMessage.
    m_model.setInstallation(std::nullopt);
    m_model.perform(QStringLiteral("Install APK"),
                    [this, preview = *preview, options] { return installOperation(preview, options); });
}

QCoro::Task<void> AppInstallation::installOperation(InstallationPreview preview, InstallOptions options)
{
    QPointer<AppModel> self(&m_model);
    const QStringList arguments = InstallOptions::command(preview.url, options);
    // The serial is present here, since installPrepared found it equal to the selection of a ready
    // device.
    const QString output = co_await m_model.text(arguments, *preview.serial, std::nullopt, installTimeout);
    if (!self)
        co_return;
    // A run that returns without throwing is not yet an install: its output must report success,
    // or it becomes the error.
    if (!InstallOptions::reportsSuccess(output, Qt::CaseSensitive))
        throw ADBError::toolOutput(output);
    m_model.setOutput(output);
    // Only the list read from this device for its current user gains the app:
    // a selection change clears both, and an unloaded list stays unloaded.
    if (m_model.selected() != preview.serial || !m_model.packageUserID())
        co_return;
    QStringList packages = m_model.packages();
    // An app that was already listed has been updated, so the list needs no second entry.
    if (packages.contains(preview.metadata.package))
        co_return;
    packages << preview.metadata.package;
    std::sort(packages.begin(), packages.end());
    m_model.setPackages(packages);
}

// --- Installing a set of APK files ----------------------------------------------------

void AppInstallation::installMultipleAPKs(const QList<QUrl> &urls)
{
    if (!m_model.riskAccepted() || m_model.busy() || m_model.riskPrompt())
        return;
    if (!m_model.selected() || !m_model.deviceReady()) {
        m_model.setError(QStringLiteral("Select a connected device first."));
        return;
    }
    const QList<QUrl> files = InstallSelection::apkFiles(urls);
    if (files.isEmpty()) {
        // An empty selection, or one without any APK file: its first issue says which.
        m_model.setError(InstallSelection::validationIssues(urls).value(0));
        return;
    }
    QStringList names;
    names.reserve(files.size());
    for (const QUrl &file : files)
        names << file.fileName();
    const QString name = names.join(QStringLiteral(", "));
    const QString serial = *m_model.selected();
    // Shared by the two callbacks below. It turns true only when the report has no failures, so a
    // refused set or an early return leads to no reload.
    auto reload = std::make_shared<bool>(false);
    m_model.perform(
        QStringLiteral("Install Split APK"),
        [this, files, name, serial, reload] { return multipleOperation(files, name, serial, reload); },
        // The list read again is the installing device's: after a switch the
        // selected device has its own list, which this install did not change.
        [this, reload, serial] {
            if (*reload && m_model.selected() == serial)
                m_model.loadPackages();
        });
}

QCoro::Task<std::optional<APKMetadata>> AppInstallation::readManifest(QString path)
{
    // Two stages: the entry is unpacked within a time and a size limit, then parsed on another
    // thread so that the caller's thread stays free.
    QByteArray bytes;
    bool read = false;
    try {
        ArchiveReader archive(path, m_model.engine(), ToolPaths::unzip());
        bytes = co_await archive.entry(QStringLiteral("AndroidManifest.xml"), APKParser::unzipTimeout,
                                       APKParser::manifestLimit);
        read = true;
    } catch (const std::exception &) {
    }
    if (!read)
        co_return std::nullopt;
    const QFuture<std::optional<APKMetadata>> parsing = QtConcurrent::run(parsedManifest, bytes);
    const std::optional<APKMetadata> manifest = co_await parsing;
    co_return manifest;
}

QCoro::Task<void> AppInstallation::multipleOperation(QList<QUrl> files, QString name, QString serial,
                                                     std::shared_ptr<bool> reload)
{
    QPointer<AppModel> self(&m_model);
    BatchReport report(QStringLiteral("Split APK install"));
    const auto publish = [this, &report] {
        const QString text = report.text();
        m_model.setBatchReport(text);
        m_model.setOutput(text);
    };

    // A set of splits without their base is refused here rather than by the
    // device. Reading stops at the first base, or at a file that cannot be read:
    // then adb judges the set.
    QList<APKMetadata> manifests;
    // Stays true only if every file is a readable split. With a base first, the loop ends after
    // one file; with two splits and no base, both manifests reach missingBase.
    bool splitsOnly = true;
    for (const QUrl &file : std::as_const(files)) {
        const std::optional<APKMetadata> manifest = co_await readManifest(file.toLocalFile());
        if (!self)
            co_return;
        if (!manifest || manifest->split.isEmpty()) {
            splitsOnly = false;
            break;
        }
        manifests << *manifest;
    }
    if (splitsOnly && InstallSelection::missingBase(manifests)) {
        report.add(name, false, InstallSelection::summary(manifests));
        publish();
        co_return;
    }

    // The files go to adb in one run, so the device takes them as one package rather than one
    // after another.
    const QStringList arguments = InstallOptions::multipleCommand(files, m_model.installOptions());
    try {
        const QString output = co_await m_model.text(arguments, serial, std::nullopt, multipleTimeout);
        if (!self)
            co_return;
        const bool ok = InstallOptions::success(output);
        report.add(name, ok, ok ? QString() : output);
    } catch (const std::exception &error) {
        // A failure also arrives after a wait, so the model may be gone here too.
        if (!self)
            co_return;
        report.add(name, false, BatchReport::failureMessage(error));
    }
    // The failure above was turned into a report entry, so perform sees a normal end and the text
    // tells the outcome.
    publish();
    *reload = report.failures == 0;
}
