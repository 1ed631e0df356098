#pragma once

#include "ADBEngine.h"
#include "ADBError.h"
#include "APKMetadata.h"
#include "ToolPaths.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

// Reads what an APK declares without a device: its manifest (plain or compiled
// XML), the screen densities it carries resources for, and its label resolved
// through the resource table.
namespace APKParser {

inline constexpr double unzipTimeout = 30.0;
inline constexpr qint64 manifestLimit = 16 * 1024 * 1024;
inline constexpr qint64 listingLimit = 8 * 1024 * 1024;
inline constexpr qint64 tableLimit = 64 * 1024 * 1024;

// The settings key that lets labels be resolved through the resource table.
inline constexpr auto localizedNamesKey = "tryChineseAppNames";

// Extracts the manifest, the listing and the resource table with unzip and
// reads them. The manifest's and the listing's failures are thrown (see
// archiveError; the time-out, "too large", the manifest errors), and so is
// invalid() for an archive with two manifests or two tables; every later step
// falls back.
// `preferredLanguages` none: the system's. The manifest and the listing are
// extracted at the same time; the table only when the listing names it. The
// reading runs off the calling thread.
QCoro::Task<APKMetadata> inspect(QString path,
                                 ADBEngine engine = ADBEngine(),
                                 std::optional<QStringList> preferredLanguages = std::nullopt,
                                 QString unzip = ToolPaths::unzip());

// Decodes AndroidManifest.xml: text when it begins with "<?xml" or "<manifest",
// compiled XML otherwise. Throws invalid(), or "Invalid package ID.".
APKMetadata parseManifest(const QByteArray &data);

// Applies one element with its attributes (bare names) to the record.
void apply(const QString &element, const QHash<QString, QString> &attributes, APKMetadata &record);

// "Could not parse AndroidManifest.xml. Choose a valid APK file."
ADBError invalid();

// unzip's own failure on the archive (no zip, cut short, a damaged entry, no
// manifest) as invalid(), unzip's words following as they are; any other error
// (time-out, too large, a full disk, a tool that did not start) unchanged.
ADBError archiveError(const ADBError &error);

// What the archive listing tells: the densities of its res/ folders, whether
// it holds a resources.arsc entry, and whether it names the manifest or the
// table more than once (readers differ on which copy counts, so the package
// checked need not be the one installed).
struct Listing {
    QList<qint64> pathDensities;
    bool hasResourceTable = false;
    bool repeatsAnEntry = false;
};
Listing readListing(const QByteArray &listing);

// The record completed from the path densities and the resource table (none
// when it is absent or could not be extracted): densities, and the label when
// `resolveLabel`. A table that cannot be read leaves the path densities alone.
APKMetadata withResources(APKMetadata metadata,
                          const QList<qint64> &pathDensities,
                          const std::optional<QByteArray> &table,
                          bool resolveLabel,
                          const QStringList &preferredLanguages);

// The "tryChineseAppNames" setting as QVariant::toBool reads it; true when
// there is none. The switch that shows it reads it here too.
bool resolvesLabels();

}
