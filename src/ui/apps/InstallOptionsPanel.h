#pragma once

#include <QGroupBox>

class AppModel;
class QCheckBox;
class QLabel;

// The "Install Options" box of the install page: four switches bound to the
// model's installOptions (shared by the single and the multi-file install), the
// command they give and their summary.
class InstallOptionsPanel : public QGroupBox
{
    Q_OBJECT
public:
    explicit InstallOptionsPanel(AppModel *model, QWidget *parent = nullptr);

    QCheckBox *replaceSwitch() const { return m_replace; }
    QCheckBox *grantSwitch() const { return m_grant; }
    QCheckBox *downgradeSwitch() const { return m_downgrade; }
    QCheckBox *testSwitch() const { return m_test; }
    QLabel *commandPreview() const { return m_preview; }
    QLabel *summaryLabel() const { return m_summary; }

    // "adb install ", the flags joined by blanks, " <apk>": two blanks when no
    // flag is chosen.
    static QString preview(const QStringList &flags);

private:
    void retranslate();
    void refresh();
    void store();

    AppModel *m_model;
    QCheckBox *m_replace;
    QCheckBox *m_grant;
    QCheckBox *m_downgrade;
    QCheckBox *m_test;
    QLabel *m_preview;
    QLabel *m_summary;
    QLabel *m_caption;
};
