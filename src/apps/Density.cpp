/*
 * Converts between density bucket names, DPI numbers and display texts, and reads a device's
 * density from command output. One table serves both directions: bucket() searches it by name and
 * display() by number. value() accepts a name or an integer, so "hdpi" and "240" are displayed
 * alike.
 */
#include "Density.h"

#include "AppLanguage.h"
#include "TextParsing.h"

const QList<std::pair<QString, qint64>> &Density::names()
{
    static const QList<std::pair<QString, qint64>> table = {
        {QStringLiteral("ldpi"), 120},   {QStringLiteral("mdpi"), 160},    {QStringLiteral("tvdpi"), 213},
        {QStringLiteral("hdpi"), 240},   {QStringLiteral("xhdpi"), 320},   {QStringLiteral("xxhdpi"), 480},
        {QStringLiteral("xxxhdpi"), 640}, {QStringLiteral("anydpi"), 65534}, {QStringLiteral("nodpi"), 65535},
    };
    return table;
}

std::optional<qint64> Density::bucket(const QString &name)
{
    for (const auto &[bucketName, dpi] : names()) {
        if (bucketName == name)
            return dpi;
    }
    return std::nullopt;
}

std::optional<qint64> Density::value(const QString &text)
{
    if (const auto dpi = bucket(text))
        return dpi;
    return TextParsing::integer(text);
}

QString Density::display(const QString &text)
{
    const auto dpi = value(text);
    if (!dpi)
        return text;
    // The special values must be tested before the table search: 65534 and 65535 are in the table
    // too and would come out as "anydpi · 65534 DPI" and "nodpi · 65535 DPI".
    if (*dpi == 65535)
        return QStringLiteral("nodpi (no density scaling)");
    if (*dpi == 65534)
        return QStringLiteral("anydpi (any density)");
    if (*dpi == 0)
        return QStringLiteral("Default / scalable resources");
    for (const auto &[bucketName, bucketDpi] : names()) {
        if (bucketDpi == *dpi)
            return bucketName + QStringLiteral(" · ") + QString::number(*dpi) + QStringLiteral(" DPI");
    }
    return QString::number(*dpi) + QStringLiteral(" DPI");
}

QString Density::translatedDisplay(const QString &text)
{
    const auto dpi = value(text);
    // Only these three values have fixed texts that can serve as translation keys. The list must
    // stay in step with the special cases in display().
    if (dpi && (*dpi == 0 || *dpi == 65534 || *dpi == 65535))
        return L(display(text));
    return display(text);
}

std::optional<qint64> Density::device(const QString &output)
{
    static const QString physicalPrefix = QStringLiteral("Physical density:");
    static const QString overridePrefix = QStringLiteral("Override density:");
    std::optional<qint64> physical;
    std::optional<qint64> override;
    const auto lastNumber = [](QStringView line) -> std::optional<qint64> {
        const auto pieces = line.split(u':', Qt::SkipEmptyParts);
        if (pieces.isEmpty())
            return std::nullopt;
        // "Physical density: 420" leaves " 420" as its last piece and gives 420. With nothing
        // after the colon the last piece is the label itself, which is no integer.
        return TextParsing::integer(TextParsing::trimBlanks(pieces.last()));
    };
    for (const QStringView line : TextParsing::lines(output)) {
        if (line.startsWith(physicalPrefix)) {
            // A line without a readable number leaves an earlier value in place; a later readable
            // one replaces it.
            if (const auto number = lastNumber(line))
                physical = number;
        } else if (line.startsWith(overridePrefix)) {
            if (const auto number = lastNumber(line))
                override = number;
        }
    }
    // Chosen after all lines are read, so their order does not matter: physical 420 with override
    // 360 gives 360.
    return override ? override : physical;
}
