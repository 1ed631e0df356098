#pragma once

#include "APKMetadata.h"

#include <QHash>
#include <QSet>
#include <QString>

// Applies manifest elements to one record. Keeps the permission names in a set
// as well, so a manifest with very many permissions is read in linear time.
class ManifestBuilder
{
public:
    ManifestBuilder() = default;
    explicit ManifestBuilder(APKMetadata record);

    void apply(const QString &element, const QHash<QString, QString> &attributes);

    const APKMetadata &record() const { return m_record; }
    APKMetadata take() { return std::move(m_record); }

private:
    APKMetadata m_record;
    QSet<QString> m_permissions;
};
