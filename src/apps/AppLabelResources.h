#pragma once

#include "AppLanguage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Turns an app label that is a resource reference ("@0x" and a hexadecimal
// resource ID) into the best text of the APK's resources.arsc for the preferred
// languages. Never throws: any fault gives none and the caller keeps the reference.
namespace AppLabelResources {

std::optional<QString> resolve(const QByteArray &table, const QString &reference,
                               const QStringList &preferredLanguages = AppLanguage::preferredLanguages());

// How many preferred languages count; later ones are ignored.
inline constexpr int preferredLimit = 20;

// The longest reference path followed: the seventeenth ID of a path is never examined.
inline constexpr int pathLimit = 16;

}
