/*
 * Stores the first event before emitting it, so a later wait returns at once from the stored
 * value.
 */
#include "EventLatch.h"

#include <qcoro/qcorosignal.h>

void EventLatch::fire(int event)
{
    if (m_event)
        return;
    m_event = event;
    Q_EMIT firedSignal(event);
}

QCoro::Task<int> EventLatch::wait()
{
    if (m_event)
        co_return *m_event;
    const auto result = co_await qCoro(this, &EventLatch::firedSignal);
    co_return result;
}
