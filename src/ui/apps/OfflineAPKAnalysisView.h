#pragma once

#include <QGroupBox>

class AppModel;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// "Offline APK Analysis": Analyse APK… reads a local APK through the model
// without installing it; the model's recent reports are shown as cards, newest
// first, one card per report.
class OfflineAPKAnalysisView : public QGroupBox
{
    Q_OBJECT
public:
    explicit OfflineAPKAnalysisView(AppModel *model, QWidget *parent = nullptr);

    void analyse();

    QPushButton *analyseButton() const { return m_analyse; }
    QPushButton *clearButton() const { return m_clear; }
    QProgressBar *busyIndicator() const { return m_busy; }
    // The cards, in the order shown.
    QList<QWidget *> cards() const;

private:
    void retranslate();
    void rebuildCards();
    void updateState();

    AppModel *m_model;
    QLabel *m_intro;
    QPushButton *m_analyse;
    QPushButton *m_clear;
    QProgressBar *m_busy;
    QWidget *m_cardArea;
    QVBoxLayout *m_cardColumn;
};
