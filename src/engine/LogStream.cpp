#include "LogStream.h"

LogStream::LogStream(QObject *parent) : QObject(parent) {}
LogStream::~LogStream() = default;
void LogStream::start(const QString &, const QString &, const QString &) {}
void LogStream::stop() {}
void LogStream::setText(const QString &text) { m_text = text; Q_EMIT textChanged(); Q_EMIT textReset(); }
void LogStream::setPaused(bool paused) { m_paused = paused; Q_EMIT pausedChanged(); }
QStringList LogStream::arguments(const QString &, const QString &) { return {}; }
void LogStream::handleChunk(const QUuid &, const QString &) {}
void LogStream::handleEnd(const QUuid &) {}
