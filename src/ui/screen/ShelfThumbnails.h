#pragma once

#include "PNGCheck.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QUuid>

class ScreenshotShelf;
struct ScreenshotItem;

// The small previews of the shelf's captures, decoded off the GUI thread once
// per item and kept by the item's identifier for as long as the item is on the
// shelf, so rebuilding a page never decodes again. No full-size image is kept.
class ShelfThumbnails : public QObject
{
    Q_OBJECT
public:
    // The preview box's height in device-independent pixels.
    static constexpr int boxHeight = 130;
    // Larger images are not decoded at all (a header may claim anything).
    static constexpr qint64 pixelLimit = PNGCheck::pixelLimit;

    enum class State { Missing, Decoding, Ready, Failed };

    // The previews of `shelf`, made on first use and owned by it.
    static ShelfThumbnails *of(ScreenshotShelf *shelf);

    State state(const QUuid &id) const;
    QImage image(const QUuid &id) const;
    // Starts decoding the item unless it is decoded or decoding.
    void request(const ScreenshotItem &item);

    // The PNG scaled to fit `height` pixels high (and three times that wide),
    // never enlarged; a null image when it cannot be decoded. Any thread.
    static QImage decode(const QByteArray &bytes, int height);

Q_SIGNALS:
    void decoded(const QUuid &id);

private:
    explicit ShelfThumbnails(ScreenshotShelf *shelf);
    void prune();

    struct Entry {
        State state = State::Missing;
        QImage image;
    };
    ScreenshotShelf *m_shelf;
    QHash<QUuid, Entry> m_entries;
};
