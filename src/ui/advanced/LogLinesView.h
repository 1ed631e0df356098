#pragma once

#include <QListView>

class LogLines;

// The log area: the rows of LogLines, one line each, in a fixed-width font,
// scrollable both ways. Only the rows in sight are drawn, so a full log is as
// quick to show, filter and follow as a short one. Lines are selected as rows;
// Copy (the key and the context menu) puts the selected lines on the clipboard.
// While scrolled to the end it stays there as lines arrive.
class LogLinesView : public QListView
{
    Q_OBJECT
public:
    explicit LogLinesView(LogLines *lines, QWidget *parent = nullptr);

    // Drawn while there are no rows; empty: nothing.
    void setPlaceholderText(const QString &text);
    const QString &placeholderText() const { return m_placeholder; }

    // The selected lines, in order, joined with line feeds.
    QString selectedText() const;
    void copySelection() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followRows();
    void updateRowSize();

    LogLines *m_lines;
    QString m_placeholder;
    bool m_atEnd = true;  // scrolled to the last row when rows last changed
};
