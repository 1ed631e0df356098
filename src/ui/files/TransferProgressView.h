#pragma once

#include <QTimer>
#include <QWidget>

class AppModel;
class QLabel;
class QProgressBar;
class QPushButton;
class TransferJob;

// The strip of the one running transfer: direction, name and percentage, a
// progress bar, the transfer tool's last line and Cancel Transfer. Hidden (no
// space taken) while the job is idle. Redraws are gathered: a transfer reports
// progress many times a second.
class TransferProgressView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int repaintIntervalMs = 50;

    TransferProgressView(AppModel *model, TransferJob *transfer, QWidget *parent = nullptr);

    QLabel *progressLabel() const { return m_text; }
    QProgressBar *bar() const { return m_bar; }
    QLabel *detailLabel() const { return m_detail; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void refresh();
    void scheduleRefresh();

    AppModel *m_model;
    TransferJob *m_transfer;
    QProgressBar *m_busy;
    QLabel *m_text;
    QPushButton *m_cancel;
    QProgressBar *m_bar;
    QLabel *m_detail;
    QTimer m_refresh;
};
