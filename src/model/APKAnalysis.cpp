/*
 * Examines one local APK and puts the result at the front of the model's reports. analyse() hands
 * operation() to the model's perform(); it awaits the manifest, the archive contents and the
 * comparison with the selected device in turn, and publishes only at the end. An exception from
 * the manifest step ends the run without a report, whereas failed archive reads leave fields empty
 * and a failed device query becomes a text in the report. Large texts are parsed, and the
 * signature hashed, on worker threads.
 */
#include "APKAnalysis.h"

#include "APKCompanion.h"
#include "APKParser.h"
#include "AndroidPaths.h"
#include "ArchiveReader.h"
#include "TextParsing.h"
#include "ToolPaths.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace {

struct ListingParts {
    QStringList abis;
    QStringList signatureFiles;
};

// A listing may be 8 MiB: decoded and split on a worker.
ListingParts readListing(const QByteArray &bytes)
{
    const QString text = TextParsing::decodeUtf8(bytes);
    return {APKCompanion::abis(text), APKCompanion::signatureFiles(text)};
}

std::optional<APKCompanion::VersionInfo> readDumpsys(const QString &output)
{
    return APKCompanion::versionInfo(output);
}

}

APKAnalysis::APKAnalysis(AppModel &model) : m_model(model)
{
}

void APKAnalysis::analyse(const QUrl &url)
{
    // The request is dropped without a message while the risk is not accepted, another operation
    // runs or a risk prompt is open.
    if (!m_model.riskAccepted() || m_model.busy() || m_model.riskPrompt())
        return;
    m_model.perform(QStringLiteral("Analyse APK"), [this, url] { return operation(url); });
}

QCoro::Task<void> APKAnalysis::operation(QUrl url)
{
    // m_model is a plain reference and would dangle if the model were destroyed during an await,
    // so self is tested after each await here before the model is used again.
    QPointer<AppModel> self(&m_model);
    const QString path = url.toLocalFile();
    const APKMetadata metadata = co_await APKParser::inspect(path, m_model.engine());
    if (!self)
        co_return;

    APKCompanionReport report;
    report.package = metadata.package;
    report.versionName = metadata.versionName;
    report.versionCode = metadata.versionCode;
    report.minimumSDK = metadata.minimumSDK;
    report.targetSDK = metadata.targetSDK;
    report.split = metadata.split;
    report.permissions = metadata.permissions;
    report.dangerousPermissions = APKCompanion::dangerous(metadata.permissions);

    const ArchiveParts parts = co_await readArchive(path);
    if (!self)
        co_return;
    report.abis = parts.abis;
    report.signatureFiles = parts.signatureFiles;
    report.signatureDigest = parts.digest;

    // The report is passed by reference, which works because it lives in this coroutine's frame
    // and the call is awaited at once. Starting it without awaiting would leave the reference
    // dangling.
    co_await compareInstalled(report);
    if (!self)
        co_return;

    // The list is copied, changed and set as a whole. With 8 reports already there, the new one
    // makes 9 and resize drops the last, which is the oldest.
    APKReportList reports = m_model.apkReports();
    reports.prepend(report);
    if (reports.size() > kept)
        reports.resize(kept);
    m_model.setApkReports(reports);
    m_model.setOutput(report.summary());
}

QCoro::Task<APKAnalysis::ArchiveParts> APKAnalysis::readArchive(QString path)
{
    // Filled step by step: each early return hands back what has been read so far, so a failed
    // extraction still leaves the ABIs and the signature file names.
    ArchiveParts parts;
    std::unique_ptr<ArchiveReader> archive;
    try {
        archive = std::make_unique<ArchiveReader>(path, m_model.engine(), ToolPaths::unzip());
    } catch (const std::exception &) {
        co_return parts;
    }

    QByteArray listing;
    bool listed = false;
    try {
        listing = co_await archive->listing(unzipTimeout, listingLimit);
        listed = true;
    } catch (const std::exception &) {
    }
    if (!listed)
        co_return parts;
    const QFuture<ListingParts> reading = QtConcurrent::run(readListing, listing);
    const ListingParts read = co_await reading;
    parts.abis = read.abis;
    parts.signatureFiles = read.signatureFiles;
    // An APK without signature files in the listing ends here with an empty digest; first() below
    // needs a list that is not empty.
    if (parts.signatureFiles.isEmpty())
        co_return parts;

    // The entry name goes to unzip escaped: exactly this entry, or nothing.
    QByteArray signature;
    bool extracted = false;
    try {
        signature = co_await archive->entry(parts.signatureFiles.first(), unzipTimeout, signatureLimit);
        extracted = true;
    } catch (const std::exception &) {
    }
    if (!extracted)
        co_return parts;
    const QFuture<QString> hashing = QtConcurrent::run(APKCompanion::digest, signature);
    parts.digest = co_await hashing;
    co_return parts;
}

QCoro::Task<void> APKAnalysis::compareInstalled(APKCompanionReport &report)
{
    QPointer<AppModel> self(&m_model);
    // The selection at this moment.
    if (!m_model.selected() || !m_model.deviceReady()) {
        report.comparison = Message::ours(APKCompanion::noDeviceText);
        co_return;
    }
    // Copied before the first await, so the query stays with this device even if the selection
    // changes while it runs.
    const QString serial = *m_model.selected();
    QStringList arguments;
    try {
        // AndroidPaths::package may throw on the manifest's package name; the comparison then
        // counts as unread and no command is sent to the device.
        arguments = {QStringLiteral("shell"), QStringLiteral("dumpsys"), QStringLiteral("package"),
                     AndroidPaths::package(report.package)};
    } catch (const std::exception &) {
        report.comparison = Message::ours(APKCompanion::unreadText);
        co_return;
    }
    QString output;
    // Keeps a failed run apart from a successful one that printed nothing: the first is reported
    // as unread, the second goes on to the parser.
    bool answered = false;
    try {
        output = co_await m_model.text(arguments, serial, std::nullopt, dumpsysTimeout);
        answered = true;
    } catch (const std::exception &) {
    }
    if (!self)
        co_return;
    // A failed run (exit status, time-out, device gone) says nothing about
    // whether the app is there.
    if (!answered) {
        report.comparison = Message::ours(APKCompanion::unreadText);
        co_return;
    }
    const QFuture<std::optional<APKCompanion::VersionInfo>> parsing = QtConcurrent::run(readDumpsys, output);
    const std::optional<APKCompanion::VersionInfo> info = co_await parsing;
    if (!self)
        co_return;
    // The command succeeded but no version information was found in its output, which is taken to
    // mean that the app is not installed.
    if (!info) {
        report.comparison = Message::ours(APKCompanion::notInstalledText);
        co_return;
    }
    // Name "1.2" and code "45" give "1.2 (45)"; without a name only "45" is shown.
    report.installedVersion = info->name.isEmpty() ? info->code : info->name + QStringLiteral(" (") + info->code
                                                                      + QLatin1Char(')');
    // An empty code is passed as no value rather than as an empty string. The downgrade option is
    // read here, after the awaits, so the text follows its setting at this moment.
    report.comparison = APKCompanion::comparison(
        report.versionCode, info->code.isEmpty() ? std::nullopt : std::optional<QString>(info->code),
        m_model.installOptions().allowDowngrade);
}
