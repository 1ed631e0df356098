#pragma once

#include <QGroupBox>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <optional>

class AppModel;
class QCheckBox;
class QLabel;
class QPushButton;

// The "System Bars" box of the display settings page: the requested options
// (never a reading of the device), Apply after a confirmation, and Restore.
class SystemBarsView : public QGroupBox
{
    Q_OBJECT
public:
    explicit SystemBarsView(AppModel *model, QWidget *parent = nullptr);

    QCheckBox *statusSwitch() const { return m_status; }
    QCheckBox *navigationSwitch() const { return m_navigation; }
    QCheckBox *iconSwitch(const QString &icon) const { return m_icons.value(icon); }
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *restoreButton() const { return m_restore; }
    // The open confirmation, or null.
    QMessageBox *confirmation() const { return m_confirmation; }

    // What "Apply" in the confirmation does.
    void confirm();
    // The refusal shown when the device asked about is no longer selected and ready.
    static QString deviceChangedMessage();

private:
    void retranslate();
    void updateEnabled();
    void askToApply();
    void selectionChanged();

    AppModel *m_model;
    QLabel *m_warning;
    QCheckBox *m_status;
    QCheckBox *m_navigation;
    QLabel *m_iconsHeading;
    QMap<QString, QCheckBox *> m_icons;
    QLabel *m_caption;
    QPushButton *m_apply;
    QPushButton *m_restore;
    QPointer<QMessageBox> m_confirmation;
    std::optional<QString> m_target;
};
