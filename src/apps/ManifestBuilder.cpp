/*
 * Fills an APKMetadata record from manifest elements passed in one at a time, choosing the fields
 * by element name. Nesting is not checked, so the caller must keep document order: screen entries
 * count only after compatible-screens has been seen. The record and the permission set are the
 * state kept between calls.
 */
#include "ManifestBuilder.h"

namespace {
// The attribute names under which manifests carry the version.
const QString versionNameKey = QStringLiteral("versionName");
const QString versionCodeKey = QStringLiteral("versionCode");
}

ManifestBuilder::ManifestBuilder(APKMetadata record) : m_record(std::move(record))
{
    // Seeds the set from the given record, so apply() does not append a permission it already
    // lists.
    for (const QString &permission : std::as_const(m_record.permissions))
        m_permissions.insert(permission);
}

void ManifestBuilder::apply(const QString &element, const QHash<QString, QString> &attributes)
{
    const auto value = [&attributes](const char *key) { return attributes.value(QLatin1String(key)); };
    if (element == QLatin1String("manifest")) {
        // Absent attributes become empty strings, and a repeated element overwrites the earlier
        // values.
        m_record.split = value("split");
        m_record.package = value("package");
        m_record.versionName = attributes.value(versionNameKey);
        m_record.versionCode = attributes.value(versionCodeKey);
    } else if (element == QLatin1String("application")) {
        m_record.label = value("label");
    } else if (element == QLatin1String("uses-sdk")) {
        m_record.minimumSDK = value("minSdkVersion");
        m_record.targetSDK = value("targetSdkVersion");
    } else if (element == QLatin1String("compatible-screens")) {
        m_record.compatibleScreensDeclared = true;
    } else if (element == QLatin1String("screen")) {
        const auto size = attributes.constFind(QStringLiteral("screenSize"));
        const auto density = attributes.constFind(QStringLiteral("screenDensity"));
        // An entry lacking either attribute is dropped, but the declaration stays recorded, so the
        // list can be empty although declared.
        if (m_record.compatibleScreensDeclared && size != attributes.constEnd() && density != attributes.constEnd())
            m_record.compatibleScreens.append(ScreenRequirement{size.value(), density.value()});
    } else if (element == QLatin1String("supports-screens")) {
        m_record.minimumWidthDP = value("requiresSmallestWidthDp");
    } else if (element == QLatin1String("uses-permission") || element == QLatin1String("uses-permission-sdk-23")) {
        const QString name = value("name");
        // Both permission elements share this set: a name found in each is listed once, at its
        // first position.
        if (!name.isEmpty() && !m_permissions.contains(name)) {
            m_permissions.insert(name);
            m_record.permissions.append(name);
        }
    }
}
