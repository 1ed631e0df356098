/*
 * Keeps a short list of captures, newest first, and identifies each by a UUID made at
 * construction. Every change to the shelf builds a complete list and hands it to setItems(), so
 * the property never holds a half-made state.
 */
#include "ScreenshotShelf.h"

#include "CompanionFormat.h"

ScreenshotItem::ScreenshotItem(QByteArray bytes, QDateTime moment)
    : id(QUuid::createUuid()), data(std::move(bytes)), date(std::move(moment))
{
}

bool ScreenshotItem::operator==(const ScreenshotItem &other) const
{
    // Shared bytes are equal without comparing megabytes of image.
    const bool sameBytes = data.constData() == other.data.constData() && data.size() == other.data.size();
    // Cheap fields are compared first, and the full byte comparison runs only when the two items
    // do not share one buffer.
    return id == other.id && date == other.date && (sameBytes || data == other.data);
}

bool ScreenshotItem::isPNG(const QByteArray &bytes)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return bytes.startsWith(signature);
}

QString ScreenshotItem::filename(const QDateTime &moment)
{
    return QStringLiteral("Nerav-") + CompanionFormat::fileStamp(moment) + QStringLiteral(".png");
}

bool ScreenshotShelf::add(const QByteArray &bytes, const QDateTime &moment)
{
    // Only the signature is tested here, so a truncated image still gets in.
    if (!ScreenshotItem::isPNG(bytes))
        return false;
    ScreenshotList next = items();
    next.prepend(ScreenshotItem(bytes, moment));
    // With six items held, a seventh goes in front and the cut drops the last, which is the
    // oldest.
    if (next.size() > limit)
        next.resize(limit);
    setItems(next);
    return true;
}

void ScreenshotShelf::remove(const ScreenshotItem &item)
{
    ScreenshotList next = items();
    next.removeIf([&](const ScreenshotItem &candidate) { return candidate.id == item.id; });
    setItems(next);
}

void ScreenshotShelf::clear()
{
    setItems({});
}
