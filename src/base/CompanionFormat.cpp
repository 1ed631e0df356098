#include "CompanionFormat.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>

namespace {
QString formatLocal(const QDateTime &moment, const QString &pattern)
{
    return QLocale::c().toString(moment.toLocalTime(), pattern, QCalendar());
}

const QDateTime &referenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}
}

QString CompanionFormat::timestamp(const QDateTime &moment)
{
    return formatLocal(moment, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString CompanionFormat::fileStamp(const QDateTime &moment)
{
    // Digits alone, without QLocale: the copy of a damaged settings file may be
    // named while the process ends, when Qt's calendars are gone and QLocale
    // formats every date as "". The fields come from the Gregorian reckoning
    // QDate does itself.
    if (!moment.isValid())
        return QString();
    const QDateTime local = moment.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    char stamp[64];
    const int length = std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", date.year(), date.month(),
                                     date.day(), time.hour(), time.minute(), time.second());
    return QString::fromLatin1(stamp, std::clamp(length, 0, int(sizeof stamp) - 1));
}

QString CompanionFormat::seconds(double duration)
{
    return fixed(duration, 2) + QStringLiteral(" s");
}

QString CompanionFormat::fixed(double value, int decimals)
{
    // QString::asprintf rounds the decimal digits it has already produced, so ties
    // go up; std::to_chars rounds the exact value as printf does.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc())
        return QString::asprintf("%.*f", decimals, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

double CompanionFormat::toReferenceSeconds(const QDateTime &moment)
{
    return double(referenceDate().msecsTo(moment)) / 1000.0;
}

QDateTime CompanionFormat::fromReferenceSeconds(double seconds)
{
    // Converting a double beyond qint64 is undefined: such a number (1e300 in a
    // hand-edited store) is no moment at all. The bound leaves room for the
    // reference date's own offset.
    const double milliseconds = seconds * 1000.0;
    constexpr double limit = 9.0e18;
    if (!std::isfinite(milliseconds) || milliseconds >= limit || milliseconds <= -limit)
        return QDateTime();
    return referenceDate().addMSecs(qint64(milliseconds)).toLocalTime();
}
