/*
 * Shows the captures held by a ScreenshotShelf as a grid of cards. The shelf is the source of
 * truth: its itemsChanged signal runs rebuild(), which keeps the cards of remaining items, builds
 * new ones and asks ShelfThumbnails for their previews. Decoding ends later, and the decoded
 * signal then leads through showPreview() to the matching card. Each card carries its
 * ScreenshotItem as a dynamic property, which the other methods read to tell which capture it
 * stands for.
 */
#include "ScreenshotShelfPanel.h"

#include "AdaptiveGrid.h"
#include "AppModel.h"
#include "CompanionFormat.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "ScreenshotShelf.h"
#include "ShelfThumbnails.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Name of the dynamic property that ties a card to its item. rebuild() writes it; retranslate(),
// showPreview() and applyPreview() read it back.
const char *itemProperty = "shelfItem";

// The object name is more than a label: retranslate() finds the button by it to set the text.
QPushButton *smallButton(const QString &name)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    button->setFont(HomeStyle::font(HomeStyle::Font::Caption, button->font()));
    return button;
}

} // namespace

// ShelfThumbnails::of() returns the one instance belonging to the shelf, so panels made for the
// same shelf share their decoded previews.
ScreenshotShelfPanel::ScreenshotShelfPanel(AppModel *model, ScreenshotShelf *shelf, QWidget *parent)
    : QGroupBox(parent),
      m_model(model),
      m_shelf(shelf),
      m_thumbnails(ShelfThumbnails::of(shelf)),
      m_capture(new QPushButton),
      m_clear(new QPushButton),
      m_counter(new QLabel),
      m_caption(HomeStyle::hint()),
      m_empty(HomeStyle::hint()),
      m_grid(new AdaptiveGrid(columnWidth))
{
    setObjectName(QStringLiteral("screenshotShelf"));
    m_capture->setObjectName(QStringLiteral("captureToShelf"));
    m_clear->setObjectName(QStringLiteral("clearShelf"));
    m_counter->setObjectName(QStringLiteral("shelfCounter"));
    m_counter->setTextFormat(Qt::PlainText);
    m_counter->setFont(HomeStyle::font(HomeStyle::Font::Caption, m_counter->font()));
    HomeStyle::makeSecondary(m_counter);
    m_empty->setObjectName(QStringLiteral("shelfEmpty"));
    m_grid->setObjectName(QStringLiteral("shelfGrid"));

    connect(m_capture, &QPushButton::clicked, m_model, &AppModel::captureScreenshotToShelf);
    connect(m_clear, &QPushButton::clicked, m_shelf, &ScreenshotShelf::clear);

    auto *row = new QHBoxLayout;
    row->addWidget(m_capture);
    row->addWidget(m_clear);
    row->addStretch();
    row->addWidget(m_counter);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);
    column->addLayout(row);
    column->addWidget(m_caption);
    column->addWidget(m_empty);
    column->addWidget(m_grid);

    // ShelfThumbnails connected its prune() to this signal when it was constructed, which was
    // before this line. Qt calls slots in connection order, so rebuild() sees entries that are
    // already pruned.
    connect(m_shelf, &ScreenshotShelf::itemsChanged, this, &ScreenshotShelfPanel::rebuild);
    connect(m_thumbnails, &ShelfThumbnails::decoded, this, &ScreenshotShelfPanel::showPreview);
    connect(m_model, &AppModel::devicesChanged, this, &ScreenshotShelfPanel::updateEnabled);
    connect(m_model, &AppModel::selectedChanged, this, &ScreenshotShelfPanel::updateEnabled);
    connect(m_model, &AppModel::busyChanged, this, &ScreenshotShelfPanel::updateEnabled);
    // Shows what the shelf already holds; itemsChanged only tells of later changes.
    rebuild();
    followLanguage(this, [this] { retranslate(); });
}

QString ScreenshotShelfPanel::counterText() const
{
    return m_counter->text();
}

QList<QWidget *> ScreenshotShelfPanel::cards() const
{
    return m_grid->widgets();
}

void ScreenshotShelfPanel::retranslate()
{
    setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Screenshot Preview Shelf"))));
    m_capture->setText(HomeStyle::noMnemonic(L(QStringLiteral("Capture to Preview Shelf"))));
    m_clear->setText(HomeStyle::noMnemonic(L(QStringLiteral("Clear Shelf"))));
    m_caption->setText(L(QStringLiteral(
        "Recent captures stay in this preview shelf so you can save or copy them. Up to six are kept.")));
    m_empty->setText(L(QStringLiteral("No previews yet. Capture a screenshot to fill the shelf.")));
    // The names looked up here must match those given in rebuild(): findChild() returns null for
    // an unknown name, and the result is used directly.
    for (QWidget *card : cards()) {
        const auto item = card->property(itemProperty).value<ScreenshotItem>();
        card->findChild<QPushButton *>(QStringLiteral("copyShot"))->setText(L(QStringLiteral("Copy")));
        card->findChild<QPushButton *>(QStringLiteral("saveShot"))->setText(L(QStringLiteral("Save…")));
        card->findChild<QPushButton *>(QStringLiteral("removeShot"))->setText(L(QStringLiteral("Remove")));
        // The preview is only a picture, so its accessible name tells captures apart by their
        // time.
        card->findChild<QLabel *>(QStringLiteral("shotPreview"))
            ->setAccessibleName(L(QStringLiteral("Screenshot")) + QLatin1Char(' ') + CompanionFormat::timestamp(item.date));
    }
}

// Works by difference. If the shelf goes from A, B to C, A, B, the cards of A and B are reused and
// only C gets a new card and a preview request. `next` follows the order of the shelf's items,
// whatever the order of the old cards.
void ScreenshotShelfPanel::rebuild()
{
    const ScreenshotList items = m_shelf->items();
    m_counter->setText(QStringLiteral("%1 / %2").arg(items.size()).arg(ScreenshotShelf::limit));
    m_empty->setVisible(items.isEmpty());
    m_grid->setVisible(!items.isEmpty());

    // Cards of items still on the shelf stay; new items get a card.
    QHash<QUuid, QWidget *> existing;
    // Indexed by identifier, because an item's position shifts when others are added or removed.
    for (QWidget *card : cards())
        existing.insert(card->property(itemProperty).value<ScreenshotItem>().id, card);
    QList<QWidget *> next;
    for (const ScreenshotItem &item : items) {
        // value() gives a null pointer for an identifier without a card, which leads on to
        // building one.
        if (QWidget *card = existing.value(item.id)) {
            next.append(card);
            continue;
        }
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("shotCard"));
        card->setProperty(itemProperty, QVariant::fromValue(item));
        auto *preview = new QLabel;
        preview->setObjectName(QStringLiteral("shotPreview"));
        preview->setFixedHeight(ShelfThumbnails::boxHeight);
        // With a column width of 170 this is 160, leaving 10 pixels of the column free.
        preview->setMinimumWidth(columnWidth - 10);
        preview->setAlignment(Qt::AlignCenter);
        preview->setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 20); border-radius: 6px; }"));
        auto *time = new QLabel(CompanionFormat::timestamp(item.date));
        time->setObjectName(QStringLiteral("shotTime"));
        time->setTextFormat(Qt::PlainText);
        time->setFont(HomeStyle::font(HomeStyle::Font::Caption, time->font()));
        HomeStyle::makeSecondary(time);
        auto *copy = smallButton(QStringLiteral("copyShot"));
        auto *save = smallButton(QStringLiteral("saveShot"));
        auto *remove = smallButton(QStringLiteral("removeShot"));
        // Each lambda holds its own copy of the item, so the buttons keep acting on this capture
        // even after the card moves to another place in the grid.
        connect(copy, &QPushButton::clicked, this, [this, item] { m_model->copyShelfScreenshot(item); });
        connect(save, &QPushButton::clicked, this, [this, item] { m_model->saveShelfScreenshot(item); });
        connect(remove, &QPushButton::clicked, this, [this, item] { m_shelf->remove(item); });
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        buttons->addWidget(copy);
        buttons->addWidget(save);
        buttons->addWidget(remove);
        buttons->addStretch();
        auto *layout = new QVBoxLayout(card);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(preview);
        layout->addWidget(time);
        layout->addLayout(buttons);
        next.append(card);
        // The request does nothing if the shared thumbnails already know this item. A preview that
        // is ready is then shown at once by applyPreview(); otherwise the label stays blank until
        // decoded arrives.
        m_thumbnails->request(item);
        applyPreview(card);
    }
    m_grid->setWidgets(next);
    m_clear->setEnabled(!items.isEmpty());
    updateEnabled();
    // Has to follow setWidgets(): retranslate() walks the cards in the grid, and the buttons of
    // new cards have no text until it has run.
    retranslate();
}

// Does nothing if no card has this identifier, as when the item's card is already gone.
void ScreenshotShelfPanel::showPreview(const QUuid &id)
{
    for (QWidget *card : cards()) {
        if (card->property(itemProperty).value<ScreenshotItem>().id == id)
            applyPreview(card);
    }
}

// Can be called in any state: while the entry is missing, still decoding or failed, the label is
// cleared.
void ScreenshotShelfPanel::applyPreview(QWidget *card)
{
    const QUuid id = card->property(itemProperty).value<ScreenshotItem>().id;
    auto *preview = card->findChild<QLabel *>(QStringLiteral("shotPreview"));
    // A capture that cannot be decoded keeps its card and buttons, without a preview.
    if (m_thumbnails->state(id) == ShelfThumbnails::State::Ready)
        preview->setPixmap(QPixmap::fromImage(m_thumbnails->image(id)));
    else
        preview->clear();
}

// Only capturing needs a device. Clear depends on the shelf's content and is set in rebuild(), and
// the buttons on the cards work on stored captures.
void ScreenshotShelfPanel::updateEnabled()
{
    m_capture->setEnabled(m_model->deviceReady() && !m_model->busy());
}
