/*
 * Decodes shelf captures into small previews on a worker thread and keeps them by identifier.
 * request() marks an entry as Decoding and starts decode(); the watcher then stores the result and
 * emits decoded. prune() drops the entries of items that left the shelf.
 */
#include "ShelfThumbnails.h"

#include "ScreenshotShelf.h"

#include <QBuffer>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

ShelfThumbnails *ShelfThumbnails::of(ScreenshotShelf *shelf)
{
    if (auto *existing = shelf->findChild<ShelfThumbnails *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ShelfThumbnails(shelf);
}

ShelfThumbnails::ShelfThumbnails(ScreenshotShelf *shelf) : QObject(shelf), m_shelf(shelf)
{
    connect(shelf, &ScreenshotShelf::itemsChanged, this, &ShelfThumbnails::prune);
}

ShelfThumbnails::State ShelfThumbnails::state(const QUuid &id) const
{
    // An unknown identifier yields a default Entry, hence Missing.
    return m_entries.value(id).state;
}

QImage ShelfThumbnails::image(const QUuid &id) const
{
    return m_entries.value(id).image;
}

void ShelfThumbnails::request(const ScreenshotItem &item)
{
    if (m_entries.value(item.id).state != State::Missing)
        return;
    m_entries[item.id].state = State::Decoding;
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Scaled to physical pixels: at a ratio of 2, a height of 130 becomes 260.
    const int height = int(boxHeight * ratio);
    auto *watcher = new QFutureWatcher<QImage>(this);
    const QUuid id = item.id;
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, id, ratio] {
        QImage image = watcher->result();
        watcher->deleteLater();
        // The item may have left the shelf meanwhile.
        auto found = m_entries.find(id);
        if (found == m_entries.end())
            return;
        image.setDevicePixelRatio(ratio);
        found->state = image.isNull() ? State::Failed : State::Ready;
        found->image = image;
        Q_EMIT decoded(id);
    });
    // The worker gets its own QByteArray and touches no member, so no lock is needed.
    watcher->setFuture(QtConcurrent::run(&ShelfThumbnails::decode, item.data, height));
}

QImage ShelfThumbnails::decode(const QByteArray &bytes, int height)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    // The size is checked before any pixels are decoded. Widening to 64 bits first keeps the
    // product from overflowing.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > pixelLimit)
        return {};
    const QSize box(height * 3, height);
    QSize scaled = size;
    // With a height of 130 the box is 390×130, so 1080×2400 becomes 58×130. For 10000×10 the
    // height would round down to 0, and expandedTo() raises it to 1.
    if (size.width() > box.width() || size.height() > box.height())
        scaled = size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    reader.setScaledSize(scaled);
    return reader.read();
}

void ShelfThumbnails::prune()
{
    QSet<QUuid> present;
    for (const ScreenshotItem &item : m_shelf->items())
        present.insert(item.id);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (present.contains(it.key()))
            ++it;
        else
            it = m_entries.erase(it);
    }
}
