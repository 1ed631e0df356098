/*
 * Holds one bookmark as a plain value that converts to and from JSON.
 */
#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUuid>
#include <optional>

// One bookmarked shell command line.
struct ShellBookmark {
    // Each default-made bookmark gets its own identifier. Equality includes it, so two bookmarks
    // with the same command still differ.
    QUuid id = QUuid::createUuid();
    QString command;  // trimmed
    QString label;    // trimmed, may be empty

    QString display() const { return label.isEmpty() ? command : label; }

    QJsonObject toJson() const;
    static std::optional<ShellBookmark> fromJson(const QJsonValue &value);

    bool operator==(const ShellBookmark &) const = default;
};
Q_DECLARE_METATYPE(ShellBookmark)
