#include "BatchReport.h"

#include "ADBError.h"
#include "AppLanguage.h"
#include "ShownName.h"

void BatchReport::add(const QString &name, bool ok, const QString &message)
{
    if (ok)
        ++successes;
    else
        ++failures;
    // The name (a package ID, an APK's file name) with its direction controls
    // as markers: it cannot reorder the line.
    QString line = (ok ? QStringLiteral("[OK] ") : QStringLiteral("[FAILED] ")) + ShownName::visible(name);
    if (!message.isEmpty())
        line += QStringLiteral(" — ") + message;
    lines << line;
}

QString BatchReport::summary() const
{
    return LFill(QStringLiteral("{0}: {1} succeeded / {2} failed"),
                 {L(title), QString::number(successes), QString::number(failures)});
}

QString BatchReport::text() const
{
    return (QStringList{summary()} + lines).join(QLatin1Char('\n'));
}

QString BatchReport::failureMessage(const std::exception &error)
{
    return errorMessage(error).shown().trimmed();
}
