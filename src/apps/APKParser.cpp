/*
 * Reads an APK's declared data by extracting entries through ArchiveReader and handing the bytes
 * to the parsers. inspect() is the path through it all: readListing() judges the listing,
 * parseManifest() decodes the manifest, and withResources() adds densities and perhaps a resolved
 * label. Failures up to the manifest are thrown, while a table that cannot be extracted or parsed
 * only makes the result poorer. Decoding runs on the thread pool through background(), and an
 * Outcome brings its exception back to the coroutine.
 */
#include "APKParser.h"

#include "AppLabelResources.h"
#include "AppSettings.h"
#include "ArchiveReader.h"
#include "BinaryXmlReader.h"
#include "ManifestBuilder.h"
#include "ResourceDensityParser.h"
#include "TextManifestReader.h"
#include "TextParsing.h"

#include "AndroidPaths.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <exception>

namespace {

// The result of work done on the thread pool, carried back with its exception
// (QFuture keeps only QException types).
template<typename T>
struct Outcome {
    // background() sets just one of the two: the value when the work returned, the error when it
    // threw.
    std::optional<T> value;
    std::exception_ptr error;

    // Gives up the value by move, so it is to be called once for an outcome. Without an error the
    // value is taken as present and is not checked.
    T take()
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

// The work is moved into the pool's lambda and called as const there, so it must be callable
// without changing its captures.
template<typename F>
QFuture<Outcome<std::invoke_result_t<F>>> background(F work)
{
    using T = std::invoke_result_t<F>;
    return QtConcurrent::run([work = std::move(work)]() {
        Outcome<T> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

} // namespace

ADBError APKParser::invalid()
{
    return ADBError(QStringLiteral("Could not parse AndroidManifest.xml. Choose a valid APK file."));
}

ADBError APKParser::archiveError(const ADBError &error)
{
    // unzip exits 50 when the disk is full: that is no fault of the archive.
    constexpr int diskFull = 50;
    // Status 50 keeps its own error, while unzip failing with, say, 9 gets our sentence with
    // unzip's words in place of {0}.
    if (!error.isToolOutput() || error.exitStatus() == diskFull)
        return error;
    return ADBError(QStringLiteral("Could not parse AndroidManifest.xml. Choose a valid APK file.\n{0}"),
                    {error.message().trimmed()});
}

void APKParser::apply(const QString &element, const QHash<QString, QString> &attributes, APKMetadata &record)
{
    ManifestBuilder builder(std::move(record));
    builder.apply(element, attributes);
    record = builder.take();
}

APKMetadata APKParser::parseManifest(const QByteArray &data)
{
    // Only the very first bytes decide: text with white space before "<?xml" goes to the binary
    // reader.
    const bool text = data.startsWith("<?xml") || data.startsWith("<manifest");
    APKMetadata record = text ? TextManifestReader::read(data) : BinaryXmlReader::read(data);
    // Called for the error it throws on a bad ID; the returned value is not needed.
    AndroidPaths::package(record.package);
    return record;
}

APKParser::Listing APKParser::readListing(const QByteArray &listing)
{
    const QString text = TextParsing::decodeUtf8(listing);
    Listing result;
    result.pathDensities = ResourceDensityParser::fromPaths(text);
    int manifests = 0;
    int tables = 0;
    for (const QStringView line : TextParsing::lines(text)) {
        // The whole line must match, so "assets/resources.arsc" is not counted. One table sets
        // hasResourceTable alone, two set repeatsAnEntry as well.
        if (line == QLatin1String("resources.arsc"))
            ++tables;
        else if (line == QLatin1String("AndroidManifest.xml"))
            ++manifests;
    }
    result.hasResourceTable = tables > 0;
    result.repeatsAnEntry = manifests > 1 || tables > 1;
    return result;
}

APKMetadata APKParser::withResources(APKMetadata metadata,
                                     const QList<qint64> &pathDensities,
                                     const std::optional<QByteArray> &table,
                                     bool resolveLabel,
                                     const QStringList &preferredLanguages)
{
    std::optional<QList<qint64>> tableDensities;
    if (table) {
        try {
            tableDensities = ResourceDensityParser::parse(*table);
        } catch (const ADBError &) {
        }
    }
    // No table, or one the density parser refused with ADBError, ends here: the label stays as the
    // manifest gave it, and an empty path list means that densities were not read.
    if (!tableDensities) {
        metadata.resourceDensities = pathDensities;
        metadata.resourceDensityRead = !pathDensities.isEmpty();
        return metadata;
    }
    // The set drops repeats but has no order, hence the sort: paths 480 and 160 with table 160 and
    // 320 give 160, 320, 480.
    QSet<qint64> all(pathDensities.begin(), pathDensities.end());
    for (const qint64 density : std::as_const(*tableDensities))
        all.insert(density);
    metadata.resourceDensities = QList<qint64>(all.begin(), all.end());
    std::sort(metadata.resourceDensities.begin(), metadata.resourceDensities.end());
    // True even when the union is empty: a table was parsed, and it named no density.
    metadata.resourceDensityRead = true;
    if (resolveLabel) {
        if (const auto label = AppLabelResources::resolve(*table, metadata.label, preferredLanguages))
            metadata.label = *label;
    }
    return metadata;
}

bool APKParser::resolvesLabels()
{
    return AppSettings::store().value(QLatin1String(localizedNamesKey), true).toBool();
}

QCoro::Task<APKMetadata> APKParser::inspect(QString path,
                                            ADBEngine engine,
                                            std::optional<QStringList> preferredLanguages,
                                            QString unzip)
{
    // Settings and the language list are read here, on the calling thread.
    const bool resolveLabel = resolvesLabels();
    const QStringList languages = preferredLanguages ? *preferredLanguages : AppLanguage::preferredLanguages();
    ArchiveReader archive(path, engine, unzip);

    // The manifest and the listing are extracted side by side; both runs are
    // awaited before anything is thrown, since they use the archive's link.
    // Every co_await stands alone in its statement, on a named task or future.
    QCoro::Task<QByteArray> manifestRun =
        archive.entry(QStringLiteral("AndroidManifest.xml"), unzipTimeout, manifestLimit);
    QCoro::Task<QByteArray> listingRun = archive.listing(unzipTimeout, listingLimit);
    QByteArray manifestBytes;
    std::exception_ptr manifestError;
    try {
        manifestBytes = co_await manifestRun;
    } catch (...) {
        manifestError = std::current_exception();
    }
    QByteArray listed;
    std::exception_ptr listingError;
    try {
        listed = co_await listingRun;
    } catch (...) {
        listingError = std::current_exception();
    }
    // Without the listing nobody can tell whether the archive holds a second
    // manifest: its failure fails the reading too.
    for (const std::exception_ptr &failure : {manifestError, listingError}) {
        if (!failure)
            continue;
        // The first failure found ends the reading, so the manifest's wins over the listing's.
        // Only an ADBError is reworded; other exceptions pass through as they are.
        try {
            std::rethrow_exception(failure);
        } catch (const ADBError &error) {
            throw archiveError(error);
        }
    }

    const auto listingWork = background([listed] { return readListing(listed); });
    Outcome<Listing> listingOutcome = co_await listingWork;
    const Listing listing = listingOutcome.take();
    // Checked before the manifest is decoded, so nothing is read from an archive with two
    // candidates for the same entry.
    if (listing.repeatsAnEntry)
        throw invalid();

    const auto manifestWork = background([manifestBytes] { return parseManifest(manifestBytes); });
    Outcome<APKMetadata> manifest = co_await manifestWork;
    APKMetadata metadata = manifest.take();

    std::optional<QByteArray> table;
    if (listing.hasResourceTable) {
        // A standard exception here leaves the table unset, and withResources() then works from
        // the path densities.
        try {
            QByteArray bytes = co_await archive.entry(QStringLiteral("resources.arsc"), unzipTimeout, tableLimit);
            table = std::move(bytes);
        } catch (const std::exception &) {
        }
    }
    const auto resourceWork = background([metadata, listing, table, resolveLabel, languages] {
        return withResources(metadata, listing.pathDensities, table, resolveLabel, languages);
    });
    Outcome<APKMetadata> completed = co_await resourceWork;
    co_return completed.take();
}
