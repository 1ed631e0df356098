#include "ScreenshotTools.h"

#include "ADBError.h"
#include "AppLanguage.h"
#include "AtomicFile.h"
#include "PNGCheck.h"
#include "ScreenshotShelf.h"

#include <QDateTime>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

ScreenshotTools::ScreenshotTools(AppModel &model) : m_model(model)
{
}

QString ScreenshotTools::invalidMessage()
{
    return QStringLiteral("The device did not return a valid PNG screenshot.");
}

void ScreenshotTools::reveal(const QString &path) const
{
    if (m_model.revealExports() && m_reveal)
        m_reveal(path);
}

QCoro::Task<QByteArray> ScreenshotTools::capture(QString serial)
{
    const QString path = m_model.adbPath();
    QStringList arguments;
    arguments << QStringLiteral("-s") << serial << QStringLiteral("exec-out") << QStringLiteral("screencap")
              << QStringLiteral("-p");
    QByteArray bytes;
    try {
        bytes = co_await m_model.engine().run(path, arguments, std::nullopt, ADBEngine::defaultTimeout, captureLimit,
                                              m_model.lifetime());
    } catch (const ADBError &error) {
        if (error.kind() == ADBError::Kind::TooLarge)
            throw ADBError(invalidMessage());
        throw;
    }
    if (!ScreenshotItem::isPNG(bytes))
        throw ADBError(invalidMessage());
    // A PNG cut short or damaged on its way is no screenshot: it is never
    // captured or saved. Checking a phone's screen takes tens of milliseconds.
    const QFuture<bool> checking = QtConcurrent::run(&PNGCheck::decodes, bytes);
    const bool decodes = co_await checking;
    if (!decodes)
        throw ADBError(invalidMessage());
    co_return bytes;
}

// --- Direct save -------------------------------------------------------------------

QString ScreenshotTools::deviceChangedMessage()
{
    return QStringLiteral("The selected device changed. Take the screenshot again.");
}

void ScreenshotTools::screenshot()
{
    // The guards come before the panel: a file chosen for nothing would be a
    // silent loss of the user's choice.
    if (!m_model.riskAccepted() || m_model.busy() || !m_model.selected() || !m_model.deviceReady() || !m_savePanel)
        return;
    const QString serial = *m_model.selected();
    const QString proposed = QStringLiteral("Nerav-%1.png").arg(QDateTime::currentSecsSinceEpoch());
    QPointer<AppModel> model(&m_model);
    m_savePanel(L(QStringLiteral("Save Screenshot")), proposed, [this, model, serial](const std::optional<QString> &path) {
        if (!model || !path || path->isEmpty())
            return;
        // The panel stayed open while the device list went on refreshing: the
        // screenshot is of the device the user saw when asked, or of none.
        if (m_model.selected() != serial || !m_model.deviceReady()) {
            m_model.setError(deviceChangedMessage());
            return;
        }
        const QString target = *path;
        m_model.perform(QStringLiteral("Save Screenshot"),
                        [this, serial, target] { return saveOperation(serial, target); });
    });
}

QCoro::Task<void> ScreenshotTools::saveOperation(QString serial, QString path)
{
    QPointer<AppModel> self(&m_model);
    const QByteArray bytes = co_await capture(serial);
    if (!self)
        co_return;
    AtomicFile::write(path, bytes);
    reveal(path);
}

// --- The shelf ---------------------------------------------------------------------

void ScreenshotTools::captureToShelf()
{
    if (!m_model.riskAccepted() || !m_model.selected() || !m_model.deviceReady())
        return;
    const QString serial = *m_model.selected();
    m_model.perform(QStringLiteral("Capture Screenshot"), [this, serial] { return shelfOperation(serial); });
}

QCoro::Task<void> ScreenshotTools::shelfOperation(QString serial)
{
    QPointer<AppModel> self(&m_model);
    const QByteArray bytes = co_await capture(serial);
    if (!self)
        co_return;
    // Taken from the device selected at the start, it lands even when the
    // selection has moved since.
    m_model.screenshots()->add(bytes, QDateTime::currentDateTime());
    m_model.setOutput(L(QStringLiteral("Screenshot captured. Save or copy it from the preview below.")));
}

void ScreenshotTools::save(const ScreenshotItem &item)
{
    if (!m_savePanel)
        return;
    // The bytes the user saw when asking, whatever the shelf holds by the answer.
    const QByteArray bytes = item.data;
    QPointer<AppModel> model(&m_model);
    m_savePanel(L(QStringLiteral("Save Screenshot")), ScreenshotItem::filename(item.date),
                [this, model, bytes](const std::optional<QString> &path) {
                    if (!model || !path || path->isEmpty())
                        return;
                    try {
                        AtomicFile::write(*path, bytes);
                    } catch (const ADBError &error) {
                        m_model.setError(error.text());
                        return;
                    }
                    reveal(*path);
                    m_model.setOutput(LFill(QStringLiteral("Saved screenshot to {0}"), {*path}));
                });
}

void ScreenshotTools::copy(const ScreenshotItem &item)
{
    if (!m_clipboard)
        return;
    m_clipboard(item.data);
    m_model.setOutput(L(QStringLiteral("Screenshot copied to the clipboard.")));
}
