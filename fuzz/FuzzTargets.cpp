/*
 * Feeds raw bytes to the manifest, label and density readers and checks what they accept. An
 * ADBError from the manifest or table reader counts as a proper rejection and is swallowed, while
 * a failed check aborts, so that a fuzzer records it as a crash.
 */
#include "FuzzTargets.h"

#include "ADBError.h"
#include "APKParser.h"
#include "AppLabelResources.h"
#include "ResourceDensityParser.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

// Results must at least be well formed; anything else is a fault of the reader.
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

}

void FuzzTargets::manifest(const QByteArray &data)
{
    try {
        APKMetadata metadata = APKParser::parseManifest(data);
        check(!metadata.package.isEmpty(), "a manifest without package was accepted");
        // removeDuplicates returns how many entries it dropped, so 0 means the list was already
        // unique.
        check(metadata.permissions.removeDuplicates() == 0, "repeated permission");
    } catch (const ADBError &) {
    }
}

void FuzzTargets::label(const QByteArray &data)
{
    if (data.size() < 4)
        return;
    // The cast through quint8 keeps a byte such as 0x80 from being sign-extended over the higher
    // bytes of the ID.
    const auto byte = [&data](int i) { return quint32(quint8(data[i])); };
    const quint32 id = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    // Bytes 01 00 03 7F give "@0x7f030001", padded to eight digits.
    const QString reference = QStringLiteral("@0x%1").arg(id, 8, 16, QLatin1Char('0'));
    static const QStringList languages{QStringLiteral("zh-Hans-CN"), QStringLiteral("en-US"), QStringLiteral("fr")};
    const auto label = AppLabelResources::resolve(data.mid(4), reference, languages);
    check(!label || !label->isEmpty(), "an empty label was returned");
}

void FuzzTargets::density(const QByteArray &data)
{
    try {
        const QList<qint64> densities = ResourceDensityParser::parse(data);
        for (qsizetype i = 0; i < densities.size(); ++i)
            check(densities[i] >= 0 && densities[i] <= 65535 && (i == 0 || densities[i - 1] < densities[i]),
                  "densities out of range or order");
    } catch (const ADBError &) {
    }
    // Outside the try, so the listing reader also gets bytes that the table reader rejected.
    const QList<qint64> paths = ResourceDensityParser::fromPaths(QString::fromUtf8(data));
    for (qsizetype i = 1; i < paths.size(); ++i)
        check(paths[i - 1] < paths[i], "path densities out of order");
}
