/*
 * Lets the user pick an APK for the model to analyse, and shows the model's reports as a column of
 * cards. The results do not come back to analyse: the model announces them with apkReportsChanged,
 * and rebuildCards then replaces the whole column. The view keeps no reports of its own, so
 * clearing also goes through the model and returns by the same signal. Busy changes only touch the
 * buttons and the progress bar, through updateState.
 */
#include "OfflineAPKAnalysisView.h"

#include "APKChoice.h"
#include "AppModel.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "ShownName.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes a label for text that may come out of an APK. Plain text keeps markup in it from being
// rendered, and the selection flags let it be copied with mouse or keyboard.
QLabel *selectableLine(const QString &text, const QFont &font)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A word wider than the line (a label of thousands of characters) is cut
    // at the label's edge rather than widening the page.
    label->setMinimumWidth(1);
    return label;
}

// One report: its package ID (data) or "Unknown package", then its summary lines.
QFrame *card(const APKCompanionReport &report)
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("apkReportCard"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::AlternateBase);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    const QString heading =
        report.package.isEmpty() ? L(QStringLiteral("Unknown package")) : ShownName::visible(report.package);
    QLabel *title = selectableLine(heading, HomeStyle::font(HomeStyle::Font::Headline, frame->font()));
    title->setObjectName(QStringLiteral("apkReportPackage"));
    column->addWidget(title);
    const QFont lineFont = HomeStyle::monospaced(HomeStyle::Font::Caption);
    // Empty lines in the summary are skipped, as each would become a blank label with its own
    // spacing.
    const QStringList lines = report.summary().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        QLabel *shown = selectableLine(line, lineFont);
        shown->setObjectName(QStringLiteral("apkReportLine"));
        column->addWidget(shown);
    }
    // Gives assistive technology the same name for the card as its visible heading, including the
    // fallback for an empty package ID.
    frame->setAccessibleName(heading);
    return frame;
}

}

// m_cardArea has to stay declared before m_cardColumn in the class: members are initialised in
// declaration order, and the layout is built on that widget.
OfflineAPKAnalysisView::OfflineAPKAnalysisView(AppModel *model, QWidget *parent)
    : QGroupBox(parent),
      m_model(model),
      m_intro(HomeStyle::hint()),
      m_analyse(new QPushButton),
      m_clear(new QPushButton),
      m_busy(new QProgressBar),
      m_cardArea(new QWidget),
      m_cardColumn(new QVBoxLayout(m_cardArea))
{
    setObjectName(QStringLiteral("OfflineAPKAnalysisView"));
    m_intro->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    m_analyse->setObjectName(QStringLiteral("analyseAPK"));
    m_clear->setObjectName(QStringLiteral("clearAPKReports"));
    m_analyse->setAutoDefault(false);
    m_clear->setAutoDefault(false);
    connect(m_analyse, &QPushButton::clicked, this, &OfflineAPKAnalysisView::analyse);
    // Only the model is emptied here; the cards disappear when its change signal reaches
    // rebuildCards.
    connect(m_clear, &QPushButton::clicked, this, [this] { m_model->setApkReports({}); });
    m_busy->setObjectName(QStringLiteral("analysisBusy"));
    // A range of 0 to 0 turns the bar into a moving busy indicator, because no progress figure is
    // available.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(40, 8);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_analyse);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_busy);
    buttons->addStretch();
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(10);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);
    column->addWidget(m_intro);
    column->addLayout(buttons);
    column->addWidget(m_cardArea);

    connect(m_model, &AppModel::busyChanged, this, &OfflineAPKAnalysisView::updateState);
    connect(m_model, &AppModel::apkReportsChanged, this, &OfflineAPKAnalysisView::rebuildCards);
    // The summary lines are made in the interface language: a change redraws them.
    followLanguage(this, [this] {
        retranslate();
        rebuildCards();
    });
}

void OfflineAPKAnalysisView::retranslate()
{
    setTitle(HomeStyle::noMnemonic(L(QStringLiteral("Offline APK Analysis"))));
    m_intro->setText(L(QStringLiteral("Reads package details, native ABIs, signature files and dangerous permissions "
                                      "from a local APK without installing it.")));
    m_analyse->setText(HomeStyle::noMnemonic(L(QStringLiteral("Analyse APK…"))));
    m_clear->setText(HomeStyle::noMnemonic(L(QStringLiteral("Clear Results"))));
}

void OfflineAPKAnalysisView::analyse()
{
    // The analysis compares with the device selected when it runs.
    APKChoice::askForOne(this, m_model, L(QStringLiteral("Analyse APK…")), &AppModel::analyseAPKOffline);
}

void OfflineAPKAnalysisView::rebuildCards()
{
    // Taking an item out of a layout leaves its widget alive under the parent, so both are deleted
    // here. The widget goes first, since it is reached through the item. takeAt returns null once
    // the column is empty, which ends the loop.
    while (QLayoutItem *item = m_cardColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The model keeps at most eight; so does the panel, whatever it is given.
    const APKReportList &reports = m_model->apkReports();
    // With ten reports the first eight get cards, in the model's order; with three, all three do.
    for (qsizetype i = 0; i < std::min<qsizetype>(reports.size(), 8); ++i)
        m_cardColumn->addWidget(card(reports.at(i)));
    m_cardArea->setVisible(!reports.isEmpty());
    // The Clear button depends on whether there are reports, so it is refreshed along with the
    // cards.
    updateState();
}

void OfflineAPKAnalysisView::updateState()
{
    // The model's busy flag blocks a new analysis, whatever work set it. Clearing stays possible
    // meanwhile, as it depends on the reports alone.
    const bool busy = m_model->busy();
    m_analyse->setEnabled(!busy);
    m_clear->setEnabled(!m_model->apkReports().isEmpty());
    m_busy->setVisible(busy);
}

// Reads the cards back from the layout, which is their only record, so the result matches the last
// rebuild. The pointers become invalid at the next one.
QList<QWidget *> OfflineAPKAnalysisView::cards() const
{
    QList<QWidget *> shown;
    for (int i = 0; i < m_cardColumn->count(); ++i) {
        if (QWidget *widget = m_cardColumn->itemAt(i)->widget())
            shown << widget;
    }
    return shown;
}
