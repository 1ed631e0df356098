/*
 * Converts the saved system-bar values to JSON bytes and back, and works out the new values for a
 * change. encoded() and decoded() are inverses and share the same three field names. policy() and
 * iconList() return the text "null" where nothing is left to set, the same form a snapshot holds
 * for an unset value.
 */
#include "SystemBarSnapshot.h"

#include "StoredJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

QByteArray SystemBarSnapshot::encoded() const
{
    const QJsonObject object{{QStringLiteral("policy"), policy},
                             {QStringLiteral("icons"), icons},
                             {QStringLiteral("user"), user}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<SystemBarSnapshot> SystemBarSnapshot::decoded(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // fromJson() also accepts an array at the top level, which has no fields to read, hence the
    // second test.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto policy = StoredJson::readString(object, "policy");
    const auto icons = StoredJson::readString(object, "icons");
    const auto user = StoredJson::readInteger(object, "user");
    if (!policy || !icons || !user)
        return std::nullopt;
    return SystemBarSnapshot{*policy, *icons, *user};
}

QString SystemBars::backupKey(const QString &serial, qint64 user)
{
    return QStringLiteral("systemBarsBackup.") + serial + QLatin1Char('.') + QString::number(user);
}

QString SystemBars::policy(bool hideStatus, bool hideNavigation)
{
    // The case of both must come first, since either single test below would match it too.
    if (hideStatus && hideNavigation)
        return QStringLiteral("immersive.full=*");
    if (hideStatus)
        return QStringLiteral("immersive.status=*");
    if (hideNavigation)
        return QStringLiteral("immersive.navigation=*");
    return QStringLiteral("null");
}

const QStringList &SystemBars::managedIcons()
{
    static const QStringList icons = {QStringLiteral("clock"),  QStringLiteral("battery"),
                                      QStringLiteral("wifi"),   QStringLiteral("mobile"),
                                      QStringLiteral("bluetooth"), QStringLiteral("alarm_clock")};
    return icons;
}

QString SystemBars::iconList(const QString &current, const QSet<QString> &hidden)
{
    // With "wifi,rotate,clock" and `hidden` holding "battery", "wifi" and "clock" go, "rotate"
    // stays, and the result is "battery,rotate".
    QSet<QString> names;
    // Without this test the split would yield "null" as an icon name and keep it in the list.
    if (current != QLatin1String("null")) {
        for (const QString &name : current.split(QLatin1Char(','), Qt::SkipEmptyParts))
            names.insert(name);
    }
    for (const QString &icon : managedIcons()) {
        names.remove(icon);
        if (hidden.contains(icon))
            names.insert(icon);
    }
    if (names.isEmpty())
        return QStringLiteral("null");
    // A QSet has no fixed order; sorting gives the same text for the same names.
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(QLatin1Char(','));
}
