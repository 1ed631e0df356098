/*
 * Finds wireless debugging services by running a command-line browser once or more per service
 * type and reading its text output. With dns-sd, a browse gives instance names and each name is
 * then resolved by a run of its own; with avahi-browse, one run gives names and addresses
 * together. Both paths collect into one list, from which repeated addresses are dropped at the
 * end. The runs follow one another, and the cancel token is checked before each.
 */
#include "MDNSDiscovery.h"

#include "BoundedProcess.h"
#include "TextParsing.h"
#include "ToolPaths.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

QStringView trimPeriodsAndBlanks(QStringView text)
{
    const auto strip = [](QChar c) { return c == u'.' || c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && strip(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && strip(text.back()))
        text.chop(1);
    return text;
}

// The announcement column of a dns-sd browse line: "Add" or "Rmv".
bool isAddLine(QStringView line)
{
    const QList<QStringView> tokens = TextParsing::tokens(line);
    return tokens.size() >= 2 && tokens[1] == QLatin1String("Add");
}

std::optional<qint64> validPort(QStringView text)
{
    // Text that is no integer and numbers outside 1 to 65535 give no port, so callers drop the
    // entry: 0 and 65536 are both refused.
    const auto port = TextParsing::integer(text);
    if (!port || *port < 1 || *port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

QStringList MDNSDiscovery::connectServices()
{
    return {QStringLiteral("_adb-tls-connect._tcp"), QStringLiteral("_adb._tcp")};
}

QStringList MDNSDiscovery::browseArguments(const QString &service, const QString &domain)
{
    return {QStringLiteral("-B"), service, domain};
}

QStringList MDNSDiscovery::resolveArguments(const QString &name, const QString &service, const QString &domain)
{
    return {QStringLiteral("-L"), name, service, domain};
}

QStringList MDNSDiscovery::names(const QString &fromBrowse, const QString &service)
{
    QStringList result;
    if (service.isEmpty())
        return result;
    for (const QStringView line : TextParsing::lines(fromBrowse)) {
        // The name is taken from what follows the type: in "Add 2 4 local. _adb._tcp. phone" the
        // rest is ". phone", which trims to "phone". Headings that mention the type fail the "Add"
        // test.
        const qsizetype at = line.indexOf(service);
        if (at < 0 || !isAddLine(line))
            continue;
        QStringView name = trimPeriodsAndBlanks(line.mid(at + service.size()));
        // A name may carry the type at its end: "phone._adb._tcp" is cut to "phone." and the
        // second trim removes the period left over.
        if (name.endsWith(service)) {
            name.chop(service.size());
            name = trimPeriodsAndBlanks(name);
        }
        if (!name.isEmpty())
            result << name.toString();
    }
    return result;
}

std::optional<std::pair<QString, QString>> MDNSDiscovery::endpoint(const QString &fromResolve)
{
    const QLatin1String phrase("can be reached at");
    for (const QStringView line : TextParsing::lines(fromResolve)) {
        const qsizetype at = line.indexOf(phrase);
        if (at < 0)
            continue;
        // Only the first word after the phrase is the address: "phone.local.:5555 (interface 4)"
        // gives "phone.local.:5555".
        const QList<QStringView> tokens = TextParsing::tokens(TextParsing::trimBlanks(line.mid(at + phrase.size())));
        if (tokens.isEmpty())
            continue;
        QStringView address = tokens.first();
        if (address.endsWith(u'.'))
            address.chop(1);
        // The port follows the last colon, so colons inside the host stay with it. A period just
        // before that colon also stays: the host above is "phone.local.".
        const qsizetype colon = address.lastIndexOf(u':');
        if (colon < 0)
            continue;
        const QStringView host = address.left(colon);
        const auto port = validPort(address.mid(colon + 1));
        if (host.isEmpty() || !port)
            continue;
        return std::make_pair(host.toString(), QString::number(*port));
    }
    return std::nullopt;
}

QList<DiscoveredService> MDNSDiscovery::unique(const QList<DiscoveredService> &services)
{
    QList<DiscoveredService> kept;
    QSet<QString> seen;
    for (const DiscoveredService &service : services) {
        // Services are compared by host and port alone. Two names at one address leave just the
        // first, so the order of the input decides which name and type survive.
        const QString address = service.endpoint();
        if (seen.contains(address))
            continue;
        seen.insert(address);
        kept << service;
    }
    return kept;
}

QStringList MDNSDiscovery::avahiArguments(const QString &service)
{
    return {QStringLiteral("--parsable"), QStringLiteral("--resolve"), QStringLiteral("--terminate"), service};
}

QString MDNSDiscovery::unescapeAvahi(QStringView text)
{
    // Bytes are gathered first and decoded together at the end, since one character can span
    // several escapes: "\195\169" is the two UTF-8 bytes of a single letter.
    QByteArray bytes;
    const QByteArray raw = text.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (c != '\\' || i + 1 >= raw.size()) {
            bytes += c;
            continue;
        }
        const QByteArray digits = raw.mid(i + 1, 3);
        const auto isDigit = [](char d) { return d >= '0' && d <= '9'; };
        // Three decimal digits up to 255 stand for one byte, so "\032" is a blank. Otherwise the
        // backslash is dropped and the next byte kept as it is: "\." gives ".", and "\999" gives
        // "999".
        if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), isDigit) && digits.toInt() <= 255) {
            bytes += char(digits.toInt());
            i += 3;
        } else {
            bytes += raw.at(i + 1);
            i += 1;
        }
    }
    return TextParsing::decodeUtf8(bytes);
}

QList<DiscoveredService> MDNSDiscovery::services(const QString &fromAvahi, const QString &service)
{
    // "=;iface;proto;name;type;domain;host;address;port;txt". The type column is
    // not compared: the run browses one type, and avahi may print a description
    // from its type database in its place.
    QList<DiscoveredService> found;
    QHash<QString, qsizetype> indexByName;
    QSet<QString> withIPv4;
    for (const QStringView line : TextParsing::lines(fromAvahi)) {
        if (!line.startsWith(QLatin1String("=;")))
            continue;
        const QList<QStringView> fields = line.split(u';');
        // The port is the field at index 8, so a line needs at least nine fields; the text field
        // after it may be absent.
        if (fields.size() < 9)
            continue;
        const QString name = unescapeAvahi(fields[3]);
        const auto port = validPort(fields[8].trimmed());
        const QString address = fields[7].trimmed().toString();
        const bool ipv6 = address.contains(u':');
        // An empty address falls back to the host name column. Brackets keep the colons of an IPv6
        // address apart from the one that endpoint() puts before the port.
        QString host = address.isEmpty() ? fields[6].trimmed().toString()
                                         : (ipv6 ? QLatin1Char('[') + address + QLatin1Char(']') : address);
        if (name.isEmpty() || host.isEmpty() || !port)
            continue;
        const DiscoveredService entry{name, host, QString::number(*port), service};
        const bool ipv4 = !address.isEmpty() && !ipv6;
        const auto known = indexByName.constFind(name);
        if (known == indexByName.constEnd()) {
            // The index is the size before the append, which is where the entry lands. It stays
            // valid because entries are replaced in place and never removed.
            indexByName.insert(name, found.size());
            found << entry;
        } else if (ipv4 && !withIPv4.contains(name)) {
            // The first IPv4 address takes over the slot of an earlier IPv6 address or host name,
            // and the name keeps its place in the order. Later lines for that name change nothing.
            found[*known] = entry;
        } else {
            continue;
        }
        if (ipv4)
            withIPv4.insert(name);
    }
    return found;
}

DiscoveryBrowser DiscoveryBrowser::platform()
{
    return {ToolPaths::mdnsBrowser(), ToolPaths::mdnsBrowserIsAvahi()};
}

namespace {

// Notes what a run says about the browser itself: whether it could be started,
// and the last line of one that failed by itself with nothing usable.
void noteRun(DiscoveryResult &result, const BoundedResult &run, bool usable)
{
    // Once one run has started, the flag stays true even if a later run cannot start.
    result.toolStarted = result.toolStarted || run.started;
    if (usable || !run.exitCode || *run.exitCode == 0)
        return;
    const QList<QStringView> lines = TextParsing::lines(run.text);
    QString last;
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->trimmed().isEmpty()) {
            last = line->trimmed().toString();
            break;
        }
    }
    // Set even when no printed line was found, so an empty text still tells of a failed run. A
    // later failing run replaces the text of an earlier one.
    result.failure = last;
}

} // namespace

QCoro::Task<DiscoveryResult> WirelessDiscovery::discover(DiscoveryBrowser browser, std::optional<CancelToken> cancel)
{
    DiscoveryResult result;
    QList<DiscoveredService> found;
    const QStringList types = MDNSDiscovery::connectServices();
    // The token is optional, and without one this is always false. It is asked anew at each call,
    // so a cancel that arrives during a co_await is seen before the next run.
    const auto cancelled = [&] { return cancel && cancel->isCancelled(); };
    for (const QString &type : types) {
        if (cancelled())
            break;
        if (browser.avahi) {
            const BoundedResult run = co_await BoundedProcess::collect(
                browser.path, MDNSDiscovery::avahiArguments(type), avahiSeconds, BoundedProcess::defaultGraceMs, cancel);
            // The cap counts entries after services() has merged the lines of each name, so a
            // device seen over both IPv4 and IPv6 takes one of the four places.
            const QList<DiscoveredService> services = MDNSDiscovery::services(run.text, type).mid(0, namesPerService);
            noteRun(result, run, !services.isEmpty());
            found += services;
            continue;
        }
        const BoundedResult browse = co_await BoundedProcess::collect(
            browser.path, MDNSDiscovery::browseArguments(type), browseSeconds, BoundedProcess::defaultGraceMs, cancel);
        // names() does not merge repeats, so a name announced twice takes two of the four places
        // and is resolved twice; the repeated address goes in unique().
        const QStringList names = MDNSDiscovery::names(browse.text, type).mid(0, namesPerService);
        noteRun(result, browse, !names.isEmpty());
        for (const QString &name : names) {
            if (cancelled())
                break;
            const BoundedResult resolve =
                co_await BoundedProcess::collect(browser.path, MDNSDiscovery::resolveArguments(name, type),
                                                 resolveSeconds, BoundedProcess::defaultGraceMs, cancel);
            const auto endpoint = MDNSDiscovery::endpoint(resolve.text);
            // Noted for each name: one failed resolve leaves its message in the result even when
            // other names give an endpoint.
            noteRun(result, resolve, endpoint.has_value());
            if (endpoint)
                found << DiscoveredService{name, endpoint->first, endpoint->second, type};
        }
    }
    // Asked once more after the loops, since a cancel during the last run meets no further check
    // inside them. Services found until then are still returned.
    result.cancelled = cancelled();
    // Types are browsed in the order of connectServices(), so an address found under both is kept
    // as "_adb-tls-connect._tcp".
    result.services = MDNSDiscovery::unique(found);
    co_return result;
}
