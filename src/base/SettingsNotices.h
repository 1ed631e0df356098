#pragma once

#include "Message.h"

#include <QList>
#include <QMutex>
#include <QObject>

// The notices about the application's settings store waiting to be told (a
// damaged file was copied aside, a write did not reach the file): information
// for the user, not failures. Whoever shows them takes them, each once.
class SettingsNotices : public QObject
{
    Q_OBJECT

public:
    static SettingsNotices *instance();

    void add(const Message &notice);
    // The notices not yet taken, oldest first; none remain afterwards.
    QList<Message> take();
    void clear();

Q_SIGNALS:
    // A notice is waiting (emitted on the thread that added it).
    void added();

private:
    QMutex m_lock;
    QList<Message> m_waiting;
};
