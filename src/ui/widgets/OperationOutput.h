#pragma once

#include <QWidget>

class AppModel;
class OutputText;
class QToolButton;

// The output panel at the bottom of the pages that run commands: the model's
// output in a section the user folds and unfolds. While the output is empty the
// panel is hidden and takes no space; each time output appears again the section
// starts folded.
class OperationOutput : public QWidget
{
    Q_OBJECT
public:
    explicit OperationOutput(AppModel *model, QWidget *parent = nullptr);

    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    AppModel *m_model;
    QToolButton *m_toggle;
    OutputText *m_text;
    bool m_expanded = false;
    bool m_empty = true;
};
