/*
 * Turns an SDK version value into display text by looking its number up in a table of release
 * names. describe() builds one Message, from which description() takes the English and
 * translatedDescription() the interface language.
 */
#include "AndroidVersion.h"

#include "Message.h"
#include "ShownName.h"
#include "TextParsing.h"

const QMap<qint64, QString> &AndroidVersion::releases()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QMap<qint64, QString> table = [] {
        static const char *const names[] = {
            "1.0", "1.1", "1.5", "1.6", "2.0", "2.0.1", "2.1", "2.2", "2.3", "2.3.3", "3.0", "3.1",
            "3.2", "4.0", "4.0.3", "4.1", "4.2", "4.3", "4.4", "4.4W", "5.0", "5.1", "6.0", "7.0",
            "7.1", "8.0", "8.1", "9", "10", "11", "12", "12L", "13", "14", "15",
        };
        QMap<qint64, QString> map;
        // Level 1 sits at index 0, so level 34 reads names[33], "14". A name added at the end
        // needs this bound raised with it.
        for (qint64 api = 1; api <= 35; ++api)
            map.insert(api, QLatin1String(names[api - 1]));
        return map;
    }();
    return table;
}

namespace {

// The release name and API level are data, shown as they are; the two notes
// are ours. `shown`: the value as it is shown, its direction controls as markers.
Message describe(const QString &value, std::optional<qint64> defaultValue, bool shown = false)
{
    QString text = value;
    // The default goes in as text and so takes the same route as a declared number: empty with
    // default 26 gives "Android 8.0 · API 26".
    if (text.isEmpty() && defaultValue)
        text = QString::number(*defaultValue);
    if (text.isEmpty())
        return Message::ours(QStringLiteral("Not declared"));
    if (const auto api = TextParsing::integer(text)) {
        const auto release = AndroidVersion::releases().constFind(*api);
        if (release != AndroidVersion::releases().constEnd())
            return Message::outside(QStringLiteral("Android ") + *release + QStringLiteral(" · API ")
                                    + QString::number(*api));
        return Message::outside(QStringLiteral("API ") + QString::number(*api));
    }
    return Message::filled(QStringLiteral("{0} (preview or resource reference)"),
                           {shown ? ShownName::visible(text) : text});
}

}

QString AndroidVersion::description(const QString &value, std::optional<qint64> defaultValue)
{
    return describe(value, defaultValue).english();
}

QString AndroidVersion::translatedDescription(const QString &value, std::optional<qint64> defaultValue)
{
    return describe(value, defaultValue, true).shown();
}
