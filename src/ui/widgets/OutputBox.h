#pragma once

#include <QGroupBox>

class AppModel;
class OutputText;

// The main window's output box: the model's output and its note (or a
// placeholder while it is empty) as selectable monospaced plain text.
class OutputBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit OutputBox(AppModel *model, QWidget *parent = nullptr);

private:
    void refresh();

    AppModel *m_model;
    OutputText *m_text;
};
