#pragma once

#include <QGroupBox>
#include <QList>
#include <QUrl>

class AppModel;
class QLabel;
class QPushButton;
class RowActionList;
class TransferJob;
class TransferProgressView;

// "Batch & Split APK Installation": an ordered list of APK files, collected by
// dropping them on the box or with Choose APKs…, installed together in one
// install-multiple run. The list lives as long as the panel and survives an
// install, so the same set can be installed again.
class MultiAPKInstallPanel : public QGroupBox
{
    Q_OBJECT
public:
    MultiAPKInstallPanel(AppModel *model, TransferJob *transfer, QWidget *parent = nullptr);

    // Appends the local regular APK files among `urls` (any letter case of the
    // extension, links followed) that are not listed yet; the rest is dropped
    // without a word. The files are looked up off the GUI thread: the selection
    // changes shortly after, while checking() is true.
    void add(const QList<QUrl> &urls);
    bool checking() const { return m_checking; }
    // Removes every entry equal to the file at `row`.
    void remove(int row);
    void clear();
    void choose();
    void install();

    const QList<QUrl> &selection() const { return m_selection; }
    RowActionList *fileList() const { return m_files; }
    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *installButton() const { return m_install; }
    // The selection's issues, one per line, as shown.
    QLabel *issuesLabel() const { return m_issues; }
    QLabel *reportLabel() const { return m_report; }
    TransferProgressView *progressView() const { return m_progress; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void retranslate();
    void checkNext();
    void append(const QList<QUrl> &files);
    void updateSelection();
    void updateState();
    void updateReport();

    AppModel *m_model;
    TransferJob *m_transfer;
    QList<QUrl> m_selection;
    bool m_installable = false;  // the selection has no issue
    QList<QList<QUrl>> m_pending;  // drops and choices still to be looked up
    bool m_checking = false;
    QLabel *m_intro;
    RowActionList *m_files;
    QPushButton *m_choose;
    QPushButton *m_clear;
    QPushButton *m_install;
    QLabel *m_issues;
    TransferProgressView *m_progress;
    QLabel *m_report;
    QLabel *m_note;
};
