#pragma once

#include "InstallationPreview.h"

#include <QDialog>

class AppModel;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The "Installation Check" sheet for one preview: what the APK declares, what
// was read from the device, the verdict, and Cancel and Install. The main
// window shows it while the model's installation holds this preview; any way of
// closing it clears installation while it still holds this preview. Install only
// asks the model, which closes the sheet by clearing installation, or refuses
// and leaves it open.
class InstallPreviewView : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 680;
    static constexpr int titleWidth = 132;

    InstallPreviewView(AppModel *model, InstallationPreview preview, QWidget *parent = nullptr);

    const InstallationPreview &preview() const { return m_preview; }
    QPushButton *installButton() const { return m_install; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *changedWarning() const { return m_changed; }
    QLabel *splitWarning() const { return m_split; }
    // The value beside a row, by the row's English title (empty when absent).
    QString rowValue(const QString &title) const;
    // The symbol beside the verdict.
    const QString &verdictSymbol() const { return m_verdictSymbol; }

private:
    // (English title, value as shown), in order.
    using Rows = QList<std::pair<QString, QString>>;

    // The build steps of the sheet's content, redone when the language changes.
    void rebuild();
    Rows apkRows() const;
    QString resourceDensities() const;
    Rows deviceRows() const;
    void addVerdict(QVBoxLayout *column);
    void addNotes(QVBoxLayout *column);
    void updateState();
    QWidget *group(const QString &title, const Rows &rows);

    AppModel *m_model;
    InstallationPreview m_preview;
    QLabel *m_heading;
    QLabel *m_fileName;
    QScrollArea *m_scroll;
    QLabel *m_changed = nullptr;
    QLabel *m_split = nullptr;
    QLabel *m_note;
    QPushButton *m_cancel;
    QPushButton *m_install;
    QString m_verdictSymbol;
};
