#include "CompanionFormat.h"

#include <QLocale>
#include <QTimeZone>

#include <charconv>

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
    return formatLocal(moment, QStringLiteral("yyyyMMdd-HHmmss"));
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
    return referenceDate().addMSecs(qint64(seconds * 1000.0)).toLocalTime();
}
