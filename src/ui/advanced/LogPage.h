#pragma once

#include <QString>
#include <QWidget>

class AppModel;
class LogLines;
class LogLinesView;
class LogStream;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The log page: logcat filter words, start, stop, clear and export of the log
// stream of the selected device, pause, and a keyword that hides the lines
// without it, with their count and copy. The log area follows the stream batch
// by batch and reads the whole text again only when the stream replaced or cut it
// or the keyword changed.
class LogPage : public QWidget
{
    Q_OBJECT
public:
    explicit LogPage(AppModel *model, LogStream *logs, QWidget *parent = nullptr);

    static constexpr auto exportName = "logcat.txt";
    static constexpr auto initialFilter = "*:I";
    static constexpr int viewHeight = 390;

    qsizetype matchCount() const;
    // The rows of the log area (for tests).
    const LogLines *shownLines() const { return m_lines; }

    void start();
    void stop();
    void clear();
    // Asks where to save, then writes the text shown when asked.
    void exportLog();
    void copyMatching();

private:
    void nameControls();
    void styleTexts();
    void setUpLogView();
    void lay();
    void connectControls();
    void followStream();
    void retranslate();
    void updateControls();
    void updateCount();
    void textChanged();
    void keywordChanged();

    AppModel *m_model;
    LogStream *m_logs;
    QLineEdit *m_filter;
    QCheckBox *m_pause;
    QLineEdit *m_keyword;
    QLabel *m_count;
    QPushButton *m_copy;
    QLabel *m_hint;
    QPushButton *m_start;
    QPushButton *m_stop;
    QPushButton *m_clear;
    QPushButton *m_export;
    QLabel *m_state;
    QLabel *m_caption;
    LogLines *m_lines;
    LogLinesView *m_view;
};
