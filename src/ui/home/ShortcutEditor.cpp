/*
 * Builds a window-modal dialog in which each check box adds or removes one home shortcut. The
 * stored list is the only state: a toggle or a footer button writes it first, then syncSwitches()
 * reads it back into the boxes, and shortcutsChanged() is emitted last, so listeners find the new
 * list in place. A retranslation replaces the boxes altogether, because their labels are set when
 * they are made.
 */
#include "ShortcutEditor.h"

#include "AppIcons.h"
#include "AppSettings.h"
#include "HomeShortcuts.h"
#include "HomeStyle.h"
#include "Localized.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

ShortcutEditor::ShortcutEditor(QWidget *parent)
    : QDialog(parent),
      m_title(new QLabel),
      m_note(HomeStyle::hint()),
      m_grid(new QGridLayout),
      m_done(new QPushButton),
      m_restore(new QPushButton),
      m_removeAll(new QPushButton)
{
    setObjectName(QStringLiteral("shortcutEditor"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(540);

    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(HomeStyle::font(HomeStyle::Font::Title2, font()));
    m_done->setObjectName(QStringLiteral("done"));
    // Enter presses Done. The two footer buttons give up auto-default, which a QDialog's buttons
    // otherwise have, so Enter while one of them has focus does not rewrite the list.
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    auto *header = new QHBoxLayout;
    header->addWidget(m_title);
    header->addStretch();
    header->addWidget(m_done);

    m_grid->setVerticalSpacing(14);
    m_grid->setHorizontalSpacing(16);

    m_restore->setObjectName(QStringLiteral("restoreDefaults"));
    m_restore->setAutoDefault(false);
    // syncSwitches() ticks the boxes silently, so the change has to be announced here explicitly.
    connect(m_restore, &QPushButton::clicked, this, [this] {
        HomeShortcuts::restoreDefaults(AppSettings::store());
        syncSwitches();
        Q_EMIT shortcutsChanged();
    });
    m_removeAll->setObjectName(QStringLiteral("removeAll"));
    m_removeAll->setAutoDefault(false);
    connect(m_removeAll, &QPushButton::clicked, this, [this] {
        HomeShortcuts::removeAll(AppSettings::store());
        syncSwitches();
        Q_EMIT shortcutsChanged();
    });
    auto *footer = new QHBoxLayout;
    footer->addWidget(m_restore);
    footer->addWidget(m_removeAll);
    footer->addStretch();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addLayout(header);
    column->addWidget(m_note);
    column->addLayout(m_grid);
    column->addLayout(footer);

    followLanguage(this, [this] { retranslate(); });
}

// Returns null for an id that has no row in the table. The pointer is good only until the next
// rebuildSwitches(), which deletes the boxes.
QCheckBox *ShortcutEditor::switchFor(const QString &pageId) const
{
    for (QCheckBox *box : m_switches) {
        if (box->property("pageId").toString() == pageId)
            return box;
    }
    return nullptr;
}

void ShortcutEditor::retranslate()
{
    setWindowTitle(L(QStringLiteral("Customize Shortcuts")));
    m_title->setText(L(QStringLiteral("Customize Shortcuts")));
    m_note->setText(L(QStringLiteral(
        "Select shortcuts for Home. They appear in the order added, and your choices are saved automatically.")));
    m_done->setText(HomeStyle::noMnemonic(L(QStringLiteral("Done"))));
    m_restore->setText(HomeStyle::noMnemonic(L(QStringLiteral("Restore Defaults"))));
    m_removeAll->setText(HomeStyle::noMnemonic(L(QStringLiteral("Remove All"))));
    rebuildSwitches();
}

void ShortcutEditor::rebuildSwitches()
{
    // Deleting a box also takes it out of the grid. The boxes go at once, so this must not be
    // reached from a box's own toggled handler.
    qDeleteAll(m_switches);
    m_switches.clear();
    const auto &rows = HomeShortcuts::table();
    for (qsizetype index = 0; index < rows.size(); ++index) {
        const HomeShortcuts::Shortcut &row = rows.at(index);
        auto *box = new QCheckBox(HomeStyle::noMnemonic(L(row.title)));
        box->setObjectName(QStringLiteral("switch:") + row.id);
        box->setProperty("pageId", row.id);
        box->setIcon(AppIcons::icon(row.symbol));
        // The handler outlives this loop and keeps its own copy of the id.
        const QString id = row.id;
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            HomeShortcuts::setChosen(AppSettings::store(), id, on);
            syncSwitches();
            Q_EMIT shortcutsChanged();
        });
        // Fills two columns row by row: index 5 lands in row 2, column 1.
        m_grid->addWidget(box, int(index / 2), int(index % 2));
        m_switches.append(box);
    }
    syncSwitches();
}

void ShortcutEditor::syncSwitches()
{
    const QStringList chosen = HomeShortcuts::selected(AppSettings::store());
    for (QCheckBox *box : m_switches) {
        // Without the blocker, setChecked() would emit toggled, and the handler would write the
        // list again while it is only being shown. An id stored twice still gives one ticked box,
        // and a stored id without a row shows nowhere.
        const QSignalBlocker blocker(box);
        box->setChecked(chosen.contains(box->property("pageId").toString()));
    }
}
