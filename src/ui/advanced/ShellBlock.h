#pragma once

#include <QWidget>

class AppModel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
struct ContentState;

// One shell command line for the selected device: the hint, the bookmarks and
// history, the editor and "Run Command".
class ShellBlock : public QWidget
{
    Q_OBJECT
public:
    ShellBlock(AppModel *model, ContentState *state, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_editor; }
    QPushButton *runButton() const { return m_run; }

private:
    void retranslate();
    void updateEnabled();

    AppModel *m_model;
    ContentState *m_state;
    QLabel *m_hint;
    QPlainTextEdit *m_editor;
    QPushButton *m_run;
};
