#pragma once

#include "RiskPrompt.h"

#include <QDialog>

class AppModel;
class QLabel;
class QLineEdit;
class QPushButton;

// The risk acknowledgement sheet: it can only be answered with the exact phrase
// or left by quitting the application; Escape and closing quit, never dismiss.
class RiskSheet : public QDialog
{
    Q_OBJECT
public:
    RiskSheet(AppModel *model, const RiskPrompt &prompt, QWidget *parent = nullptr);

    const RiskPrompt &prompt() const { return m_prompt; }
    QLineEdit *phraseField() const { return m_phrase; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *quitButton() const { return m_quit; }

    void reject() override;

    // Brings the sheet to the front with the keyboard in its phrase field.
    void takeFocus();

Q_SIGNALS:
    void quitRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void retranslate();
    void updateConfirm();
    void submit();

    AppModel *m_model;
    RiskPrompt m_prompt;
    QLabel *m_title;
    QLabel *m_version;
    QLabel *m_notice;
    QLabel *m_details;
    QLabel *m_instruction;
    QLabel *m_requiredPhrase;
    QLineEdit *m_phrase;
    QLabel *m_caption;
    QPushButton *m_quit;
    QPushButton *m_confirm;
};
