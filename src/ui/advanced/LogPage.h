#pragma once

#include <QString>
#include <QWidget>

class AppModel;
class LogStream;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Counts the lines of a growing text that contain a keyword (trimmed, ignoring
// letter case), as LogcatFilter::matchCount does, but looks only at the lines a
// new piece touches instead of the whole text.
class LogMatchCounter
{
public:
    // Counts `text` afresh for `keyword`.
    void reset(const QString &text, const QString &keyword);
    // `chunk` was added at the end of the text.
    void append(const QString &chunk);
    qsizetype count() const;

private:
    QString m_keyword;
    bool m_blank = true;
    qsizetype m_complete = 0;  // matches among the lines ended by a line feed
    QString m_tail;            // the text after the last line feed
};

// The log page: logcat filter words, start, stop, clear and export of the log
// stream of the selected device, pause, and the count and copy of the lines that
// contain a keyword. The view follows the stream batch by batch and never reads
// the whole text again unless the stream replaced or cut it.
class LogPage : public QWidget
{
    Q_OBJECT
public:
    explicit LogPage(AppModel *model, LogStream *logs, QWidget *parent = nullptr);

    static constexpr auto exportName = "logcat.txt";
    static constexpr auto initialFilter = "*:I";
    static constexpr int viewHeight = 390;

    qsizetype matchCount() const { return m_counter.count(); }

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
    void append(const QString &chunk);
    void reload();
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
    QPlainTextEdit *m_view;
    LogMatchCounter m_counter;
};
