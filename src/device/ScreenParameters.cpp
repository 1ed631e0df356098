/*
 * Parses the size and density text a device prints, and turns typed values into the text to send
 * back. The constructor runs value() once for each field, and densities then pass through whole().
 * The two input methods share within() for parsing and range, and throw their own message on
 * failure.
 */
#include "ScreenParameters.h"

#include "ADBError.h"
#include "TextParsing.h"

namespace {

std::optional<qint64> whole(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return TextParsing::integer(*text);
}

std::optional<qint64> within(const QString &text, qint64 low, qint64 high)
{
    const auto number = TextParsing::integer(text);
    if (!number || *number < low || *number > high)
        return std::nullopt;
    return number;
}

} // namespace

ScreenParameters::ScreenParameters(QStringView size, QStringView density)
    : physicalSize(value(size, u"Physical size")),
      overrideSize(value(size, u"Override size")),
      physicalDensity(whole(value(density, u"Physical density"))),
      overrideDensity(whole(value(density, u"Override density")))
{
}

std::optional<QString> ScreenParameters::value(QStringView text, QStringView label)
{
    for (QStringView line : TextParsing::lines(text)) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The size test protects the index after it. Requiring the colon right behind the label
        // stops a longer label with the same beginning from matching.
        if (!line.startsWith(label) || line.size() <= label.size() || line[label.size()] != u':')
            continue;
        const QStringView found = TextParsing::trimBlanks(line.mid(label.size() + 1));
        // An empty value ends the search; later lines with the same label are not tried.
        if (found.isEmpty())
            return std::nullopt;
        return found.toString();
    }
    return std::nullopt;
}

QString ScreenParameters::dpiMessage()
{
    return QStringLiteral("Enter a whole-number DPI from 72 to 1000.");
}

QString ScreenParameters::resolutionMessage()
{
    return QStringLiteral("Width and height must be whole numbers from 100 to 7680 pixels.");
}

QString ScreenParameters::dpi(const QString &text)
{
    const auto number = within(text, 72, 1000);
    if (!number)
        throw ADBError(dpiMessage());
    // The text is rebuilt from the parsed number, so the typed spelling is never passed on.
    return QString::number(*number);
}

QString ScreenParameters::resolution(const QString &width, const QString &height)
{
    const auto w = within(width, 100, 7680);
    const auto h = within(height, 100, 7680);
    // One bad side rejects the pair, with a message that covers both.
    if (!w || !h)
        throw ADBError(resolutionMessage());
    return QStringLiteral("%1x%2").arg(*w).arg(*h);
}
