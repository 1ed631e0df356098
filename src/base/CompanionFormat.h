#pragma once

#include <QDateTime>
#include <QString>

// Fixed textual forms shared by every subsystem: they follow neither the interface
// language nor the user's locale; only the time zone is the computer's.
namespace CompanionFormat {

// "yyyy-MM-dd HH:mm:ss" in local time.
QString timestamp(const QDateTime &moment);

// "yyyyMMdd-HHmmss" in local time, safe in file names.
QString fileStamp(const QDateTime &moment);

// "%.2f s".
QString seconds(double duration);

// The number with `decimals` decimals exactly as C's printf "%.Nf" gives it: the
// exact binary value rounded (0.125 → "0.12"), a point, no grouping, no locale.
QString fixed(double value, int decimals);

// Dates are stored as seconds since 2001-01-01 00:00:00 UTC. A number that is no
// moment QDateTime can hold (not finite, or far beyond its range) gives an
// invalid QDateTime.
double toReferenceSeconds(const QDateTime &moment);
QDateTime fromReferenceSeconds(double seconds);

}
