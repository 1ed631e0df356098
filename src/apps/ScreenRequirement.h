#pragma once

#include <QMetaType>
#include <QString>

// One "screen" entry of a manifest's "compatible-screens" declaration, both
// attribute values as written.
struct ScreenRequirement {
    QString size;
    QString density;

    bool operator==(const ScreenRequirement &) const = default;

    // The size name (small, normal, large, xlarge for 1 to 4, translated), " · "
    // and the display text of the density (translated when it names one; a
    // value as written is shown as it is).
    QString description() const;
};
Q_DECLARE_METATYPE(ScreenRequirement)
