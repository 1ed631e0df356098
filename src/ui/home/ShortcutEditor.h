#pragma once

#include <QDialog>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;

// The sheet that picks the home shortcuts: one switch per shortcut, saved at once.
class ShortcutEditor : public QDialog
{
    Q_OBJECT
public:
    explicit ShortcutEditor(QWidget *parent = nullptr);

    QCheckBox *switchFor(const QString &pageId) const;
    QPushButton *restoreButton() const { return m_restore; }
    QPushButton *removeAllButton() const { return m_removeAll; }
    QPushButton *doneButton() const { return m_done; }

Q_SIGNALS:
    // The stored list was written.
    void shortcutsChanged();

private:
    void retranslate();
    void rebuildSwitches();
    void syncSwitches();

    QLabel *m_title;
    QLabel *m_note;
    QGridLayout *m_grid;
    QList<QCheckBox *> m_switches;
    QPushButton *m_done;
    QPushButton *m_restore;
    QPushButton *m_removeAll;
};
