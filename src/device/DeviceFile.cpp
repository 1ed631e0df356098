/*
 * Turns the raw output of a device folder listing into a sorted list of entries. parse() walks
 * NUL-terminated fields, gives the lines of a stat field to readStatLine() and pairs them with the
 * path fields that follow, checking paths as bytes before decoding them. sortListing() then ranks
 * folders ahead of the rest and takes the final positions from NaturalOrder::order(), which sorts
 * indexes instead of the entries themselves. Anything unexpected throws, so a caller gets the
 * whole listing or none of it.
 */
#include "DeviceFile.h"

#include "ADBError.h"
#include "AndroidPaths.h"
#include "TextParsing.h"

#include <QCollator>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

QString DeviceFile::name() const
{
    // Chopping stops at one character, so "/" and "//" both end as "/" and are answered
    // separately; otherwise the text after the last slash would be empty. "/sdcard/DCIM/" gives
    // "DCIM", and a path without a slash comes back whole because -1 + 1 is 0.
    QStringView view(path);
    while (view.size() > 1 && view.endsWith(u'/'))
        view.chop(1);
    if (view == u"/")
        return QStringLiteral("/");
    return view.mid(view.lastIndexOf(u'/') + 1).toString();
}

QString DeviceFile::incompleteMessage()
{
    return QStringLiteral("The file list is incomplete. Refresh and try again.");
}

QString DeviceFile::unparsableMessage()
{
    return QStringLiteral("Could not parse the file list. The device must support stat -c.");
}

QString DeviceFile::inexactMessage()
{
    return QStringLiteral("This name is not valid UTF-8 text, so it cannot be used safely here. Rename it on the "
                          "device first.");
}

namespace {

bool isBlank(char c)
{
    // A fixed ASCII set, so the split does not depend on the C locale as isspace() would.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool allOf(QByteArrayView text, bool (*accept)(char))
{
    // Empty text is refused explicitly because std::all_of is true for an empty range.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), accept);
}

// One stat line: raw mode in hexadecimal, size in bytes, time in seconds.
bool readStatLine(QByteArrayView line, DeviceFile &file)
{
    QByteArrayView fields[3];
    int count = 0;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        if (i == line.size())
            break;
        const qsizetype start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        // A fourth field is refused here, before it could be written past the end of the array.
        if (count == 3)
            return false;
        fields[count++] = line.sliced(start, i - start);
    }
    if (count != 3)
        return false;
    // The characters are checked first because the conversions below would also accept a leading
    // sign.
    if (!allOf(fields[0], [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })
        || !allOf(fields[1], [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    bool ok = false;
    const uint mode = fields[0].toByteArray().toUInt(&ok, 16);
    // Reached with hexadecimal digits alone, so a failure means a mode wider than 32 bits.
    if (!ok)
        return false;
    const qint64 size = fields[1].toByteArray().toLongLong(&ok, 10);
    if (!ok || size < 0)
        return false;
    const auto seconds = TextParsing::number(QString::fromLatin1(fields[2]));
    // QDateTime counts milliseconds in 64 bits; "nan" and "inf" read as numbers.
    if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) > 9.2e15)
        return false;
    // The limit above leaves room for the multiplication: 9.2e15 seconds become 9.2e18 ms, just
    // under the 64-bit maximum of about 9.22e18. Fractions are rounded to the millisecond, so
    // 12.3456 becomes 12346.
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(*seconds * 1000.0)),
                                                              Qt::UTC);
    if (!modified.isValid())
        return false;
    // Written only after the last check, so a refused line leaves `file` untouched. The path and
    // `exact` are the caller's to fill in.
    file.size = size;
    file.modified = modified;
    // The type is compared as a whole four-bit value, not tested bit by bit: 0x41ed gives 0x4000,
    // a folder, while 0x6000 also contains that bit and is not one.
    file.directory = (mode & 0xF000) == 0x4000;
    file.symbolicLink = (mode & 0xF000) == 0xA000;
    return true;
}

}

QList<DeviceFile> DeviceFile::parse(const QByteArray &data, const QString &folder)
{
    // No output at all means no entries, not an error. Any other output must end with the NUL that
    // closes its last field.
    if (data.isEmpty())
        return {};
    if (!data.endsWith('\0'))
        throw ADBError(incompleteMessage());
    // At the root the script joins "/" and "/": paths begin with "//".
    const QByteArray prefix = (folder + QLatin1Char('/')).toUtf8();
    const auto unparsable = [] { return ADBError(unparsableMessage()); };

    QList<DeviceFile> files;
    qsizetype position = 0;
    // Returns a view into `data` without copying and steps past the NUL. Output cut right after a
    // NUL passes the check above and is caught here, when a record still needs a field.
    const auto nextField = [&]() -> QByteArrayView {
        const qsizetype end = data.indexOf('\0', position);
        if (end < 0)
            throw ADBError(incompleteMessage());
        const QByteArrayView field(data.constData() + position, end - position);
        position = end + 1;
        return field;
    };
    // A record is a stat text and a mark. After "y" comes one path per stat line, after "x" one
    // error text, after "n" nothing. The fields "41ed 4096 0\n81a4 5 0\n", "y", "/d/a", "/d/b"
    // give a folder and a file.
    while (position < data.size()) {
        const QByteArrayView stat = nextField();
        const QByteArrayView mark = nextField();
        if (mark == "n")
            continue;
        if (mark == "x") {
            // stat failed for an entry that is still there: its own words.
            const QString message = QString::fromUtf8(nextField()).trimmed();
            if (message.isEmpty())
                throw unparsable();
            throw ADBError::toolOutput(message);
        }
        // The final newline guarantees that the search below finds a line end, so the slice length
        // cannot be negative. It also refuses a "y" with an empty stat text.
        if (mark != "y" || !stat.endsWith('\n'))
            throw unparsable();
        qsizetype lineStart = 0;
        while (lineStart < stat.size()) {
            const qsizetype lineEnd = stat.indexOf('\n', lineStart);
            DeviceFile file;
            if (!readStatLine(stat.sliced(lineStart, lineEnd - lineStart), file))
                throw unparsable();
            lineStart = lineEnd + 1;
            const QByteArrayView path = nextField();
            // The folder, "/" and one valid name: nothing outside the folder, no
            // "." or "..", nothing nested.
            if (!path.startsWith(prefix))
                throw unparsable();
            const QByteArrayView name = path.sliced(prefix.size());
            if (name.isEmpty() || name == "." || name == ".." || name.contains('/'))
                throw unparsable();
            // A new decoder for each path, so an invalid name does not mark the following ones as
            // inexact.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            file.path = decoder(path);
            // Must come after the assignment: the decoder converts when its result becomes a
            // QString, and only then is the error state known.
            file.exact = !decoder.hasError();
            files.append(std::move(file));
        }
    }
    sortListing(files);
    return files;
}

void DeviceFile::sortListing(QList<DeviceFile> &files)
{
    // Names and ranks are copied out first, index for index with `files`, because the entries are
    // moved away below.
    QStringList names;
    QList<int> ranks;
    names.reserve(files.size());
    ranks.reserve(files.size());
    for (const DeviceFile &file : std::as_const(files)) {
        names.append(file.name());
        ranks.append(file.directory ? 0 : 1);
    }
    const QList<qsizetype> order = NaturalOrder::order(names, ranks);
    QList<DeviceFile> sorted;
    sorted.reserve(files.size());
    // `order` holds each index once, so no entry is read after it has been moved from.
    for (const qsizetype index : order)
        sorted.append(std::move(files[index]));
    files = std::move(sorted);
}

QList<qsizetype> NaturalOrder::order(const QStringList &names, const QList<int> &ranks)
{
    QLocale locale;
    // The C locale collates by code point, without numeric runs.
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(names.size()));
    for (const QString &name : names)
        keys.push_back(collator.sortKey(name));
    // Indexes are sorted so that keys, ranks and the caller's own list keep one numbering. Names
    // "b", "a", "c" with ranks 1, 1, 0 give 2, 1, 0.
    QList<qsizetype> indexes(names.size());
    for (qsizetype i = 0; i < indexes.size(); ++i)
        indexes[i] = i;
    // Ranks of another length, such as the empty default, are ignored, which keeps the lookups in
    // the comparison in range.
    const bool ranked = ranks.size() == names.size();
    std::stable_sort(indexes.begin(), indexes.end(), [&](qsizetype a, qsizetype b) {
        if (ranked && ranks[a] != ranks[b])
            return ranks[a] < ranks[b];
        return keys[size_t(a)].compare(keys[size_t(b)]) < 0;
    });
    return indexes;
}
