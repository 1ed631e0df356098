#include "CompanionFormat.h"

#include <QLocale>
#include <QTimeZone>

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
    return QString::asprintf("%.2f s", duration);
}

double CompanionFormat::toReferenceSeconds(const QDateTime &moment)
{
    return double(referenceDate().msecsTo(moment)) / 1000.0;
}

QDateTime CompanionFormat::fromReferenceSeconds(double seconds)
{
    return referenceDate().addMSecs(qint64(seconds * 1000.0)).toLocalTime();
}
