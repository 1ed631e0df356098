#include "AndroidPaths.h"

#include "ADBError.h"

#include <QSet>
#include <algorithm>

QString AndroidPaths::quote(const QString &text)
{
    QString word;
    word.reserve(text.size() + 2);
    word += QLatin1Char('\'');
    for (const QChar c : text) {
        if (c == u'\'')
            word += QStringLiteral("'\"'\"'");
        else
            word += c;
    }
    word += QLatin1Char('\'');
    return word;
}

QString AndroidPaths::package(const QString &id)
{
    const auto allowed = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.'
            || u == u'_';
    };
    if (id.isEmpty() || !std::all_of(id.begin(), id.end(), allowed))
        throw ADBError(QStringLiteral("Invalid package ID."));
    return id;
}

bool AndroidPaths::isBaseAPK(const QString &path)
{
    QStringView view(path);
    while (view.endsWith(u'/'))
        view.chop(1);
    const qsizetype slash = view.lastIndexOf(u'/');
    return view.mid(slash + 1) == QLatin1String("base.apk");
}

bool AndroidPaths::apkPathPrecedes(const QString &first, const QString &second)
{
    const bool firstBase = isBaseAPK(first);
    if (firstBase != isBaseAPK(second))
        return firstBase;
    return first < second;
}

QStringList AndroidPaths::orderedAPKPaths(const QStringList &paths)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (!seen.contains(path)) {
            seen.insert(path);
            unique.append(path);
        }
    }
    std::stable_sort(unique.begin(), unique.end(), apkPathPrecedes);
    return unique;
}
