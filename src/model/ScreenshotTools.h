#pragma once

#include "AppModel.h"

#include <QByteArray>

// Screenshots: the direct save, the capture onto the shelf, and saving or
// copying a shelf item, with the windows' save panel, reveal and clipboard.
class ScreenshotTools
{
public:
    // A capture larger than this is no screenshot (a device that never stops
    // streaming would fill memory and disk).
    static constexpr qint64 captureLimit = qint64(256) * 1024 * 1024;

    explicit ScreenshotTools(AppModel &model);

    void screenshot();
    void captureToShelf();
    void save(const ScreenshotItem &item);
    void copy(const ScreenshotItem &item);

    // The PNG bytes of the device's screen (a raw read, not audited), checked
    // to decode whole (PNGCheck) off the calling thread.
    QCoro::Task<QByteArray> capture(QString serial);

    void setSavePanel(AppModel::SavePanel panel) { m_savePanel = std::move(panel); }
    void setReveal(AppModel::Reveal reveal) { m_reveal = std::move(reveal); }
    void setClipboard(AppModel::Clipboard clipboard) { m_clipboard = std::move(clipboard); }

    static QString invalidMessage();
    static QString deviceChangedMessage();

private:
    QCoro::Task<void> saveOperation(QString serial, QString path);
    QCoro::Task<void> shelfOperation(QString serial);
    void reveal(const QString &path) const;

    AppModel &m_model;
    AppModel::SavePanel m_savePanel;
    AppModel::Reveal m_reveal;
    AppModel::Clipboard m_clipboard;
};
