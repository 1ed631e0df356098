#include "AndroidPaths.h"

#include "ADBError.h"
#include "TextParsing.h"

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

QStringList AndroidPaths::packageLines(const QString &output)
{
    static const QLatin1String prefix("package:");
    QStringList entries;
    for (const QStringView line : TextParsing::lines(output)) {
        if (line.startsWith(prefix))
            entries << line.mid(prefix.size()).trimmed().toString();
    }
    return entries;
}

QStringList AndroidPaths::packages(const QString &output)
{
    QStringList ids;
    for (const QString &entry : packageLines(output)) {
        try {
            ids << package(entry);
        } catch (const ADBError &) {
        }
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

QString AndroidPaths::noAPKPathMessage()
{
    return QStringLiteral("No APK path was found. The app may be uninstalled or access may be restricted.");
}

QStringList AndroidPaths::apkPaths(const QString &output)
{
    const QStringList entries = packageLines(output);
    const auto usable = [](const QString &path) {
        return path.startsWith(QLatin1Char('/')) && path.endsWith(QLatin1String(".apk")) && !path.contains(QChar(0));
    };
    if (entries.isEmpty() || !std::all_of(entries.cbegin(), entries.cend(), usable))
        throw ADBError(noAPKPathMessage());
    return orderedAPKPaths(entries);
}
