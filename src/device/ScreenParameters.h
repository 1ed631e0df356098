#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <optional>

// Display size and density of a device as it reports them.
struct ScreenParameters {
    std::optional<QString> physicalSize;
    std::optional<QString> overrideSize;
    std::optional<qint64> physicalDensity;
    std::optional<qint64> overrideDensity;

    ScreenParameters() = default;
    // From what "wm size" and "wm density" print: the first "Physical …:" and
    // "Override …:" line of each; a density that is not a whole number, or an
    // empty value, counts as absent.
    ScreenParameters(QStringView size, QStringView density);

    std::optional<QString> size() const { return overrideSize ? overrideSize : physicalSize; }
    std::optional<qint64> density() const { return overrideDensity ? overrideDensity : physicalDensity; }

    bool operator==(const ScreenParameters &) const = default;

    // The value after "<label>:" on the first line that starts with it, blanks
    // and tabs trimmed. Lines end at a line feed, or at a carriage return and a
    // line feed (devices that answer through a terminal).
    static std::optional<QString> value(QStringView text, QStringView label);

    // The typed DPI as the plain decimal to send: a whole number from 72 to
    // 1000, nothing trimmed. Throws ADBError otherwise.
    static QString dpi(const QString &text);
    // The typed width and height as "<width>x<height>", each a whole number from
    // 100 to 7680. Throws ADBError otherwise.
    static QString resolution(const QString &width, const QString &height);

    static QString dpiMessage();
    static QString resolutionMessage();
};
Q_DECLARE_METATYPE(ScreenParameters)
