#pragma once

#include <QObject>
#include <qcoro/qcorotask.h>
#include <optional>

// Remembers the first of several events (each an int code) and lets one coroutine
// await it. Events fired before the wait are not lost, unlike a bare signal await.
class EventLatch : public QObject
{
    Q_OBJECT
public:
    void fire(int event);

    QCoro::Task<int> wait();

    bool hasFired() const { return m_event.has_value(); }

Q_SIGNALS:
    void firedSignal(int event);

private:
    std::optional<int> m_event;
};
