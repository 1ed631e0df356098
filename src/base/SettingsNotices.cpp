/*
 * Queues notices under one lock, so they may be added and taken on different threads.
 */
#include "SettingsNotices.h"

#include <QMutexLocker>
#include <utility>

SettingsNotices *SettingsNotices::instance()
{
    static SettingsNotices notices;
    return &notices;
}

void SettingsNotices::add(const Message &notice)
{
    {
        QMutexLocker locker(&m_lock);
        m_waiting.append(notice);
    }
    // Emitted with the lock released: a directly connected slot may call take(), and QMutex is not
    // recursive.
    Q_EMIT added();
}

QList<Message> SettingsNotices::take()
{
    QMutexLocker locker(&m_lock);
    return std::exchange(m_waiting, {});
}

void SettingsNotices::clear()
{
    QMutexLocker locker(&m_lock);
    m_waiting.clear();
}
