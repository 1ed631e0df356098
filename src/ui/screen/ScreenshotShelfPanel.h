#pragma once

#include <QGroupBox>
#include <QUuid>

class AdaptiveGrid;
class AppModel;
class QLabel;
class QPushButton;
class ScreenshotShelf;
class ShelfThumbnails;

// The screenshot shelf: capture onto it, clear it, and per capture a card with
// its preview, its time and Copy, Save… and Remove.
class ScreenshotShelfPanel : public QGroupBox
{
    Q_OBJECT
public:
    static constexpr int columnWidth = 170;

    ScreenshotShelfPanel(AppModel *model, ScreenshotShelf *shelf, QWidget *parent = nullptr);

    QPushButton *captureButton() const { return m_capture; }
    QPushButton *clearButton() const { return m_clear; }
    QString counterText() const;
    // The cards, newest first.
    QList<QWidget *> cards() const;

private:
    void retranslate();
    void rebuild();
    void updateEnabled();
    void showPreview(const QUuid &id);
    void applyPreview(QWidget *card);

    AppModel *m_model;
    ScreenshotShelf *m_shelf;
    ShelfThumbnails *m_thumbnails;
    QPushButton *m_capture;
    QPushButton *m_clear;
    QLabel *m_counter;
    QLabel *m_caption;
    QLabel *m_empty;
    AdaptiveGrid *m_grid;
};
