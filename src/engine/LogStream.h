#pragma once

#include "Observable.h"
#include "Utf8Stream.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

class QProcess;

// Follows the device log of one device: `adb -s <serial> logcat -v threadtime
// <filter words>` runs until stopped; arriving text is appended to a bounded text
// (cut to its last 150,000 characters once it passes 200,000, never inside a
// character) unless paused.
class LogStream : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The logcat process has been started and its end has not been seen.
    NERAV_PROPERTY(bool, running, setRunning)
    // While set, arriving text is dropped (not kept for later).
    NERAV_PROPERTY(bool, paused, setPaused)

public:
    static constexpr qsizetype maxCharacters = 200000;
    static constexpr qsizetype keptCharacters = 150000;

    explicit LogStream(QObject *parent = nullptr);
    ~LogStream() override;

    // Stops any current run, empties the text and starts logcat. When the
    // executable cannot be started the run ends (running turns false, possibly
    // before this returns) and launchFailed() says why.
    void start(const QString &path, const QString &serial, const QString &filter);

    // Ends the current run (SIGTERM, then SIGKILL after a short grace); safe when idle.
    void stop();

    const QString &text() const { return m_text; }
    // The log page's Clear: text accepted but not yet appended is dropped too, so
    // only text arriving afterwards is appended. Notifies only when the text changes.
    void setText(const QString &text);

    // "-s", serial, "logcat", "-v", "threadtime", then the filter's words.
    static QStringList arguments(const QString &serial, const QString &filter);

Q_SIGNALS:
    void textChanged();
    // Views that keep their own copy follow these instead of re-reading `text`:
    // `appended` after text was added at the end (one batch), `textReset` after the
    // text was replaced or cut.
    void appended(const QString &chunk);
    void textReset();
    // The run could not be started; `message` says why.
    void launchFailed(const Message &message);

private:
    // How long a child may take to end after SIGTERM before it gets SIGKILL.
    static constexpr int killGraceMs = 500;
    // Arriving text is gathered this long and then appended as one batch.
    static constexpr int batchIntervalMs = 30;

    void handleChunk(const QUuid &generation, const QString &chunk);
    void handleEnd(const QUuid &generation);
    void handleLaunchFailure(const QUuid &generation, const QString &path);
    void flush();
    void retire(QProcess *process);

    QString m_text;
    QProcess *m_process = nullptr;
    QUuid m_generation = QUuid::createUuid();
    Utf8Stream m_decoder;
    QString m_pending;               // accepted text not yet appended
    bool m_pendingReplaces = false;  // m_pending alone is over the limit: it replaces the text
    QTimer m_batch;
};
