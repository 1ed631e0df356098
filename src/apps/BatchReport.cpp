#include "BatchReport.h"

#include "AppLanguage.h"

void BatchReport::add(const QString &name, bool ok, const QString &message)
{
    if (ok)
        ++successes;
    else
        ++failures;
    QString line = (ok ? QStringLiteral("[OK] ") : QStringLiteral("[FAILED] ")) + name;
    if (!message.isEmpty())
        line += QStringLiteral(" — ") + message;
    lines << line;
}

QString BatchReport::summary() const
{
    return fill(L(QStringLiteral("{0}: {1} succeeded / {2} failed")),
                {L(title), QString::number(successes), QString::number(failures)});
}

QString BatchReport::text() const
{
    return (QStringList{summary()} + lines).join(QLatin1Char('\n'));
}

QString BatchReport::fill(QString translatedTemplate, const QStringList &values)
{
    // One pass, so a value holding "{1}" is never filled in again.
    QString result;
    result.reserve(translatedTemplate.size() + 32);
    for (qsizetype i = 0; i < translatedTemplate.size(); ++i) {
        const QChar c = translatedTemplate.at(i);
        if (c == u'{') {
            const qsizetype close = translatedTemplate.indexOf(u'}', i + 1);
            bool number = false;
            const int index = close > i + 1 && close - i <= 3
                ? QStringView(translatedTemplate).mid(i + 1, close - i - 1).toInt(&number)
                : -1;
            if (number && index >= 0 && index < values.size()) {
                result += values.at(index);
                i = close;
                continue;
            }
        }
        result += c;
    }
    return result;
}
