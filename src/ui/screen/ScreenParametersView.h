/*
 * Declares a page that builds its widgets once in the constructor and keeps plain pointers to
 * them. Qt's parent-child tree owns those widgets, so what the accessors return is valid only
 * while the view exists and must not be deleted by the caller.
 */
#pragma once

#include <QWidget>

class AppModel;
class QLabel;
class QLineEdit;
class QPushButton;
class SystemBarsView;

// The display settings page: the display size and density in force, changing
// or resetting them, the system bar options and the output panel.
class ScreenParametersView : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenParametersView(AppModel *model, QWidget *parent = nullptr);

    QLabel *resolutionLine() const { return m_resolution; }
    QLabel *dpiLine() const { return m_dpiLine; }
    QLabel *originalLine() const { return m_original; }
    QLineEdit *dpiField() const { return m_dpi; }
    QLineEdit *widthField() const { return m_width; }
    QLineEdit *heightField() const { return m_height; }
    QList<QPushButton *> buttons() const;
    SystemBarsView *systemBars() const { return m_systemBars; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void retranslate();
    void refresh();
    void updateEnabled();
    void loadIfPossible();

    // Not owned: the view calls it from its slots and never deletes it.
    AppModel *m_model;
    QLabel *m_explanation;
    QLabel *m_resolution;
    QLabel *m_dpiLine;
    QLabel *m_original;
    QPushButton *m_refresh;
    QLineEdit *m_dpi;
    QPushButton *m_changeDPI;
    QPushButton *m_resetDPI;
    QLineEdit *m_width;
    QLineEdit *m_height;
    QPushButton *m_changeSize;
    QPushButton *m_resetSize;
    QPushButton *m_resetAll;
    SystemBarsView *m_systemBars;
    // Holds the group boxes in the fixed order that retranslate() indexes.
    QList<QWidget *> m_groups;
};
