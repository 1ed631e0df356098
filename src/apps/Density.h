#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

// Screen density buckets, their display texts and the device's effective density.
namespace Density {

// The nine bucket names with their DPI, smallest first (anydpi and nodpi last).
const QList<std::pair<QString, qint64>> &names();

// The DPI of a bucket name (exact, case-sensitive), else none.
std::optional<qint64> bucket(const QString &name);

// A bucket name's DPI, else the text as a whole integer, else none.
std::optional<qint64> value(const QString &text);

// "hdpi · 240 DPI", "420 DPI", the special texts of 0, 65534 and 65535, or the
// text unchanged when it names no density.
QString display(const QString &text);

// The same in the interface language: the special texts translated, bucket
// names and numbers shown as they are.
QString translatedDisplay(const QString &text);

// The density of `wm density` output: the override when one reads, else the
// physical density, else none.
std::optional<qint64> device(const QString &output);

}
