/*
 * Shows the state of a transfer job and passes Cancel on to the model. Changes of activity call
 * refresh() directly, while percentage, detail and name changes go through scheduleRefresh(),
 * which gathers them on a timer. refresh() reads everything from the job again, so no values need
 * to be carried by the signals.
 */
#include "TransferProgressView.h"

#include "AppModel.h"
#include "HomeStyle.h"
#include "Localized.h"
#include "ShownName.h"
#include "TransferJob.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

TransferProgressView::TransferProgressView(AppModel *model, TransferJob *transfer, QWidget *parent)
    : QWidget(parent),
      m_model(model),
      m_transfer(transfer),
      m_busy(new QProgressBar),
      m_text(new QLabel),
      m_cancel(new QPushButton),
      m_bar(new QProgressBar),
      m_detail(new QLabel)
{
    setObjectName(QStringLiteral("TransferProgressView"));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(60, 10);
    // The file name is outside text.
    m_text->setTextFormat(Qt::PlainText);
    m_cancel->setObjectName(QStringLiteral("cancelTransfer"));
    QPalette destructive = m_cancel->palette();
    destructive.setColor(QPalette::ButtonText, HomeStyle::red);
    m_cancel->setPalette(destructive);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setFont(HomeStyle::font(HomeStyle::Font::Caption, font()));
    HomeStyle::makeSecondary(m_detail);

    auto *row = new QHBoxLayout;
    row->addWidget(m_busy);
    row->addWidget(m_text, 1);
    row->addWidget(m_cancel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->addLayout(row);
    column->addWidget(m_bar);
    column->addWidget(m_detail);

    // Single shot: the timer runs only after a change has asked for it, not while nothing happens.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(repaintIntervalMs);
    connect(&m_refresh, &QTimer::timeout, this, &TransferProgressView::refresh);
    connect(m_cancel, &QPushButton::clicked, m_model, &AppModel::cancelTransfer);
    // Showing and hiding follow at once; progress is gathered.
    connect(m_transfer, &TransferJob::activeChanged, this, &TransferProgressView::refresh);
    connect(m_transfer, &TransferJob::percentChanged, this, &TransferProgressView::scheduleRefresh);
    connect(m_transfer, &TransferJob::detailChanged, this, &TransferProgressView::scheduleRefresh);
    connect(m_transfer, &TransferJob::nameChanged, this, &TransferProgressView::scheduleRefresh);
    followLanguage(this, [this] {
        m_cancel->setText(L(QStringLiteral("Cancel Transfer")));
        refresh();
    });
}

// A running timer is not restarted, since steady progress would then keep putting the redraw off.
// Changes at 0, 10 and 40 ms share one redraw at about 50 ms.
void TransferProgressView::scheduleRefresh()
{
    if (!m_refresh.isActive())
        m_refresh.start();
}

void TransferProgressView::refresh()
{
    // A direct call already shows the latest state, so a redraw still waiting is dropped.
    m_refresh.stop();
    const bool active = m_transfer->active();
    setVisible(active);
    // The old texts stay in the hidden labels and are replaced when a job becomes active.
    if (!active)
        return;
    // The name and adb's line carry device names: their bidi controls shown.
    m_text->setText(ShownName::visible(m_transfer->progressText()));
    const double percent = m_transfer->percent();
    // NaN and infinity become 0, because converting them to int is undefined. Other values are
    // held to the bar's range and cut to whole numbers: 99.9 shows as 99 and 120 as 100.
    m_bar->setValue(std::isfinite(percent) ? int(std::clamp(percent, 0.0, 100.0)) : 0);
    const QString detail = m_transfer->detail();
    m_detail->setText(ShownName::visible(detail));
    m_detail->setVisible(!detail.isEmpty());
}
