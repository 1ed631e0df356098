#pragma once

#include "Observable.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QUuid>

// One capture on the shelf: the PNG bytes exactly as the device sent them.
struct ScreenshotItem {
    QUuid id;
    QByteArray data;
    QDateTime date;

    ScreenshotItem() = default;
    // A new item with a new identifier.
    ScreenshotItem(QByteArray bytes, QDateTime moment);

    bool operator==(const ScreenshotItem &other) const;

    // The bytes begin with the 8-byte PNG signature.
    static bool isPNG(const QByteArray &bytes);
    // "Nerav-yyyyMMdd-HHmmss.png" in local time.
    static QString filename(const QDateTime &moment);
};
Q_DECLARE_METATYPE(ScreenshotItem)

using ScreenshotList = QList<ScreenshotItem>;

// The shelf of the most recent screenshots, newest first, owned by the model.
// GUI thread only; never stored.
class ScreenshotShelf : public QObject
{
    Q_OBJECT
    NERAV_PROPERTY(ScreenshotList, items, setItems)

public:
    static constexpr int limit = 6;
    explicit ScreenshotShelf(QObject *parent = nullptr) : QObject(parent) {}

    // Puts a PNG at the front, dropping the oldest beyond the limit. Anything
    // that is not a PNG is ignored. Returns whether it was added.
    bool add(const QByteArray &bytes, const QDateTime &moment);
    // Removes every item with the item's identifier.
    void remove(const ScreenshotItem &item);
    void clear();
};
