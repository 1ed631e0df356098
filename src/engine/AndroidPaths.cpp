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

namespace {

const QString devicePathMessage = QStringLiteral("Device paths must begin with /.");

// The listing script after "d=<folder>". Its standard output is this program's
// own format, read by DeviceFile::parse: a sequence of records, each
//     stat lines, NUL, "y", NUL, then one path and a NUL per stat line
// or  whatever stat printed, NUL, "n", NUL   (a failed stat: the record is dropped)
// or  NUL, "x", NUL, stat's error text, NUL  (the last record: listing failed)
// Names reach printf and stat only as arguments (never in a format) and always
// as absolute paths, so a name beginning with "-" is never an option.
//
// Per glob pattern one stat runs over all entries with the name-free format
// (one line per operand, in order, paired by position only when stat exits 0);
// names are printed once. When that stat fails (an entry vanished, or the
// argument list is too long) the pattern is split into pieces of at most 32 KiB
// of arguments, each listed the same way, and a piece that still fails is listed
// one entry at a time: an entry that has vanished is left out, one that is
// still there but cannot be read ends the listing with stat's own error (in
// the output, so that it is not mixed with the records already written). Pieces
// are passed by position ("${12}"), never by name, through eval.
const QString listingScript = QStringLiteral(
    "; [ -d \"$d\" ] && [ -r \"$d\" ] || { echo 'Cannot read this directory. Check the path and permissions.' >&2"
    "; exit 1; }; F='%f %s %Y'"
    "; _c() { stat -c \"$F\" \"$@\" 2>/dev/null && printf '%s\\000' '' y \"$@\" && return; printf '\\000n\\000'"
    "; return 1; }; _e() { for f; do _c \"$f\" || ! { [ -e \"$f\" ] || [ -L \"$f\" ]"
    "; } || { printf '%s\\000' '' x \"$(stat -c \"$F\" \"$f\" 2>&1 >/dev/null)\"; exit 0; }; done; }"
    "; _l() { [ $# -eq 1 ] && [ ! -e \"$1\" ] && [ ! -L \"$1\" ] && return"
    "; stat -c \"$F\" \"$@\" 2>/dev/null && printf '%s\\000' '' y \"$@\" && return; printf '\\000n\\000'; i=0; n=0"
    "; r=; q=; for f; do i=$((i+1)); n=$((n+${#f}+16)); q=\"$q \\\"\\${$i}\\\"\""
    "; [ $((i%64)) -eq 0 ] && r=\"$r$q\" && q=; if [ $n -gt 32768 ] || [ $i -eq $# ]"
    "; then eval \"_c$r$q || _e$r$q\"; n=0; r=; q=; fi; done; }; _l \"$d\"/*; _l \"$d\"/.[!.]*; _l \"$d\"/..?*");

}

QString AndroidPaths::directory(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        throw ADBError(devicePathMessage);
    qsizetype start = 0;
    qsizetype end = path.size();
    while (start < end && path.at(start) == u'/')
        ++start;
    while (end > start && path.at(end - 1) == u'/')
        --end;
    return QLatin1Char('/') + path.mid(start, end - start);
}

QString AndroidPaths::nameMessage()
{
    return QStringLiteral("A name is required. It cannot contain / or be . or ...");
}

bool AndroidPaths::validName(QStringView name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0));
}

QString AndroidPaths::child(const QString &name, const QString &folder)
{
    if (!validName(name))
        throw ADBError(nameMessage());
    const QString parent = directory(folder);
    return parent == QLatin1String("/") ? parent + name : parent + QLatin1Char('/') + name;
}

QString AndroidPaths::listingCommand(const QString &folder)
{
    return QStringLiteral("d=") + quote(directory(folder)) + listingScript;
}
