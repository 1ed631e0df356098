#pragma once

#include <QMap>
#include <QString>
#include <optional>

// Android release names by API level, and the display text of an SDK version value.
namespace AndroidVersion {

// API level → release name, 1 to 35.
const QMap<qint64, QString> &releases();

// "Android 14 · API 34", "API 36", "Not declared", or the value followed by
// " (preview or resource reference)". An empty value shows `defaultValue`.
QString description(const QString &value, std::optional<qint64> defaultValue = std::nullopt);

// description() in the interface language: "Not declared" and the preview
// note translated, the declared value shown as it is but for its direction
// controls, shown as markers.
QString translatedDescription(const QString &value, std::optional<qint64> defaultValue = std::nullopt);

}
