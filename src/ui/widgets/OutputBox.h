#pragma once

#include <QGroupBox>

class AppModel;
class QPlainTextEdit;

// The main window's output box: the model's output (or a placeholder while it is
// empty) as selectable monospaced plain text.
class OutputBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit OutputBox(AppModel *model, QWidget *parent = nullptr);

private:
    void refresh();

    AppModel *m_model;
    QPlainTextEdit *m_text;
};
